/*
 * Turns Markdown text and a program's help output into roff source for manual pages. Text is first
 * split into lines, a block reader then picks a form from how each line begins, and inline text
 * goes through escaping so that roff prints it and does not obey it. The Markdown side is a small
 * class whose handlers share one line cursor and one output stream; the help side is a single loop
 * over the lines. ManHeader's text has to come first in a page, because its first line asks for
 * the table preprocessor that the converted tables need.
 */
#include "tools/man_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "common/cp437.h"

namespace tools {

namespace {

// Splits at newlines and drops one trailing carriage return, so CRLF and LF input give the same
// lines. A newline at the very end adds no empty last line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

bool IsBlank(std::string_view line) {
  return Trim(line).empty();
}

// Counts spaces only: a tab ends the count, although Trim and IsBlank treat tabs as blank.
size_t Indent(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, and UTF-8 bytes can be negative in a plain char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Characters outside ASCII as groff's \[uXXXX], which needs no input encoding.
std::string EscapeCharacters(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      const char c = text[at++];
      // A backslash starts a roff escape, so it is written as \e; a bare '-' may be set as a
      // typographic hyphen, while \- stays a minus that can be copied into a shell.
      if (c == '\\')
        out += "\\e";
      else if (c == '-')
        out += "\\-";
      else
        out += c;
      continue;
    }
    // NextUtf8 has to move `at` past the character, since nothing else in this branch advances the
    // loop. For example U+00E9 becomes \[u00E9]; groff wants at least four uppercase hex digits,
    // hence %04X.
    const char32_t code = common::NextUtf8(text, at);
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(code));
    out += escape;
  }
  return out;
}

// A line of roff that begins with '.' or '\'' would be a request.
std::string GuardLineStart(std::string text) {
  // \& prints nothing and has no width, but it keeps the dot or quote from being the first
  // character of the line. Only the start of the string is checked, so the text must be a single
  // output line.
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) text.insert(0, "\\&");
  return text;
}

// The heading level of a line ("## Name" is 2), or 0.
int HeadingLevel(std::string_view line, std::string& title) {
  size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  // The size test comes before line[level], so a line of only '#' is no heading. Seven or more
  // marks, or a missing space as in "#define", also give 0, and `title` is then left untouched.
  if (level == 0 || level > 6 || level >= line.size() || line[level] != ' ') return 0;
  title = Trim(line.substr(level + 1));
  return static_cast<int>(level);
}

bool IsFence(std::string_view line) {
  const std::string t = Trim(line);
  return t.rfind("```", 0) == 0 || t.rfind("~~~", 0) == 0;
}

// "- item", "* item", "+ item" or "1. item": the marker's width, else 0.
size_t ListMarker(std::string_view line, bool& numbered) {
  const size_t indent = Indent(line);
  std::string_view rest = line.substr(indent);
  numbered = false;
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ')
    return indent + 2;
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  if (digits > 0 && digits + 1 < rest.size() && rest[digits] == '.' && rest[digits + 1] == ' ') {
    numbered = true;
    return indent + digits + 2;
  }
  return 0;
}

bool IsTableRow(std::string_view line) {
  return Trim(line).rfind('|', 0) == 0;
}

bool IsTableRule(std::string_view line) {
  const std::string t = Trim(line);
  // Matches rows such as "|---|:--:|". The '-' is required so that a row of empty cells, "|  |
  // |", is not taken for the rule under a header.
  return t.size() > 2 && t[0] == '|' && t.find_first_not_of("|-: ") == std::string::npos &&
         t.find('-') != std::string::npos;
}

// The cells of a table row; a '|' inside `code` or after a backslash is text.
std::vector<std::string> TableCells(std::string_view line) {
  std::string t = Trim(line);
  if (!t.empty() && t.front() == '|') t.erase(0, 1);
  // The closing '|' is a border and would otherwise add an empty last cell, but one after a
  // backslash belongs to the cell's text. "| a | `x|y` | b\|c |" gives the three cells a, `x|y`
  // and b|c.
  if (!t.empty() && t.back() == '|' && (t.size() < 2 || t[t.size() - 2] != '\\')) t.pop_back();
  std::vector<std::string> cells(1);
  bool code = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '`') code = !code;
    if (c == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cells.back() += '|';
      ++i;
    } else if (c == '|' && !code) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  for (std::string& cell : cells) cell = Trim(cell);
  return cells;
}

// Holds the state of one conversion. The cursor and the output are not reset, so an object serves
// a single Convert call, as in MarkdownToMan.
class MarkdownWriter {
 public:
  explicit MarkdownWriter(int top) : top_(top) {}

  std::string Convert(std::string_view markdown) {
    lines_ = Lines(markdown);
    while (at_ < lines_.size()) Block();
    return out_.str();
  }

 private:
  // Handles the block that starts at the cursor. The order of the tests matters: a fence wins over
  // the four-space indent, and "***" is dropped as a rule before the list test. Every handler must
  // advance the cursor or change the line it stands on, or Convert would never end.
  void Block() {
    const std::string& line = lines_[at_];
    std::string title;
    bool numbered = false;
    if (IsBlank(line)) {
      ++at_;
    } else if (line.rfind("<!--", 0) == 0) {
      while (at_ < lines_.size() && lines_[at_].find("-->") == std::string::npos) ++at_;
      // Steps over the line holding the end mark, so text after the mark on that line is dropped
      // as well.
      ++at_;
    } else if (IsFence(line)) {
      Fenced();
    } else if (const int level = HeadingLevel(line, title); level > 0) {
      Heading(level, title);
      ++at_;
    } else if (Trim(line) == "---" || Trim(line) == "***") {
      ++at_;
    } else if (Indent(line) >= 4) {
      // Four spaces mean code here, even before a list marker; deeper list items are reached only
      // from within List.
      Indented();
    } else if (IsTableRow(line) && at_ + 1 < lines_.size() && IsTableRule(lines_[at_ + 1])) {
      Table();
    } else if (ListMarker(line, numbered) > 0) {
      List();
    } else if (line.rfind('>', 0) == 0) {
      Quote();
    } else {
      Paragraph();
    }
  }

  void Heading(int level, const std::string& title) {
    // Drops the heading alone; the text below it is still converted. With a top level of 2, "#" is
    // dropped, "##" becomes .SH, "###" becomes .SS and anything deeper a bold paragraph.
    if (level < top_) return;
    const std::string text = RoffInline(title);
    if (level == top_)
      out_ << ".SH \"" << Upper(text) << "\"\n";
    else if (level == top_ + 1)
      out_ << ".SS \"" << text << "\"\n";
    else
      out_ << ".PP\n\\fB" << text << "\\fR\n";
  }

  // .nf turns off filling, so line breaks and inner blanks survive. Every line still has to be
  // escaped and guarded, because requests are obeyed in no-fill text too.
  void Code(const std::vector<std::string>& lines) {
    out_ << ".PP\n.RS 4\n.nf\n";
    for (const std::string& line : lines) out_ << GuardLineStart(EscapeCharacters(line)) << "\n";
    out_ << ".fi\n.RE\n";
  }

  void Fenced() {
    // Only the first three characters are kept, so a fence opened with backticks is not closed by
    // tildes. Without a closing fence the code runs to the end of the text.
    const std::string fence = Trim(lines_[at_]).substr(0, 3);
    std::vector<std::string> code;
    for (++at_; at_ < lines_.size() && Trim(lines_[at_]).rfind(fence, 0) != 0; ++at_)
      code.push_back(lines_[at_]);
    ++at_;
    Code(code);
  }

  void Indented() {
    std::vector<std::string> code;
    while (at_ < lines_.size() && (Indent(lines_[at_]) >= 4 || IsBlank(lines_[at_]))) {
      // Blank lines may be shorter than four characters, so they are stored as empty and not cut.
      // They stay inside the block, and the loop below removes those at its end.
      code.push_back(IsBlank(lines_[at_]) ? "" : lines_[at_].substr(4));
      ++at_;
    }
    while (!code.empty() && code.back().empty()) code.pop_back();
    Code(code);
  }

  // The text lines of a paragraph, up to a blank line or another block
  // (a list item ends at the next item, nested or not).
  std::string ParagraphText() {
    std::string text;
    while (at_ < lines_.size()) {
      const std::string& line = lines_[at_];
      std::string title;
      bool numbered = false;
      // The '|' and list tests apply only once some text has been taken. Otherwise a '|' line with
      // no table rule below it would be refused here and sent back by Block forever.
      if (IsBlank(line) || IsFence(line) || HeadingLevel(line, title) > 0 ||
          (!text.empty() && line.find('|') == 0) ||
          (!text.empty() && ListMarker(line, numbered) > 0)) {
        break;
      }
      if (!text.empty()) text += ' ';
      text += Trim(line);
      ++at_;
    }
    return text;
  }

  void Paragraph() { out_ << ".PP\n" << GuardLineStart(RoffInline(ParagraphText())) << "\n"; }

  void Quote() {
    std::string text;
    while (at_ < lines_.size() && lines_[at_].rfind('>', 0) == 0) {
      if (!text.empty()) text += ' ';
      // Removes just the '>' and the blanks around the text; successive quoted lines are joined
      // into one paragraph.
      text += Trim(std::string_view(lines_[at_]).substr(1));
      ++at_;
    }
    out_ << ".RS 4\n" << GuardLineStart(RoffInline(text)) << "\n.RE\n";
  }

  // Items of a list; items indented deeper than the first are a nested list.
  void List() {
    // The first item's indent sets the depth of this call. A shallower item ends the call, and the
    // caller's loop then looks at that same line again.
    const size_t base = Indent(lines_[at_]);
    while (at_ < lines_.size()) {
      bool numbered = false;
      const std::string& line = lines_[at_];
      const size_t marker = ListMarker(line, numbered);
      if (marker == 0 || Indent(line) < base) break;
      // The cursor is not moved here: the nested call starts on this line, takes its indent as its
      // own base, and consumes the deeper items before the loop goes on.
      if (Indent(line) > base) {
        out_ << ".RS\n";
        List();
        out_ << ".RE\n";
        continue;
      }
      const std::string tag = numbered ? Trim(line.substr(base, marker - base)) : "\\(bu";
      // Blanks out the marker so that ParagraphText reads the item's first line as ordinary text.
      // The tag must be taken before this, because `line` refers to the element being overwritten.
      lines_[at_] = std::string(marker, ' ') + line.substr(marker);
      out_ << ".IP \"" << tag << "\" " << (numbered ? 4 : 2) << "\n"
           << GuardLineStart(RoffInline(ParagraphText())) << "\n";
      // A blank line between items, or a paragraph of the item.
      while (at_ < lines_.size() && IsBlank(lines_[at_]) && at_ + 1 < lines_.size() &&
             ListMarker(lines_[at_ + 1], numbered) == 0 && Indent(lines_[at_ + 1]) > base &&
             Indent(lines_[at_ + 1]) < 4 + base) {
        // Reached when a single blank line is followed by text indented one to three columns
        // deeper than the item. The empty .IP tag keeps that paragraph under the same item.
        ++at_;
        out_ << ".IP \"\" " << (numbered ? 4 : 2) << "\n"
             << GuardLineStart(RoffInline(ParagraphText())) << "\n";
      }
      // Steps over one blank line before an item of this depth or deeper, which keeps the list
      // together. In other cases the blank line stays, ListMarker returns 0 for it, and the loop
      // ends.
      if (at_ < lines_.size() && IsBlank(lines_[at_]) && at_ + 1 < lines_.size() &&
          ListMarker(lines_[at_ + 1], numbered) > 0 && Indent(lines_[at_ + 1]) >= base) {
        ++at_;
      }
    }
  }

  void Table() {
    std::vector<std::vector<std::string>> rows;
    rows.push_back(TableCells(lines_[at_]));
    // Skips the header and the rule row; the alignment colons in the rule are not used, and all
    // columns are set left.
    at_ += 2;
    while (at_ < lines_.size() && IsTableRow(lines_[at_]))
      rows.push_back(TableCells(lines_[at_++]));
    size_t columns = 0;
    // The widest row decides the column count, and shorter rows are filled up with empty cells
    // below.
    for (const auto& row : rows) columns = std::max(columns, row.size());
    // tbl's column separator: a character no cell holds.
    char tab = '@';
    for (char candidate : std::string("@#^~%&!")) {
      tab = candidate;
      // The converted text is searched, since that is what tbl will split. With cells "a@b" and
      // "c#" the choice falls on '^'.
      const bool used = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
        return std::any_of(row.begin(), row.end(), [&](const std::string& cell) {
          return RoffInline(cell).find(candidate) != std::string::npos;
        });
      });
      if (!used) break;
    }
    out_ << ".PP\n.TS\ntab(" << tab << ");\n";
    // The first format line covers the bold header, the second all later rows, and the dot ends
    // the format. Two columns give "lB lB" and then "l lx.", where x lets the last column take the
    // remaining width.
    for (size_t c = 0; c < columns; ++c) out_ << (c ? " " : "") << "lB";
    out_ << "\n";
    for (size_t c = 0; c < columns; ++c) out_ << (c ? " " : "") << (c + 1 == columns ? "lx" : "l");
    out_ << ".\n";
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < columns; ++c) {
        const std::string cell = c < rows[r].size() ? RoffInline(rows[r][c]) : "";
        if (c) out_ << tab;
        // Text blocks wrap in their columns; a short header row of a few
        // columns sets the widths as it is.
        if (r == 0 && columns <= 3)
          out_ << cell;
        else
          out_ << "T{\n" << GuardLineStart(cell) << "\nT}";
      }
      out_ << "\n";
      if (r == 0) out_ << "_\n";
    }
    out_ << ".TE\n";
  }

  int top_;
  std::vector<std::string> lines_;
  // Index of the next unread line. It can pass the end after an unclosed fence or comment, so it
  // is compared with the line count before each use.
  size_t at_ = 0;
  std::ostringstream out_;
};

// A help list item: "  TERM  DESCRIPTION", the two apart by two blanks or
// more; the description may start on the next, deeper line.
bool SplitHelpItem(const std::string& line, std::string& term, std::string& description) {
  // The search for the gap starts after the indent, which would otherwise be found as the gap
  // itself. In "  --top N  Heading level" the single blank stays in the term "--top N"; with no
  // gap the whole line is the term.
  const size_t start = Indent(line);
  const size_t gap = line.find("  ", start);
  term = Trim(line.substr(start, gap == std::string::npos ? std::string::npos : gap - start));
  description = gap == std::string::npos ? "" : Trim(line.substr(gap));
  return !term.empty();
}

// "Exit status: 0 done" -> "Exit status": a label of a few words before ": ".
std::string ParagraphLabel(const std::string& text) {
  const size_t colon = text.find(": ");
  if (colon == std::string::npos || colon > 24) return {};
  const std::string label = text.substr(0, colon);
  const bool words = std::all_of(label.begin(), label.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == ' ';
  });
  // The capital and the letters-only test keep ordinary text with a colon, such as "see a.txt:
  // it", from becoming a label. A text that starts with ": " yields an empty label.
  return words && std::isupper(static_cast<unsigned char>(label[0])) ? label : "";
}

}  // namespace

std::string RoffText(std::string_view text) {
  return GuardLineStart(EscapeCharacters(text));
}

// Converts emphasis, code spans, links and backslash escapes in one pass from left to right. A
// construct that is not closed falls through to the plain text step at the end of the loop, so its
// mark is printed as it stands.
std::string RoffInline(std::string_view markdown) {
  std::string out;
  size_t i = 0;
  bool strong = false;
  while (i < markdown.size()) {
    const char c = markdown[i];
    if (c == '`') {
      size_t ticks = 0;
      while (i + ticks < markdown.size() && markdown[i + ticks] == '`') ++ticks;
      // A span closes at a run of as many backticks as opened it, so a double-backtick span can
      // hold a single one.
      const std::string fence(ticks, '`');
      const size_t close = markdown.find(fence, i + ticks);
      if (close != std::string_view::npos) {
        out +=
            "\\fB" + EscapeCharacters(Trim(markdown.substr(i + ticks, close - i - ticks))) + "\\fR";
        i = close + ticks;
        continue;
      }
    }
    if (c == '*' && i + 1 < markdown.size() && markdown[i + 1] == '*') {
      out += strong ? "\\fR" : "\\fB";
      strong = !strong;
      i += 2;
      continue;
    }
    if (c == '!' && i + 1 < markdown.size() && markdown[i + 1] == '[') {
      const size_t close = markdown.find("](", i);
      const size_t end = close == std::string_view::npos ? close : markdown.find(')', close);
      if (end != std::string_view::npos) {
        i = end + 1;  // an image has no place in a manual page
        continue;
      }
    }
    if (c == '[') {
      const size_t close = markdown.find("](", i);
      const size_t end = close == std::string_view::npos ? close : markdown.find(')', close);
      // A ']' in the label means that the "](" found belongs to a later link. In "[a] and [b](c)"
      // the first bracket is printed as text and the link is recognised at "[b".
      if (end != std::string_view::npos &&
          markdown.substr(i + 1, close - i - 1).find(']') == std::string_view::npos) {
        out += RoffInline(markdown.substr(i + 1, close - i - 1));
        const std::string_view target = markdown.substr(close + 2, end - close - 2);
        // Only web targets are printed after the label; a relative path would lead nowhere from a
        // manual page.
        if (target.rfind("http", 0) == 0) out += " <" + EscapeCharacters(target) + ">";
        i = end + 1;
        continue;
      }
    }
    if (c == '\\' && i + 1 < markdown.size() &&
        std::ispunct(static_cast<unsigned char>(markdown[i + 1]))) {
      out += EscapeCharacters(markdown.substr(i + 1, 1));
      i += 2;
      continue;
    }
    // Searching from i + 1 means at least the current character is consumed, so a lone '*' or '['
    // is printed and cannot stall the loop.
    const size_t next = markdown.find_first_of("`*![\\", i + 1);
    out += EscapeCharacters(markdown.substr(i, next == std::string_view::npos ? next : next - i));
    i = next == std::string_view::npos ? markdown.size() : next;
  }
  // Closes an unpaired "**", which would otherwise leave the rest of the page bold.
  if (strong) out += "\\fR";
  return out;
}

std::string MarkdownToMan(std::string_view markdown, int top) {
  return MarkdownWriter(top).Convert(markdown);
}

// Returns the first section whose title matches exactly, including its heading line and its
// subsections, or an empty string. For "## Files" it runs through any "###" up to the next "##" or
// "#".
std::string MarkdownSection(std::string_view markdown, std::string_view title) {
  const std::vector<std::string> lines = Lines(markdown);
  std::string out;
  int level = 0;
  bool in_code = false;
  for (const std::string& line : lines) {
    if (IsFence(line)) in_code = !in_code;
    std::string heading;
    // Inside a fence a '#' line is code, such as a shell comment, and must neither start nor end a
    // section.
    const int this_level = in_code ? 0 : HeadingLevel(line, heading);
    if (level == 0) {
      if (this_level > 0 && heading == title) level = this_level;
    } else if (this_level > 0 && this_level <= level) {
      break;
    }
    if (level > 0) out += line + "\n";
  }
  return out;
}

// An empty `subsection` means the help fills a whole page and its parts become .SH sections.
// Otherwise all goes under one .SS heading, with bold or plain paragraphs in place of sections.
std::string HelpToMan(std::string_view help, std::string_view subsection) {
  const std::vector<std::string> lines = Lines(help);
  std::ostringstream out;
  const bool whole_page = subsection.empty();
  if (!whole_page) out << ".SS \"" << RoffInline(subsection) << "\"\n";
  bool described = false;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (IsBlank(line)) {
      ++i;
      continue;
    }
    if (line.rfind("Usage: ", 0) == 0) {
      const std::string usage = Trim(line.substr(7));
      if (whole_page)
        out << ".SH SYNOPSIS\n" << RoffText(usage) << "\n";
      else
        out << ".PP\n\\fB" << EscapeCharacters(usage) << "\\fR\n";
      ++i;
      continue;
    }
    // A list under "Name:" alone on its line.
    if (Indent(line) == 0 && line.back() == ':' && i + 1 < lines.size() &&
        Indent(lines[i + 1]) >= 2 && !IsBlank(lines[i + 1])) {
      const std::string name = line.substr(0, line.size() - 1);
      if (whole_page)
        out << ".SH \"" << EscapeCharacters(Upper(name)) << "\"\n";
      else
        out << ".PP\n" << EscapeCharacters(name) << ":\n";
      ++i;
      while (i < lines.size() && !IsBlank(lines[i]) && Indent(lines[i]) >= 2) {
        std::string term, description;
        SplitHelpItem(lines[i], term, description);
        const size_t item_indent = Indent(lines[i]);
        ++i;
        // Lines more than two columns deeper continue the description: for an item at column 2, a
        // line at column 5 is joined on, while one at column 4 is a new item.
        while (i < lines.size() && !IsBlank(lines[i]) && Indent(lines[i]) > item_indent + 2) {
          description += (description.empty() ? "" : " ") + Trim(lines[i]);
          ++i;
        }
        out << ".TP\n\\fB" << EscapeCharacters(term) << "\\fR\n" << RoffText(description) << "\n";
      }
      continue;
    }
    // A paragraph; one that begins with a label ("Exit status:") is a
    // section of that name on a whole page.
    std::string text;
    while (i < lines.size() && !IsBlank(lines[i])) {
      // A line with a label ends the paragraph before it even without a blank line between. The
      // first line is exempt, so each pass takes at least one line and the outer loop moves on.
      const std::string label = text.empty() ? "" : ParagraphLabel(Trim(lines[i]));
      if (!label.empty()) break;
      text += (text.empty() ? "" : " ") + Trim(lines[i]);
      ++i;
    }
    const std::string label = ParagraphLabel(text);
    if (whole_page && !label.empty() && label != "Usage") {
      // "Exit status: the script's ..." reads "The script's ..." under its heading.
      std::string rest = Trim(text.substr(label.size() + 1));
      if (!rest.empty())
        rest[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
      out << ".SH \"" << EscapeCharacters(Upper(label)) << "\"\n" << RoffText(rest) << "\n";
    } else {
      // The heading is written only if the first paragraph has no label; later plain paragraphs
      // stay under whatever section is open.
      if (whole_page && !described) out << ".SH DESCRIPTION\n";
      out << ".PP\n" << RoffText(text) << "\n";
    }
    described = true;
  }
  return out.str();
}

std::string ManHeader(std::string_view name, std::string_view section, std::string_view summary,
                      std::string_view date, std::string_view source, std::string_view manual) {
  // This comment line must be the first of the page: the letter t tells man to run tbl, without
  // which the .TS blocks from Table would print as raw text.
  std::string out = "'\\\" t\n";
  out += ".TH \"" + EscapeCharacters(Upper(name)) + "\" \"" + std::string(section) + "\" \"" +
         EscapeCharacters(date) + "\" \"" + EscapeCharacters(source) + "\" \"" +
         EscapeCharacters(manual) + "\"\n";
  // Left-aligned, not stretched to the margin: narrow table columns and long
  // paths cannot be spread.
  out += ".ad l\n";
  // Tools such as apropos and whatis index pages by this "name \- summary" form, so it must stay
  // on one line.
  out += ".SH NAME\n" + EscapeCharacters(name) + " \\- " + RoffText(summary) + "\n";
  return out;
}

}  // namespace tools
