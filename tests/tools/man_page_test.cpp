// The manual pages' source made from the project's text: Markdown and
// --help output as man(7), and the pages the build made, as man shows them.
#include "tools/man_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tool_fixture.h"

namespace tools {
namespace {

// Each pair holds the plain text and the roff expected for it, both with their backslashes doubled
// for C++. A backslash becomes \e and a hyphen \-, so roff prints them as typed. A line that
// starts with '.' or a single quote would be read as a request, so the zero-width \& goes before
// it. Characters beyond ASCII become \[uXXXX], named by their code point.
TEST(ManPageTest, TextIsEscapedForRoff) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\DOS", "C:\\eDOS"},
      {"--drive", "\\-\\-drive"},
      {".C centred", "\\&.C centred"},
      {"'quoted'", "\\&'quoted'"},
      {"80 \xC3\x97 25", "80 \\[u00D7] 25"},  // ×
      {"\xE2\x94\x80", "\\[u2500]"},          // a box line
  };
  for (const auto& [text, roff] : cases) EXPECT_EQ(RoffText(text), roff) << text;
}

// Code spans and strong text both come out bold, and \fR returns to roman after them. A link to a
// project file keeps just its text, since the path means nothing in a manual page, while a web
// address follows its text in angle brackets. An image leaves nothing. A backslash escapes '*' in
// running text but is an ordinary character inside a code span.
TEST(ManPageTest, InlineMarkdown) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"run `vantidor --help` now", "run \\fBvantidor \\-\\-help\\fR now"},
      {"**strong** words", "\\fBstrong\\fR words"},
      {"see [the manifest](docs/manifest.md).", "see the manifest."},
      {"at [the site](https://example.org)", "at the site <https://example.org>"},
      {"![A screen](docs/screens/main.png)", ""},
      {"a \\* star and `a\\b`", "a * star and \\fBa\\eb\\fR"},
      {"`` a`b ``", "\\fBa`b\\fR"},
      {"[DIR1] stays", "[DIR1] stays"},
  };
  for (const auto& [markdown, roff] : cases) EXPECT_EQ(RoffInline(markdown), roff) << markdown;
}

// The input runs its blocks together as a document does, so a block that is not closed properly
// spoils the parts expected after it.
TEST(ManPageTest, MarkdownBlocks) {
  const std::string markdown =
      "# Title\n"
      "Intro line one\nline two.\n"
      "\n## Section one\n"
      "- item `a`\n  goes on\n- item b\n  - nested\n"
      "\n1. first\n2. second\n"
      "\n```ini\n# not a heading\n.dot\n```\n"
      "\n    indented code\n"
      "\n### Sub\n"
      "| key | value |\n|---|---|\n| `a` | one @ two |\n| b \\| c | x |\n"
      "\n#### Deep\n> quoted\n";
  // The 2 is the heading level that becomes .SH. One level deeper gives .SS, and #### gives a bold
  // paragraph.
  const std::string man = MarkdownToMan(markdown, 2);
  // The parts are looked for anywhere in the page, so their order is not checked. In the table, an
  // escaped | stays in its cell.
  const std::vector<std::string> expected = {
      ".PP\nIntro line one line two.\n",
      ".SH \"SECTION ONE\"\n",
      ".IP \"\\(bu\" 2\nitem \\fBa\\fR goes on\n.IP \"\\(bu\" 2\nitem b\n.RS\n.IP \"\\(bu\" "
      "2\nnested\n.RE\n",
      ".IP \"1.\" 4\nfirst\n.IP \"2.\" 4\nsecond\n",
      ".nf\n# not a heading\n\\&.dot\n.fi\n",
      ".nf\nindented code\n.fi\n",
      ".SS \"Sub\"\n",
      ".TS\ntab(#);\nlB lB\nl lx.\nkey#value\n_\nT{\n\\fBa\\fR\nT}#T{\none @ two\nT}\nT{\nb | "
      "c\nT}#T{\nx\nT}\n.TE\n",
      ".PP\n\\fBDeep\\fR\n.RS 4\nquoted\n.RE\n",
  };
  for (const std::string& part : expected)
    EXPECT_NE(man.find(part), std::string::npos) << part << "\nin\n" << man;
  EXPECT_EQ(man.find("Title"), std::string::npos) << "the document's title is above the sections";
  // With level 1 the same rules move up: '#' gives an upper-cased .SH and '##' gives .SS.
  EXPECT_EQ(MarkdownToMan("# Manifest\n## Syntax\n", 1), ".SH \"MANIFEST\"\n.SS \"Syntax\"\n");
}

// The section keeps its own heading and its deeper ones. A '##' line inside a code fence does not
// end it, and a title that is not found gives an empty string.
TEST(ManPageTest, AMarkdownSectionEndsAtTheNextOfItsLevel) {
  const std::string markdown =
      "# Doc\n## One\ntext 1\n### Inner\ninner\n```\n## not a heading\n```\n## Two\ntext 2\n";
  EXPECT_EQ(MarkdownSection(markdown, "One"),
            "## One\ntext 1\n### Inner\ninner\n```\n## not a heading\n```\n");
  EXPECT_EQ(MarkdownSection(markdown, "Two"), "## Two\ntext 2\n");
  EXPECT_EQ(MarkdownSection(markdown, "Three"), "");
}

// A flush line with a colon opens a section, an indented entry becomes a .TP item, and deeper
// lines join the entry's description. Text after the colon starts the section's body with a
// capital, as in "Drive A is there."
TEST(ManPageTest, HelpTextBecomesSections) {
  const std::string help =
      "Usage: tool [options] FILE\n\nDoes things\nwell.\n\nOptions:\n"
      "  -o, --output DIR  where it goes\n                    (made when missing)\n"
      "  pack MANIFEST\n                    the long one\n  --help            this text\n"
      "\nDefaults: drive A\nis there.\nExit status: 0 done.\n";
  const std::string man = HelpToMan(help);
  const std::vector<std::string> expected = {
      ".SH SYNOPSIS\ntool [options] FILE\n",
      ".SH DESCRIPTION\n.PP\nDoes things well.\n",
      ".SH \"OPTIONS\"\n.TP\n\\fB\\-o, \\-\\-output DIR\\fR\nwhere it goes (made when missing)\n",
      ".TP\n\\fBpack MANIFEST\\fR\nthe long one\n",
      ".SH \"DEFAULTS\"\nDrive A is there.\n",
      ".SH \"EXIT STATUS\"\n0 done.\n",
  };
  for (const std::string& part : expected)
    EXPECT_NE(man.find(part), std::string::npos) << part << "\nin\n" << man;
  // With a title given, the whole help text must fit below an existing section, so it may hold no
  // .SH of its own.
  const std::string sub = HelpToMan(help, "tool pack");
  // rfind from position 0 can match only at the start, which makes this a test of the prefix.
  EXPECT_EQ(sub.rfind(".SS \"tool pack\"\n.PP\n\\fBtool [options] FILE\\fR\n", 0), 0u) << sub;
  EXPECT_EQ(sub.find(".SH"), std::string::npos) << sub;
}

// What groff says of a page at every warning level, less the layout notes
// that depend on the width of the terminal (a word too long for its table
// column, a table text block across a page break).
std::string RoffProblems(const std::string& path) {
  // -z drops the formatted page and 2>&1 sends the warnings into the pipe, so what is read is
  // groff's complaints alone.
  const std::string command = "groff -man -t -ww -z -Tutf8 '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // Callers compare the result with an empty string, so a failed start must return some text.
  if (pipe == nullptr) return "groff did not start";
  std::string said;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
  pclose(pipe);
  std::string problems;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    static const char* const kLayout[] = {"cannot adjust line",          "can't break line",
                                          "cannot break line",           "will not fit on one page",
                                          "table wider than line width", "around line"};
    bool layout = false;
    for (const char* note : kLayout) layout = layout || line.find(note) != std::string::npos;
    if (!layout) problems += line + "\n";
  }
  return problems;
}

// The pages the build made show under man, with the sections they draw
// from the programs and the documents.
TEST(ManPageTest, TheBuiltPagesShowUnderMan) {
  struct Page {
    const char* file;
    std::vector<std::string> texts;
  };
  const std::vector<Page> pages = {
      {"vantidor.1",
       {"SYNOPSIS", "HOST OPTIONS", "--drive L=PATH", "EXIT STATUS", "A DISKETTE SET", "SEE ALSO"}},
      {"vantidor-build.1",
       {"COMMANDS", "COMMAND DETAILS", "vantidor-build pack", "--force",
        "THE VANTIDOR-BUILD MANIFEST", "count"}},
      {"vantidor-script.5", {"DESCRIPTION", "GETQUEDFILES", "SEE ALSO"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.file);
    const std::string path = std::string(VANTIDOR_MAN_DIR) + "/" + page.file;
    // A fixed width keeps line breaks the same on every terminal, cat keeps a pager from waiting
    // for keys, and the empty MAN_KEEP_FORMATTING leaves out the bold and underline codes that
    // would split the words searched for.
    const std::string command =
        "MANWIDTH=100 MANPAGER=cat MAN_KEEP_FORMATTING= man -l '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) shown.append(buffer, n);
    // The pipe is closed before the texts are checked, because man's exit status is known only
    // then.
    EXPECT_EQ(pclose(pipe), 0) << shown;
    for (const std::string& text : page.texts)
      EXPECT_NE(shown.find(text), std::string::npos) << text;
    EXPECT_EQ(RoffProblems(path), "");
  }
}

}  // namespace
}  // namespace tools
