/*
 * Turns the text of a manifest into a Manifest: ParseManifest makes a Parser, whose Run hands the
 * lines to HandleLine, and that to the handler of the current section. Files are only collected on
 * the way, with their places beside them. Finish then gives them directories and 8.3 names,
 * numbers the media and looks for clashes, since all of this needs the whole text. Names meant for
 * DOS are kept in code page 437, host paths and messages are not. The first error ends the parse
 * with path and line in the error string and leaves the manifest half filled.
 */
#include "tools/manifest.h"

#include <fnmatch.h>
#include <algorithm>
#include <cctype>
#include <charconv>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "common/cp437.h"
#include "common/dos_names.h"
#include "common/text.h"
#include "format/catalogue.h"
#include "tools/host_files.h"
#include "tools/short_names.h"

namespace tools {

namespace {

// A manifest is a short text: 65535 file lines of a long path each fit.
constexpr int64_t kMaxManifestSize = int64_t{64} << 20;
constexpr size_t kMaxManifestLine = 8192;

// The casts to unsigned char matter: std::isspace is undefined for the negative values that bytes
// from 0x80 up have where char is signed. A text of blanks alone gives an empty string.
std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// Used for keywords and keys, which are ASCII. Names meant for DOS go through common::UpperCase
// instead.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Takes a byte of code page 437, not of UTF-8, so the whole upper half passes as letters and signs
// of that page. Blanks, control characters and '.' are refused, and IsDosFileName relies on the
// last to turn down a second dot.
bool IsDosNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if (std::isalnum(u)) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

using common::IsDeviceName;

// A file name of the manifest (UTF-8) as DOS keeps it: code page 437, upper
// case as DOS makes it; false when it is no DOS 8.3 name.
bool DosNameOf(std::string_view text, std::string& name) {
  // "readme.txt" gives "README.TXT" and true; "longfilename.txt" gives false for its 12 characters
  // before the dot. `name` is written even when the answer is false, so a caller that goes on
  // after a refusal has to clear it.
  std::string cp437;
  if (!HostTextToCp437(text, cp437)) return false;
  name = common::UpperCase(cp437);
  return IsDosFileName(name) && !IsDeviceName(name);
}

// Said after a refused name whose text code page 437 cannot hold.
std::string CodePageNote(std::string_view text) {
  // Converts the text a second time just to learn the reason, because DosNameOf answers false for
  // a bad character and for a bad length alike.
  std::string cp437;
  return HostTextToCp437(text, cp437) ? "" : " (it holds a character outside code page 437)";
}

// Needed wherever a stored DOS name or path goes into a message, as messages are UTF-8.
std::string Shown(std::string_view cp437) {
  return common::Cp437ToUtf8(cp437);
}

// Shared by HandleMedium, which checks the label as written, and NumberedMedia, which checks it
// again with the number put in.
constexpr const char* kLabelRule =
    "a volume label has at most 11 characters (a '.' only after the eighth)";

// The dot is not counted among the 11: "ABCDEFGH.IJK" has 12 characters and passes, while
// "ABCDEFGH." fails because nothing follows the dot. An empty label passes too, which is what a
// medium without a label line has. '#' must stay allowed here, since it marks the place of the
// number.
bool IsVolumeLabel(const std::string& label) {
  const size_t dot = label.find('.');
  const size_t letters = label.size() - (dot == std::string::npos ? 0 : 1);
  const bool dot_ok = dot == std::string::npos || (dot == 8 && label.size() > 9);
  return letters <= 11 && dot_ok && label.find_first_of("*?/\\|<>:\",;=+[]") == std::string::npos;
}

// The number of a medium in place of the '#' of a text of its pattern.
std::string Numbered(const std::string& text, size_t number, bool append_without_mark) {
  // Only the first '#' is replaced. "Disk # of 5" with 3 gives "Disk 3 of 5"; without a mark
  // "Disk" becomes "Disk 3" when appending is asked for and stays "Disk" otherwise.
  const size_t mark = text.find('#');
  if (mark == std::string::npos)
    return append_without_mark ? text + " " + std::to_string(number) : text;
  return text.substr(0, mark) + std::to_string(number) + text.substr(mark + 1);
}

// A source that holds '*', '?' or '[' is a pattern (a backslash takes the
// next character as it is).
bool IsPattern(std::string_view source) {
  return source.find_first_of("*?[") != std::string_view::npos;
}

// Empty parts are dropped, so "a//b/" gives "a" and "b". A leading '/' is lost as well, which is
// why ExpandPattern looks at the first character of the source itself.
std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    // The bound at the end of the text makes the last part like the others; `at` then becomes size
    // + 1 and ends the loop.
    const size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// A file found by a pattern: its host path and the directories between the
// pattern's fixed part and the file, which become directories on DOS.
struct PatternMatch {
  // Kept as the walk found it, so that ExpandPattern can tell a file reached twice by its equal
  // path.
  std::filesystem::path path;
  std::vector<std::string> subdirectories;
  std::string shown;  // as the manifest would name it
};

// Entries of a directory in name order; `error` set when it cannot be read.
std::vector<std::filesystem::directory_entry> SortedEntries(const std::filesystem::path& dir,
                                                            std::string& error) {
  // The order in which a directory_iterator gives entries is unspecified. Sorting keeps the order
  // of the files, and with it the made short names and the directory numbers, the same from one
  // run to the next.
  std::vector<std::filesystem::directory_entry> entries;
  std::error_code ec;
  // The error_code forms of the constructor and of increment keep a directory that cannot be read
  // from throwing; the loop ends and the reason goes into `error`.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) error = dir.string() + ": cannot be read (" + ec.message() + ")";
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// A directory reached by a pattern, never through a link: a link to a
// directory above would walk in circles.
bool IsWalkedDirectory(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  // is_directory follows a link, so a link to a directory passes the first test and needs the
  // second.
  return entry.is_directory(ec) && !entry.is_symlink(ec);
}

bool Matches(const std::string& pattern, const std::string& name) {
  // FNM_PERIOD is what keeps "*" from matching a name such as ".cache"; the pattern ".c*" does
  // match it.
  return fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

// Walks `parts` from `index` in `dir`: "**" stands for any number of
// directories (files of a directory before those of its subdirectories),
// every other part is a pattern of one name. Names that begin with '.' are
// matched only by a part that begins with '.'.
void WalkPattern(const std::filesystem::path& dir, const std::vector<std::string>& parts,
                 size_t index, std::vector<std::string>& below, const std::string& shown,
                 std::vector<PatternMatch>& matches, std::string& error) {
  // The first error stops the whole walk: the loops of the callers may run on, but each further
  // call returns here and the message stays the first one. ExpandPattern then drops what was
  // matched.
  if (!error.empty()) return;
  const std::vector<std::filesystem::directory_entry> entries = SortedEntries(dir, error);
  const bool last = index + 1 == parts.size();
  const std::string& part = parts[index];
  // With the parts "**" and "*.c" in src, the files of src are matched first by the call with
  // index + 1. Each subdirectory is then walked with the same index, so "**" is still in force
  // there and can stand for one more level.
  if (part == "**") {
    // At the end "**" takes every file below; before a part, that part may
    // follow here or in any directory below.
    if (last) {
      for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code ec;
        // A link to a directory counts as a directory here and is not walked below either, so it
        // adds nothing to the matches.
        if (name[0] != '.' && !entry.is_directory(ec))
          matches.push_back({entry.path(), below, shown + name});
      }
    } else {
      WalkPattern(dir, parts, index + 1, below, shown, matches, error);
    }
    for (const auto& entry : entries) {
      const std::string name = entry.path().filename().string();
      if (!IsWalkedDirectory(entry) || name[0] == '.') continue;
      // `below` is one vector shared by the whole walk: each push has its pop after the call, and
      // a match stores a copy of it as it stands at that moment.
      below.push_back(name);
      WalkPattern(entry.path(), parts, index, below, shown + name + "/", matches, error);
      below.pop_back();
    }
    return;
  }
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!Matches(part, name)) continue;
    std::error_code ec;
    if (last) {
      if (entry.is_directory(ec)) continue;
      matches.push_back({entry.path(), below, shown + name});
    } else if (IsWalkedDirectory(entry)) {
      below.push_back(name);
      WalkPattern(entry.path(), parts, index + 1, below, shown + name + "/", matches, error);
      below.pop_back();
    }
  }
}

// The files a pattern names, in order, each once.
bool ExpandPattern(const std::filesystem::path& manifest_dir, const std::string& source,
                   std::vector<PatternMatch>& matches, std::string& error) {
  const std::vector<std::string> parts = PathParts(source);
  size_t fixed = 0;
  std::filesystem::path dir = source[0] == '/' ? std::filesystem::path("/") : manifest_dir;
  std::string shown = source[0] == '/' ? "/" : "";
  while (fixed < parts.size() && !IsPattern(parts[fixed])) {
    dir /= parts[fixed];
    shown += parts[fixed++] + "/";
  }
  if (fixed == parts.size()) return true;
  const std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(fixed),
                                      parts.end());
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    error = "'" + source + "' matches no file (" + dir.string() + " is no directory)";
    return false;
  }
  std::vector<std::string> below;
  WalkPattern(dir, rest, 0, below, shown, matches, error);
  if (!error.empty()) return false;
  std::set<std::filesystem::path> seen;
  matches.erase(std::remove_if(matches.begin(), matches.end(),
                               [&](const PatternMatch& m) { return !seen.insert(m.path).second; }),
                matches.end());
  if (matches.empty()) {
    error = "'" + source + "' matches no file";
    return false;
  }
  return true;
}

// Why a directory path (code page 437) cannot be made by DOS, or empty.
// Parts holding a script variable are only known when the installer runs.
std::string DirectoryPathProblem(std::string_view path) {
  // Path and answer are both in code page 437, so the callers pass the answer through Shown. A
  // drive such as "C:" is taken off first, because ':' is no character of a DOS name.
  if (path.size() >= 2 && path[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(path[0])) && path[0] != '[') {
      return "'" + std::string(path.substr(0, 2)) + "' is no drive";
    }
    path.remove_prefix(2);
  }
  while (!path.empty()) {
    // Both separators are accepted, and '/' is not turned into a backslash: the path is only
    // checked here and is stored as written.
    const size_t slash = path.find_first_of("\\/");
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == "." || part == ".." || part.find('[') != std::string_view::npos) {
      continue;
    }
    // The upper-case copy serves the check alone. In "C:\GAMES\LONGDIRNAME" the first part passes
    // and the second is refused for its 11 characters.
    const std::string upper = common::UpperCase(part);
    if (!IsDosFileName(upper)) return "'" + std::string(part) + "' is no DOS 8.3 name";
    if (IsDeviceName(upper)) return "'" + std::string(part) + "' is a device name";
  }
  return {};
}

bool ParseUnsigned(std::string_view text, uint64_t& value) {
  // Decimal, or hexadecimal after "0x": "0x10" is 16 and "010" is 10. A sign, a blank, a number
  // beyond 64 bits or trailing text as in "12K" gives false. `value` may have been written by
  // then, so it counts only when the answer is true.
  if (text.empty()) return false;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool ParseYesNo(std::string_view text, bool& value) {
  // `value` is left alone when the word is unknown.
  const std::string v = Lower(text);
  if (v == "yes" || v == "on" || v == "true" || v == "1") {
    value = true;
    return true;
  }
  if (v == "no" || v == "off" || v == "false" || v == "0") {
    value = false;
    return true;
  }
  return false;
}

bool ParseMethod(std::string_view text, format::PackMethod& method) {
  // `method` is left as it was when the word is unknown.
  const std::string v = Lower(text);
  if (v == "stored")
    method = format::PackMethod::Stored;
  else if (v == "dictionary")
    method = format::PackMethod::Dictionary;
  else if (v == "window")
    method = format::PackMethod::Window;
  else if (v == "auto")
    method = format::PackMethod::Auto;
  else
    return false;
  return true;
}

// "replace", "newer" or "never", optionally with ",ask"; or a number 0..255.
bool ParseHandling(std::string_view text, uint8_t& code) {
  // A number is tried first and taken as the raw code. Words may come in either order, so
  // "newer,ask" and "ask,newer" give the same code.
  uint64_t number = 0;
  if (ParseUnsigned(text, number)) {
    if (number > 255) return false;
    code = static_cast<uint8_t>(number);
    return true;
  }
  // Zero means that no replacement word has been seen, so the three replacement constants have to
  // differ from zero. A second such word, as in "replace,never", is refused.
  uint8_t replacement = 0;
  uint8_t inquiry = 0;
  std::string rest = Lower(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string word = Trim(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    if (word == "ask")
      inquiry = format::kAskBeforeReplacing;
    else if (replacement != 0)
      return false;
    else if (word == "replace")
      replacement = format::kReplaceAlways;
    else if (word == "newer")
      replacement = format::kReplaceIfNewer;
    else if (word == "never")
      replacement = format::kNeverReplace;
    else
      return false;
  }
  // "ask" alone ends here: it qualifies a replacement rule and is none by itself.
  if (replacement == 0) return false;
  code = replacement | inquiry;
  return true;
}

// Letters R, H, S, A in any order, or "none".
bool ParseAttributes(std::string_view text, uint8_t& attributes) {
  // The bits are those of a DOS directory entry, so "RA" gives 0x21. Repeated letters do no harm,
  // as the bits are combined with OR.
  attributes = 0;
  if (Lower(text) == "none") return true;
  if (text.empty()) return false;
  for (char c : common::AsciiUpperCase(text)) {
    switch (c) {
      case 'R':
        attributes |= 0x01;
        break;
      case 'H':
        attributes |= 0x02;
        break;
      case 'S':
        attributes |= 0x04;
        break;
      case 'A':
        attributes |= 0x20;
        break;
      default:
        return false;
    }
  }
  return true;
}

bool ParseGroups(std::string_view text, std::array<uint8_t, 3>& groups) {
  // "1,5" gives 1, 5, 0. Places left over stay zero, which is why zero is refused as a group
  // number.
  groups = {};
  size_t count = 0;
  std::string rest(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string word = Trim(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    uint64_t number = 0;
    // The count is tested before the write below, so that a fourth number is refused rather than
    // written past the end of the array.
    if (count == 3 || !ParseUnsigned(word, number) || number < 1 || number > 255) return false;
    groups[count++] = static_cast<uint8_t>(number);
  }
  return count > 0;
}

bool ParseCapacity(std::string_view text, ManifestMedium& medium) {
  const std::string v = Lower(text);
  // Zero stands for "no limit" in `capacity`, so a plain 0 in the manifest is refused further down
  // instead of being taken as that.
  if (v == "unlimited") {
    medium.capacity = 0;
    return true;
  }
  for (const auto& format : DisketteFormats()) {
    if (v == Lower(format.name)) {
      medium.capacity = format.bytes;
      // A cluster line wins over the cluster of the format whichever of the two comes first: after
      // this line it overwrites the value, before it `cluster_given` keeps it. A capacity in bytes
      // leaves the cluster alone.
      if (!medium.cluster_given) medium.cluster = format.cluster;
      return true;
    }
  }
  uint64_t bytes = 0;
  if (!ParseUnsigned(v, bytes) || bytes == 0) return false;
  medium.capacity = bytes;
  return true;
}

bool IsIdentifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// Splits a [files] line into the source path (maybe double-quoted) and the
// key=value options after it.
bool SplitFileLine(std::string_view line, std::string& source, std::vector<std::string>& options) {
  // The line must not be empty; HandleLine passes only trimmed lines that hold something. Quotes
  // are needed for a path with blanks, as in "my file.txt" name=MYFILE.TXT, and there is no escape
  // for a quote inside them.
  size_t at = 0;
  if (line[0] == '"') {
    const size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return false;
    source = std::string(line.substr(1, close - 1));
    at = close + 1;
    // Text right after the closing quote is an error, so a forgotten blank before an option does
    // not pass unseen.
    if (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) return false;
  } else {
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    source = std::string(line.substr(0, at));
  }
  // Options are split at white space alone, so an option's value cannot hold a blank, not even in
  // quotes.
  std::istringstream rest{std::string(line.substr(at))};
  std::string word;
  while (rest >> word) options.push_back(word);
  return !source.empty();
}

// Good for one text: Run resets the manifest but not the line count, the places or the default
// method, so each parse needs a Parser of its own.
class Parser {
 public:
  Parser(const std::string& path, Manifest& manifest, std::string& error)
      : path_(path), manifest_(manifest), error_(error) {}

  bool Run(std::string_view text) {
    manifest_ = Manifest{};
    manifest_.path = path_;
    std::string stem;
    // The manifest's own name is the default for `base_name`: "setup.txt" gives "SETUP". When the
    // stem is no DOS name, or still holds a dot as in "my.game.txt", the field keeps the default
    // of Manifest until a "base" line sets it.
    if (DosNameOf(std::filesystem::path(path_).stem().string(), stem) &&
        stem.find('.') == std::string::npos) {
      manifest_.base_name = stem;
    }
    std::istringstream lines{std::string(text)};
    std::string raw;
    while (std::getline(lines, raw)) {
      ++line_;
      // Measured before trimming, so blanks at the ends count towards the limit.
      if (raw.size() > kMaxManifestLine) {
        return Fail("the line is longer than " + std::to_string(kMaxManifestLine) + " characters");
      }
      // Trimming also takes off the '\r' that lines with DOS endings keep after getline.
      const std::string line = Trim(raw);
      // Only a whole line can be a remark; a '#' further on belongs to the value. A source path
      // that begins with '#' or ';' has to be quoted.
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (!HandleLine(line)) return false;
    }
    return Finish();
  }

 private:
  enum class Section { None, Product, Directories, Medium, Files };

  // Returns false so that a caller can write "return Fail(...)". Without a line it names the one
  // being read; checks made in Finish pass the line kept with the item, as the count has reached
  // the end by then.
  bool Fail(const std::string& what, int line = -1) {
    error_ = path_ + ":" + std::to_string(line < 0 ? line_ : line) + ": " + what;
    return false;
  }

  bool HandleLine(const std::string& line) {
    // Tested before the section is looked at, so a source pattern that begins with '[' must be
    // quoted in [files] or it is read as a header.
    if (line.front() == '[') {
      if (line.back() != ']') return Fail("a section header must end with ']'");
      const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
      if (name == "product")
        section_ = Section::Product;
      else if (name == "directories")
        section_ = Section::Directories;
      else if (name == "files")
        section_ = Section::Files;
      else if (name == "medium") {
        section_ = Section::Medium;
        if (manifest_.media.size() == format::kMaxMedia) {
          return Fail("more than 255 media (the catalogue holds at most 255)");
        }
        // Each [medium] header starts another medium, and the key lines after it go to the last
        // one. The other headers only switch the section, so those sections may be left and taken
        // up again.
        manifest_.media.emplace_back();
        manifest_.media.back().line = line_;
      } else {
        return Fail("unknown section [" + name + "]");
      }
      return true;
    }
    // File lines go their own way before the search for '=', since a line with nothing but a path
    // is valid there.
    if (section_ == Section::Files) return HandleFile(line);
    // The first '=' splits the line, so a value may hold more of them: "name = A=B" gives the
    // value "A=B".
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return Fail("expected KEY = VALUE");
    const std::string key = Lower(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    switch (section_) {
      case Section::Product:
        return HandleProduct(key, value);
      case Section::Directories:
        return HandleDirectory(key, value);
      case Section::Medium:
        return HandleMedium(key, value);
      default:
        return Fail("a line outside any section");
    }
  }

  bool DosText(const std::string& value, size_t width, const std::string& what, std::string& out) {
    if (!HostTextToCp437(value, out))
      return Fail(what + " holds a character outside code page 437");
    // The width is counted in code page 437 bytes, after the conversion: an accented letter that
    // takes two bytes in UTF-8 counts once.
    if (out.size() > width) {
      return Fail(what + " is longer than " + std::to_string(width) + " characters");
    }
    return true;
  }

  bool HandleProduct(const std::string& key, const std::string& value) {
    if (key == "name") return DosText(value, 80, "the product name", manifest_.product_name);
    if (key == "version") return DosText(value, 80, "the version", manifest_.version);
    if (key == "script") return DosText(value, 80, "the script name", manifest_.script_name);
    if (key == "directory") {
      if (!DosText(value, 13, "the default directory", manifest_.default_directory)) return false;
      const std::string problem = DirectoryPathProblem(manifest_.default_directory);
      if (!problem.empty()) {
        return Fail("the default directory cannot be made by DOS: " + Shown(problem));
      }
      return true;
    }
    if (key == "disk-id") {
      if (!ParseYesNo(value, manifest_.disk_id)) return Fail("disk-id must be yes or no");
      return true;
    }
    if (key == "drive") {
      const std::string v = Lower(value);
      if (v == "any")
        manifest_.drive_requirement = 1;
      else if (v == "recommend-fixed")
        manifest_.drive_requirement = 2;
      else if (v == "require-fixed")
        manifest_.drive_requirement = 3;
      else
        return Fail("drive must be any, recommend-fixed or require-fixed");
      return true;
    }
    if (key == "space") {
      if (Lower(value) == "auto") {
        // Empty means that the space is to be worked out; resetting it lets a later "auto" undo a
        // number given before.
        manifest_.space_required.reset();
        return true;
      }
      uint64_t bytes = 0;
      // INT32_MAX is the largest value the signed 32-bit field below can hold, so the cast cannot
      // change the number.
      if (!ParseUnsigned(value, bytes) || bytes > INT32_MAX) {
        return Fail("space must be auto or a number of bytes below 2 GB");
      }
      manifest_.space_required = static_cast<int32_t>(bytes);
      return true;
    }
    if (key == "base") {
      std::string base;
      if (!DosNameOf(value, base) || base.find('.') != std::string::npos) {
        return Fail("base must be a DOS file name of up to 8 characters without extension" +
                    CodePageNote(value));
      }
      // Set only once the name has passed, in upper case and without a dot, so of at most 8
      // characters.
      manifest_.base_name = base;
      return true;
    }
    if (key == "method") {
      // Each file line copies this default when it is read. A "method" line therefore holds for
      // the files after it and does not change those already listed.
      if (!ParseMethod(value, default_method_)) {
        return Fail("method must be stored, dictionary, window or auto");
      }
      return true;
    }
    return Fail("unknown product key '" + key + "'");
  }

  bool HandleDirectory(const std::string& id, const std::string& value) {
    // "installation" is what HandleFile uses for a file without dir=, and PlaceFiles turns it into
    // number 0. A directory of that id could not be reached.
    if (!IsIdentifier(id) || id == "installation") {
      return Fail("a directory name must be letters, digits, '_' or '-' (not 'installation')");
    }
    for (const auto& d : manifest_.directories) {
      if (d.id == id) return Fail("directory '" + id + "' is named twice");
    }
    if (manifest_.directories.size() == format::kMaxDirectories) {
      return Fail("more than 500 directories (the catalogue holds at most 500)");
    }
    ManifestDirectory directory;
    directory.id = id;
    directory.line = line_;
    if (!DosText(value, 80, "the directory path", directory.path)) return false;
    if (directory.path.empty()) return Fail("directory '" + id + "' has no path");
    const std::string problem = DirectoryPathProblem(directory.path);
    if (!problem.empty()) {
      return Fail("directory '" + id + "' cannot be made by DOS: " + Shown(problem));
    }
    for (const auto& d : manifest_.directories) {
      // The installer merges equal paths, which would renumber the rest.
      if (common::SameText(d.path, directory.path)) {
        return Fail("directory '" + id + "' has the same path as '" + d.id + "'");
      }
    }
    // A directory's number is its position here plus one. The list is only added to, so the
    // numbers of the directories from the manifest stay when PlaceDirectory appends more.
    manifest_.directories.push_back(std::move(directory));
    return true;
  }

  bool HandleMedium(const std::string& key, const std::string& value) {
    // The section becomes Medium only together with a new element in `media`, so there is a last
    // one to take.
    ManifestMedium& medium = manifest_.media.back();
    if (key == "name") return DosText(value, 80, "the disk name", medium.name);
    if (key == "capacity") {
      if (!ParseCapacity(value, medium)) {
        return Fail("capacity must be 360K, 720K, 1.2M, 1.44M, unlimited or a number of bytes");
      }
      return true;
    }
    if (key == "cluster") {
      uint64_t bytes = 0;
      if (!ParseUnsigned(value, bytes) || bytes == 0 || bytes > 65536) {
        return Fail("cluster must be a number of bytes from 1 to 65536");
      }
      medium.cluster = static_cast<uint32_t>(bytes);
      medium.cluster_given = true;
      return true;
    }
    if (key == "reserve") {
      if (!ParseUnsigned(value, medium.reserve)) return Fail("reserve must be a number of bytes");
      return true;
    }
    if (key == "label") {
      if (!HostTextToCp437(value, medium.label)) {
        return Fail("the volume label holds a character outside code page 437");
      }
      medium.label = common::UpperCase(medium.label);
      // The line is kept because a label that passes here can still fail once NumberedMedia puts a
      // number of two or three digits in.
      medium.label_line = line_;
      if (!IsVolumeLabel(medium.label)) return Fail(kLabelRule);
      return true;
    }
    if (key == "count") {
      uint64_t count = 0;
      if (Lower(value) == "auto") {
        manifest_.media_count = MediaCount::kAuto;
      } else if (ParseUnsigned(value, count) && count >= 1 && count <= format::kMaxMedia) {
        // The count belongs to the manifest and not to this medium; that there is just one
        // [medium] to number can only be checked in Finish.
        manifest_.media_count = MediaCount::kFixed;
        fixed_count_ = static_cast<size_t>(count);
      } else {
        return Fail("count must be auto or a number of media from 1 to 255");
      }
      count_line_ = line_;
      return true;
    }
    if (key == "marker") {
      // '#' is a valid DOS character, so a marker such as "DISK#.ID" passes before it is numbered.
      if (!DosNameOf(value, medium.marker)) {
        return Fail("the marker file must be a DOS 8.3 file name" + CodePageNote(value));
      }
      medium.marker_line = line_;
      return true;
    }
    return Fail("unknown medium key '" + key + "'");
  }

  bool HandleFile(const std::string& line) {
    std::string source;
    std::vector<std::string> options;
    if (!SplitFileLine(line, source, options)) return Fail("a file line needs a source path");
    ManifestFile file;
    file.line = line_;
    // The default comes first, so that a method= on the line replaces it.
    file.method = default_method_;
    // Kept as text until all options are read, so that the checks below do not depend on where
    // name= stands in the line.
    std::string name;
    std::string dir_id = "installation";
    for (const auto& option : options) {
      const size_t equals = option.find('=');
      if (equals == std::string::npos) return Fail("expected KEY=VALUE, got '" + option + "'");
      const std::string key = Lower(option.substr(0, equals));
      const std::string value = option.substr(equals + 1);
      if (key == "name")
        name = value;
      else if (key == "dir")
        dir_id = value;
      else if (key == "groups" || key == "group") {
        if (!ParseGroups(value, file.groups)) {
          return Fail("groups must be one to three numbers from 1 to 255, separated by commas");
        }
      } else if (key == "handling") {
        if (!ParseHandling(value, file.handling)) {
          return Fail("handling must be replace, newer or never (with ,ask), or a number");
        }
      } else if (key == "method") {
        if (!ParseMethod(value, file.method)) {
          return Fail("method must be stored, dictionary, window or auto");
        }
      } else if (key == "crc") {
        if (!ParseYesNo(value, file.crc)) return Fail("crc must be yes or no");
      } else if (key == "attributes") {
        uint8_t attributes = 0;
        if (!ParseAttributes(value, attributes)) {
          return Fail("attributes must be letters R, H, S, A or none");
        }
        file.attributes = attributes;
      } else {
        return Fail("unknown file option '" + key + "'");
      }
    }
    // A name set here is final: NameNodeEntries makes a name only for files whose `dos_name` is
    // still empty.
    if (!name.empty() && !DosNameOf(name, file.dos_name)) {
      return Fail("'" + name + "' does not fit a DOS 8.3 file name" + CodePageNote(name) +
                  " (give one with name=)");
    }
    // Sources are relative to the directory of the manifest, not to the working directory; an
    // absolute source replaces `base` altogether.
    const std::filesystem::path base = std::filesystem::path(path_).parent_path();
    if (!IsPattern(source)) {
      file.source = (base / source).lexically_normal().string();
      std::error_code ec;
      // With an error code is_directory is false for a path that does not exist, so a missing file
      // is not reported here.
      if (std::filesystem::is_directory(file.source, ec)) {
        return Fail(file.source + ": cannot be read (a directory, not a regular file); " +
                    "write " + source + (source.back() == '/' ? "" : "/") +
                    "** for the files below it");
      }
      return AddFile(std::move(file), dir_id, {}, std::filesystem::path(source).filename().string(),
                     source);
    }
    if (!name.empty()) return Fail("name= names one file; '" + source + "' is a pattern");
    std::vector<PatternMatch> matches;
    std::string error;
    if (!ExpandPattern(base, source, matches, error)) return Fail(error);
    for (PatternMatch& match : matches) {
      // Every match gets its own copy of the options of the line, its line number among them, so
      // messages about any of them point to that line.
      ManifestFile one = file;
      one.source = match.path.lexically_normal().string();
      if (!AddFile(std::move(one), dir_id, std::move(match.subdirectories),
                   match.path.filename().string(), match.shown)) {
        return false;
      }
    }
    return true;
  }

  // What Finish needs to place a file: its directory and, unless name=
  // gave one, the host name its DOS name comes from.
  struct FilePlace {
    std::string dir_id;
    std::vector<std::string> subdirectories;
    std::string host_name;
    std::string shown;
  };

  bool AddFile(ManifestFile file, const std::string& dir_id,
               std::vector<std::string> subdirectories, std::string host_name, std::string shown) {
    // `places_` and `files` grow together here and nowhere else, so the same index finds a file in
    // both. A file put in the list by another way would break PlaceFiles and NameNodeEntries.
    if (manifest_.files.size() == format::kMaxFiles) return Fail("more than 65535 files");
    places_.push_back({dir_id, std::move(subdirectories), std::move(host_name), std::move(shown)});
    manifest_.files.push_back(std::move(file));
    return true;
  }

  // A directory of the catalogue as a tree of host names: the files and
  // subdirectories that go there, whose DOS names are made together so that
  // a made name keeps apart from every other name of its directory.
  struct NameNode {
    uint16_t number = 0;  // the directory's number, 0 for the installation directory
    std::string dos_path;
    std::string shown;  // the host path it comes from, for the list of made names
    // The map below sorts by name; this keeps the order of first use, in which the short names are
    // made and the directories numbered.
    std::vector<std::string> child_order;
    // Indexes and not pointers, because the vector of nodes may move while NodeFor adds to it.
    std::map<std::string, size_t> children;  // host name -> node
    std::vector<size_t> files;
    int line = 0;
  };

  size_t NodeFor(std::vector<NameNode>& nodes, std::map<uint16_t, size_t>& roots, uint16_t base,
                 const std::vector<std::string>& subdirectories, const std::string& shown,
                 int line) {
    auto root = roots.find(base);
    if (root == roots.end()) {
      NameNode node;
      node.number = base;
      node.dos_path = base == 0 ? "" : manifest_.directories[base - 1].path;
      nodes.push_back(node);
      root = roots.emplace(base, nodes.size() - 1).first;
    }
    size_t at = root->second;
    // The host path of each level, for the list of made names: the file's
    // path without its name and the directories below the pattern's fixed part.
    std::string prefix = shown;
    // One turn more than there are subdirectories, to take off the file name too. For
    // "src/a/b/x.c" with "a" and "b" the prefix goes to "src/a/b", "src/a" and "src", and the loop
    // below builds it up again a level at a time.
    for (size_t i = 0; i <= subdirectories.size(); ++i) {
      const size_t slash = prefix.rfind('/');
      prefix = slash == std::string::npos ? "" : prefix.substr(0, slash);
    }
    for (const std::string& part : subdirectories) {
      prefix += (prefix.empty() ? "" : "/") + part;
      auto child = nodes[at].children.find(part);
      if (child == nodes[at].children.end()) {
        NameNode node;
        node.shown = prefix;
        node.line = line;
        nodes.push_back(node);
        nodes[at].child_order.push_back(part);
        child = nodes[at].children.emplace(part, nodes.size() - 1).first;
      }
      at = child->second;
    }
    return at;
  }

  // Gives the files and subdirectories of a node their DOS names: the names
  // that fit 8.3 as they are, then made names for the others, in order.
  bool NameNodeEntries(std::vector<NameNode>& nodes, size_t at) {
    // Names that fit are taken in a first pass, so that a made name gives way to them even when
    // their entries come later. Subdirectories share the set with the files, as DOS keeps both in
    // one directory.
    std::set<std::string> taken;
    std::vector<std::string> child_names(nodes[at].child_order.size());
    for (size_t c = 0; c < child_names.size(); ++c) {
      if (DosNameOf(nodes[at].child_order[c], child_names[c]))
        taken.insert(child_names[c]);
      else
        child_names[c].clear();
    }
    std::vector<size_t> unnamed;
    for (size_t f : nodes[at].files) {
      ManifestFile& file = manifest_.files[f];
      // A name from name= skips the conversion but still goes into `taken`. Two files that fit
      // with the same name are not refused here; PlaceFiles finds them at its end.
      if (file.dos_name.empty() && !DosNameOf(places_[f].host_name, file.dos_name)) {
        file.dos_name.clear();
        unnamed.push_back(f);
        continue;
      }
      taken.insert(file.dos_name);
    }
    const auto is_taken = [&](const std::string& name) { return taken.count(name) != 0; };
    const std::string& dir = nodes[at].dos_path;
    const auto path_of = [&](const std::string& name) {
      return dir.empty() ? name : dir + "\\" + name;
    };
    for (size_t f : unnamed) {
      ManifestFile& file = manifest_.files[f];
      // `is_taken` refers to `taken` itself, so inserting each made name below is enough to keep
      // the next one apart from it.
      file.dos_name = MakeShortName(places_[f].host_name, is_taken);
      if (file.dos_name.empty())
        return Fail("no DOS name is left for " + places_[f].shown, file.line);
      taken.insert(file.dos_name);
      // The list pairs the host path with the DOS path, since a made name cannot be foreseen from
      // the manifest.
      manifest_.made_names.push_back({file.line, places_[f].shown, path_of(file.dos_name)});
    }
    for (size_t c = 0; c < child_names.size(); ++c) {
      if (!child_names[c].empty()) continue;
      const NameNode& child = nodes[nodes[at].children[nodes[at].child_order[c]]];
      child_names[c] = MakeShortName(nodes[at].child_order[c], is_taken);
      if (child_names[c].empty()) return Fail("no DOS name is left for " + child.shown, child.line);
      taken.insert(child_names[c]);
      manifest_.made_names.push_back(
          {child.line, child.shown + "/", path_of(child_names[c]) + "\\"});
    }
    // Done once all names of this level are settled. Each subdirectory is then numbered and its
    // own entries named before the next one, so a directory comes before those inside it in the
    // list.
    for (size_t c = 0; c < child_names.size(); ++c) {
      const size_t child = nodes[at].children[nodes[at].child_order[c]];
      if (!PlaceDirectory(nodes, child, path_of(child_names[c]))) return false;
    }
    return true;
  }

  // Makes the directory of a node (or finds the one of that path) and
  // names what goes in it.
  bool PlaceDirectory(std::vector<NameNode>& nodes, size_t at, const std::string& path) {
    // The reference stays good through the recursion because nodes are no longer added by now;
    // only NodeFor adds them, and PlaceFiles has finished with it.
    NameNode& node = nodes[at];
    node.dos_path = path;
    const auto same =
        std::find_if(manifest_.directories.begin(), manifest_.directories.end(),
                     [&](const ManifestDirectory& d) { return common::SameText(d.path, path); });
    // A subdirectory whose path is already listed joins that directory instead of adding an equal
    // path. With a listed directory of path "DATA", a pattern into the installation directory that
    // finds "data" uses the same number.
    if (same != manifest_.directories.end()) {
      node.number = static_cast<uint16_t>(same - manifest_.directories.begin() + 1);
    } else {
      if (manifest_.directories.size() == format::kMaxDirectories)
        return Fail("more than 500 directories (the catalogue holds at most 500)", node.line);
      // The same limit of 80 as for a path written in [directories]; here it can be passed by
      // nesting, as each level adds a backslash and a name.
      if (path.size() > 80)
        return Fail("the directory path " + Shown(path) + " is longer than 80 characters",
                    node.line);
      // The host path takes the place of the id. No dir= can pick it up, because PlaceFiles has
      // looked up all ids before the first directory is added.
      manifest_.directories.push_back({node.shown, path, node.line});
      node.number = static_cast<uint16_t>(manifest_.directories.size());
    }
    for (size_t f : node.files) manifest_.files[f].directory = node.number;
    return NameNodeEntries(nodes, at);
  }

  bool PlaceFiles() {
    // Works in two passes: first every file is put in its node, then the nodes are named root by
    // root. Names could not be made file by file, since a later file may need the very name that
    // was made for an earlier one.
    std::vector<NameNode> nodes;
    // Only a first estimate. One file deep in a tree can add several nodes, and the indexes stay
    // right if the vector grows.
    nodes.reserve(manifest_.files.size() + 1);
    std::map<uint16_t, size_t> roots;
    std::vector<size_t> root_order;
    for (size_t i = 0; i < manifest_.files.size(); ++i) {
      const FilePlace& place = places_[i];
      uint16_t base = 0;
      if (place.dir_id != "installation") {
        const auto it =
            std::find_if(manifest_.directories.begin(), manifest_.directories.end(),
                         [&](const ManifestDirectory& d) { return d.id == place.dir_id; });
        if (it == manifest_.directories.end()) {
          return Fail("unknown directory '" + place.dir_id + "'", manifest_.files[i].line);
        }
        // The position plus one, as 0 is the installation directory.
        base = static_cast<uint16_t>(it - manifest_.directories.begin() + 1);
      }
      // Asked before NodeFor, which adds the root. `root_order` keeps the order of first use,
      // where the map would give the order of numbers.
      const bool new_root = roots.count(base) == 0;
      const size_t node =
          NodeFor(nodes, roots, base, place.subdirectories, place.shown, manifest_.files[i].line);
      if (new_root) root_order.push_back(roots[base]);
      nodes[node].files.push_back(i);
    }
    for (size_t root : root_order) {
      // Files at a root get their number here; those in subdirectories get it in PlaceDirectory.
      for (size_t f : nodes[root].files) manifest_.files[f].directory = nodes[root].number;
      if (!NameNodeEntries(nodes, root)) return false;
    }
    // The sets in NameNodeEntries cover one node each, but two nodes can end up as one directory.
    // This last check over number and name finds a clash between them, and one between names that
    // both fitted from the start.
    std::map<std::pair<uint16_t, std::string>, int> placed;
    for (const ManifestFile& file : manifest_.files) {
      const auto [it, fresh] =
          placed.emplace(std::make_pair(file.directory, file.dos_name), file.line);
      if (!fresh) {
        return Fail(Shown(file.dos_name) + " goes to the same directory as line " +
                        std::to_string(it->second),
                    file.line);
      }
    }
    return true;
  }

  bool Finish() {
    // Runs after the last line because a file may name a directory that is listed further down.
    if (!PlaceFiles()) return false;
    if (manifest_.media_count != MediaCount::kListed) {
      if (manifest_.media.size() != 1) {
        return Fail(
            "count is for a manifest with a single [medium], which it numbers; this one has " +
                std::to_string(manifest_.media.size()),
            count_line_);
      }
      // Copied out before numbering, because NumberedMedia fills `media` anew from the pattern and
      // must not read from the list it overwrites.
      manifest_.medium_pattern = manifest_.media[0];
      if (manifest_.medium_pattern.name.empty())
        return Fail("a [medium] needs a name", manifest_.medium_pattern.line);
      std::string error;
      // With "auto" a single medium is made for now; the pattern stays in the manifest, so
      // NumberedMedia can be called again with another count.
      const size_t count = manifest_.media_count == MediaCount::kFixed ? fixed_count_ : 1;
      if (!NumberedMedia(manifest_, count, manifest_.media, error)) {
        // Taken over as it is, since NumberedMedia has already put path and line in front.
        error_ = error;
        return false;
      }
    }
    for (size_t i = 0; i < manifest_.media.size(); ++i) {
      const ManifestMedium& medium = manifest_.media[i];
      if (medium.name.empty()) return Fail("a [medium] needs a name", medium.line);
      for (size_t j = 0; j < i; ++j) {
        // The installer keeps one medium per name; an equal name would shift numbers.
        if (common::SameText(manifest_.media[j].name, medium.name)) {
          return Fail("medium '" + medium.name + "' is named twice", medium.line);
        }
      }
    }
    // Comes last, so that an error in the media is told before this one.
    if (manifest_.files.empty()) return Fail("the manifest lists no files", line_);
    return true;
  }

  // References to the caller's objects, which must outlive the Parser; ParseManifest uses it
  // within one expression.
  const std::string& path_;
  Manifest& manifest_;
  std::string& error_;
  int line_ = 0;
  Section section_ = Section::None;
  format::PackMethod default_method_ = format::PackMethod::Auto;
  std::vector<FilePlace> places_;
  // Read only when `media_count` is kFixed.
  size_t fixed_count_ = 1;
  int count_line_ = 0;
};

}  // namespace

// For 1.44M: 2880 sectors less 1 boot sector, two FATs of 9 and 14 for the root directory leave
// 2847, or 1457664 bytes. The third value is the cluster size that ParseCapacity takes over with
// the format.
const std::vector<DisketteFormat>& DisketteFormats() {
  // Data area of a fresh FAT12 diskette: total sectors less boot sector,
  // both FATs and the root directory.
  static const std::vector<DisketteFormat> formats = {
      {"360K", 708u * 512, 1024},
      {"720K", 1426u * 512, 1024},
      {"1.2M", 2371u * 512, 512},
      {"1.44M", 2847u * 512, 512},
  };
  return formats;
}

// Lower-case letters pass, so callers make the name upper case first. "README." and ".TXT" are
// refused for their empty half. In "A.B.C" the extension is read as "B.C" and falls to the
// character check for its dot.
bool IsDosFileName(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), IsDosNameChar) &&
         std::all_of(ext.begin(), ext.end(), IsDosNameChar);
}

// NextUtf8 moves `at` past the character it reads. On false `cp437` holds the part before the
// character that has no place in the code page, so it must not be used.
bool HostTextToCp437(std::string_view text, std::string& cp437) {
  cp437.clear();
  size_t at = 0;
  while (at < text.size()) {
    const char32_t c = common::NextUtf8(text, at);
    const int byte = c < 0x80 ? static_cast<int>(c) : common::UnicodeToCp437(c);
    if (byte < 0) return false;
    cp437 += static_cast<char>(byte);
  }
  return true;
}

bool NumberedMedia(const Manifest& manifest, size_t count, std::vector<ManifestMedium>& media,
                   std::string& error) {
  const ManifestMedium& pattern = manifest.medium_pattern;
  const auto fail = [&](int line, const std::string& what) {
    error = manifest.path + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  // Every medium starts as a full copy of the pattern, so what is not numbered below, such as
  // capacity and cluster, is the same on all of them.
  media.assign(count, pattern);
  for (size_t i = 0; i < count; ++i) {
    ManifestMedium& medium = media[i];
    const size_t number = i + 1;
    // A name without '#' gets the number at its end, since media must differ by name; label and
    // marker without a mark stay equal on all media.
    medium.name = Numbered(pattern.name, number, true);
    if (medium.name.size() > 80)
      return fail(pattern.line, "the disk name of medium " + std::to_string(number) +
                                    " is longer than 80 characters");
    medium.label = Numbered(pattern.label, number, false);
    // Checked for each number, as it may grow: "ABCDEFGHIJ#" has 11 characters and still fits with
    // 9, but makes 12 with 10 and is refused there.
    if (!IsVolumeLabel(medium.label))
      return fail(pattern.label_line, std::string(kLabelRule) + ": medium " +
                                          std::to_string(number) + " gets " + Shown(medium.label));
    medium.marker = Numbered(pattern.marker, number, false);
    // An empty marker means that none was asked for. "DISKNUM#.ID" is good up to 9 and fails at
    // 10, where the part before the dot has nine characters.
    if (!medium.marker.empty() && !IsDosFileName(medium.marker))
      return fail(pattern.marker_line, "the marker file of medium " + std::to_string(number) +
                                           ", " + Shown(medium.marker) + ", is no DOS 8.3 name");
    if (i > 0) medium.reserve = 0;  // room for the installer and its script, on the first
  }
  return true;
}

bool ParseManifest(std::string_view text, const std::string& manifest_path, Manifest& manifest,
                   std::string& error) {
  // `manifest_path` need not be a file that exists: it is used for messages, for the default base
  // name and as the place that relative sources start from.
  return Parser(manifest_path, manifest, error).Run(text);
}

bool LoadManifest(const std::string& manifest_path, Manifest& manifest, std::string& error) {
  std::vector<uint8_t> bytes;
  // The size limit goes along with the read, so a huge file named by mistake is not parsed.
  if (!ReadHostFile(manifest_path, kMaxManifestSize, "a manifest", bytes, error)) return false;
  // The view points into `bytes`, which lives until the call returns; Run copies the text into its
  // stream.
  return ParseManifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       manifest_path, manifest, error);
}

}  // namespace tools
