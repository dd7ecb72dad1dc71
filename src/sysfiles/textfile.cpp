/*
 * Reads one text file at a time into memory, lets it be searched and edited, and writes it back.
 * ExamineTextFile fills the shared TextFile with lines and [section] ranges; inserting, deleting
 * and replacing keep its byte count in step, and the first two shift the ranges as well.
 * SaveTextFile makes any backup, puts a new file in place of the old one and empties the model.
 * Names and flags of the three system files live in the engine's record, confirmations and the
 * backup mode in SysFiles. Lines count from 1, so line n is lines[n - 1].
 */
#include "sysfiles/textfile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "dos/replace_file.h"
#include "engine/probe.h"
#include "engine/textfile_query.h"
#include "install/extract.h"
#include "install/filecopy.h"
#include "platform/dosfs.h"
#include "platform/run_end.h"
#include "ui/prompts.h"

namespace sysfiles {

TextFileBuffer TextFile;
SystemFileState SysFiles;

// Clears this module's own state; the names and modified flags in engine::SystemFiles are not
// touched here.
void ResetTextFiles() {
  TextFile = TextFileBuffer{};
  SysFiles = SystemFileState{};
}

// Drive c gives C:\CONFIG.SYS and C:\AUTOEXEC.BAT. WIN.INI gets no directory, so SystemFileOfPath
// finds it in a path through any directory until ExamineTextFile stores a fuller name.
void SetSystemFileNames(char boot_drive) {
  const std::string drive(1, common::UpperChar(boot_drive));
  engine::SystemFiles.ConfigSysName = drive + ":\\CONFIG.SYS";
  engine::SystemFiles.AutoexecBatName = drive + ":\\AUTOEXEC.BAT";
  engine::SystemFiles.WinIniName = "WIN.INI";
}

// ---- the system files' record -----------------------------------------------

std::string& SystemFileName(SystemFile file) {
  // The result refers into the engine's record, so that ExamineTextFile can store a corrected path
  // through it. WIN.INI leaves the switch by break, which gives every route through the function a
  // return.
  engine::SystemFileFacts& facts = engine::SystemFiles;
  switch (file) {
    case SystemFile::kConfigSys:
      return facts.ConfigSysName;
    case SystemFile::kAutoexecBat:
      return facts.AutoexecBatName;
    case SystemFile::kWinIni:
      break;
  }
  return facts.WinIniName;
}

bool& SystemFileModified(SystemFile file) {
  engine::SystemFileFacts& facts = engine::SystemFiles;
  switch (file) {
    case SystemFile::kConfigSys:
      return facts.ConfigSysModified;
    case SystemFile::kAutoexecBat:
      return facts.AutoexecBatModified;
    case SystemFile::kWinIni:
      break;
  }
  return facts.WinIniModified;
}

bool& SystemFileBackupMade(SystemFile file) {
  engine::SystemFileFacts& facts = engine::SystemFiles;
  switch (file) {
    case SystemFile::kConfigSys:
      return facts.ConfigSysBackupMade;
    case SystemFile::kAutoexecBat:
      return facts.AutoexecBatBackupMade;
    case SystemFile::kWinIni:
      break;
  }
  return facts.WinIniBackupMade;
}

std::string& SystemFileBackupName(SystemFile file) {
  engine::SystemFileFacts& facts = engine::SystemFiles;
  switch (file) {
    case SystemFile::kConfigSys:
      return facts.ConfigSysBackupName;
    case SystemFile::kAutoexecBat:
      return facts.AutoexecBatBackupName;
    case SystemFile::kWinIni:
      break;
  }
  return facts.WinIniBackupName;
}

// Unlike the accessors above, this one refers into SysFiles, so ResetTextFiles clears the
// confirmations.
bool& SystemFileConfirmed(SystemFile file) {
  switch (file) {
    case SystemFile::kConfigSys:
      return SysFiles.ConfigSysConfirmed;
    case SystemFile::kAutoexecBat:
      return SysFiles.AutoexecBatConfirmed;
    case SystemFile::kWinIni:
      break;
  }
  return SysFiles.WinIniConfirmed;
}

namespace {

bool Contains(std::string_view text, std::string_view part) {
  // An empty part would be found in any text, and a system file whose name is not yet set would
  // then match every path.
  return !part.empty() && text.find(part) != std::string_view::npos;
}

}  // namespace

std::optional<SystemFile> SystemFileOfPath(std::string_view path) {
  // The known name may stand anywhere in the path: C:\WINDOWS\WIN.INI contains WIN.INI and so
  // counts as that file. The first hit in the order below wins.
  const std::string upper = common::UpperCase(common::NormalizeBlanks(path));
  for (const SystemFile file :
       {SystemFile::kAutoexecBat, SystemFile::kConfigSys, SystemFile::kWinIni}) {
    if (Contains(upper, common::UpperCase(SystemFileName(file)))) return file;
  }
  return std::nullopt;
}

// ---- memory ------------------------------------------------------------------

namespace {

int64_t FreeForText() {
  // The model's bytes are counted by hand and taken off the largest free block, so taken_bytes
  // must follow every change to the lines.
  return install::LargestFreeBlock() - TextFile.taken_bytes;
}

int64_t LineBlockBytes(size_t length) {
  // A short line costs a whole standard block; a line too long for one costs its length plus one,
  // so 5000 characters count as 5001 if the block is smaller.
  return std::max<int64_t>(kLineBlockBytes, static_cast<int64_t>(length) + 1);
}

}  // namespace

// Leaves did_not_fit as it is: the loader sets that flag around this call and SaveTextFile reads
// it later, so ExamineTextFile has to clear it by itself.
void ForgetTextFile() {
  TextFile.lines.clear();
  TextFile.sections.clear();
  TextFile.prologue_end = 0;
  TextFile.taken_bytes = 0;
}

// ---- lines and sections ----------------------------------------------------------

std::optional<std::string> IsSectionHeader(std::string_view line) {
  // Only the first kSeenLineWidth characters count, so a closing bracket beyond them makes no
  // header. A line such as "  [fonts] ; x" gives "[fonts]": the brackets stay in the name and what
  // follows them is dropped.
  const std::string_view seen = line.substr(0, std::min(line.size(), kSeenLineWidth));
  // Bytes are compared unsigned below, since a signed char would make those above 127 negative and
  // trim them as blanks.
  size_t start = 0;
  size_t end = seen.size();
  while (start < end && static_cast<uint8_t>(seen[start]) <= 32) ++start;
  while (end > start && static_cast<uint8_t>(seen[end - 1]) <= 32) --end;
  const std::string_view trimmed = seen.substr(start, end - start);
  if (!trimmed.starts_with('[')) return std::nullopt;
  const size_t close = trimmed.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return common::CutText(trimmed.substr(0, close + 1), common::kValueWidth);
}

// Gives an index into sections, not a line number. The name is compared with its brackets; "[]" is
// never found, and of several sections with one name the last wins.
std::optional<size_t> FindSection(std::string_view name) {
  if (common::SameText(name, "[]")) return std::nullopt;
  std::optional<size_t> found;
  for (size_t i = 0; i < TextFile.sections.size(); ++i) {
    if (common::SameText(TextFile.sections[i].name, name)) found = i;
  }
  return found;
}

namespace {

// Must not return: InsertTextLine relies on it to stop before a bad position code or a full model
// reaches the insertion.
[[noreturn]] void EndWithNotice(const std::string& message) {
  ui::ShowPrompt(message, ui::kPromptAcknowledge);
  ui::QuitInstallation(false);
  platform::QuitInstallationNow();
}

// Line k has been inserted: the range that held line k - 1 (the prologue for
// line 1) grows, and every section from line k on moves down.
void SectionsAfterInsertion(int k) {
  bool grown = false;
  for (TextSection& section : TextFile.sections) {
    if (section.first_line >= k) {
      ++section.first_line;
      ++section.last_line;
    } else if (!grown && section.first_line <= k - 1 && k - 1 <= section.last_line) {
      ++section.last_line;
      grown = true;
    }
  }
  if (!grown && (k == 1 || k - 1 <= TextFile.prologue_end)) ++TextFile.prologue_end;
}

// Line k has been deleted: the range that held it shrinks, and every section
// whose header lay after it moves up.
void SectionsAfterDeletion(int k) {
  bool shrunk = false;
  for (TextSection& section : TextFile.sections) {
    if (section.first_line > k) {
      --section.first_line;
      --section.last_line;
    } else if (!shrunk && section.first_line <= k && k <= section.last_line) {
      --section.last_line;
      shrunk = true;
    }
  }
  if (!shrunk && k <= TextFile.prologue_end) --TextFile.prologue_end;
}

}  // namespace

void InsertTextLine(std::string_view text, char code, int n) {
  int position = 0;
  switch (code) {
    case 'B':
      position = 1;
      break;
    case 'E':
      position = TextFile.LineCount() + 1;
      break;
    case 'L':
      // Out of range numbers are pulled in, not refused: in a file of 10 lines, 0 becomes 1 and 50
      // becomes 11, which appends.
      position = std::clamp(n, 1, TextFile.LineCount() + 1);
      break;
    default:
      EndWithNotice("Invalid position code for file line \"" + std::string(1, code) + "\"");
  }
  // The file may hold more lines than an insertion may make: the limit
  // applies to the lines added, not to the file as read.
  if (TextFile.LineCount() >= kMaxTextLines) EndWithNotice("Too many lines in text file.");
  TextFile.lines.insert(TextFile.lines.begin() + (position - 1), std::string(text));
  TextFile.taken_bytes += LineBlockBytes(text.size());
  // The ranges are adjusted last, with the position the new line has now taken.
  SectionsAfterInsertion(position);
}

// A number past the end is a fatal error, while one below 1 is ignored, so the 0 of a search that
// found nothing deletes nothing.
void DeleteTextLine(int n) {
  if (n > TextFile.LineCount()) platform::ReportFatalError("deletion of non-existent line");
  if (n < 1) return;
  // The cost is taken off before the erase, while the line's length can still be read.
  TextFile.taken_bytes -= LineBlockBytes(TextFile.lines[static_cast<size_t>(n - 1)].size());
  TextFile.lines.erase(TextFile.lines.begin() + (n - 1));
  SectionsAfterDeletion(n);
}

// The caller must pass a number from 1 to the line count. The line count does not change, so the
// section ranges stay as they are.
void ReplaceTextLine(int n, std::string text) {
  std::string& line = TextFile.lines[static_cast<size_t>(n - 1)];
  // Both lengths are needed for the difference, so this comes before the assignment overwrites the
  // old text.
  TextFile.taken_bytes += LineBlockBytes(text.size()) - LineBlockBytes(line.size());
  line = std::move(text);
}

// ---- searches -------------------------------------------------------------------

SearchKey ParseSearchKey(std::string_view key) {
  // Takes up to three words: "(DEVICE,HIMEM,SYS)" gives a DEVICE, b HIMEM and c SYS, while plain
  // "DEVICE" fills a and leaves the others empty. Each word is cut to kValueWidth.
  SearchKey result;
  std::string_view rest = key;
  if (rest.starts_with('(')) rest.remove_prefix(1);
  const size_t first = rest.find(',');
  if (first == std::string_view::npos) {
    result.a = common::CutText(rest, common::kValueWidth);
    return result;
  }
  result.a = common::CutText(rest.substr(0, first), common::kValueWidth);
  rest.remove_prefix(first + 1);
  const size_t second = rest.find(',');
  if (second == std::string_view::npos) {
    result.b = common::CutText(rest, common::kValueWidth);
    return result;
  }
  result.b = common::CutText(rest.substr(0, second), common::kValueWidth);
  rest.remove_prefix(second + 1);
  result.c = common::CutText(rest.substr(0, rest.find(')')), common::kValueWidth);
  return result;
}

namespace {

std::string_view Seen(std::string_view line) {
  return line.substr(0, std::min(line.size(), kSeenLineWidth));
}

}  // namespace

// All the words that are not blank must occur in the visible part of the line, in any order and
// any case. Unless include_disabled is set, the line must also begin with the first: for the key
// DEVICE, "REM DEVICE=X" matches only with that flag. An empty key matches every line.
bool LineMatches(std::string_view line, const SearchKey& key, bool include_disabled) {
  const std::string normal = common::UpperCase(common::NormalizeBlanks(Seen(line)));
  for (const std::string* word : {&key.a, &key.b, &key.c}) {
    if (common::IsBlank(*word)) continue;
    if (normal.find(common::UpperCase(*word)) == std::string::npos) return false;
  }
  return include_disabled || key.a.empty() || normal.starts_with(common::UpperCase(key.a));
}

int32_t TextLineCount() {
  return TextFile.LineCount();
}

// A number out of range gives an empty text, the same as an empty line does.
std::string LineText(int32_t n) {
  if (n < 1 || n > TextFile.LineCount()) return {};
  return std::string(Seen(TextFile.lines[static_cast<size_t>(n - 1)]));
}

// Searches from the end, so the last of several matching lines is found; 0 means none, as lines
// count from 1.
int32_t LastLineNumberWith(std::string_view key, bool include_disabled) {
  const SearchKey search = ParseSearchKey(key);
  for (int n = TextFile.LineCount(); n >= 1; --n) {
    if (LineMatches(TextFile.lines[static_cast<size_t>(n - 1)], search, include_disabled)) return n;
  }
  return 0;
}

std::string LastLineWith(std::string_view key, bool include_disabled) {
  const int32_t n = LastLineNumberWith(key, include_disabled);
  if (n == 0) return {};
  // The search looks at the visible width, but the result is cut from the full line to
  // kValueWidth.
  return common::CutText(TextFile.lines[static_cast<size_t>(n - 1)], common::kValueWidth);
}

int32_t LastPathLineNumber() {
  for (int n = TextFile.LineCount(); n >= 1; --n) {
    if (SplitPathLine(Seen(TextFile.lines[static_cast<size_t>(n - 1)]))) return n;
  }
  return 0;
}

namespace {

std::string TrimControls(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && static_cast<uint8_t>(text[start]) <= 32) ++start;
  while (end > start && static_cast<uint8_t>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(start, end - start));
}

}  // namespace

// Goes through the whole file without regard to sections, and a later setting of the same name
// overwrites an earlier one. The first equals sign divides the line, so "a=b=c" gives "b=c" for a.
std::string SettingFor(std::string_view name) {
  std::string value;
  for (const std::string& line : TextFile.lines) {
    const std::string_view seen = Seen(line);
    const size_t equals = seen.find('=');
    if (equals == std::string_view::npos) continue;
    if (common::SameText(TrimControls(seen.substr(0, equals)), name))
      value = TrimControls(seen.substr(equals + 1));
  }
  return value;
}

// ---- PATH, FILES= and BUFFERS= --------------------------------------------------------

std::optional<PathLine> SplitPathLine(std::string_view line) {
  // Splits "SET PATH=C:\DOS" into the head "SET PATH=" and the value "C:\DOS", both taken from the
  // blank-normalized line. A line that begins in none of the listed ways, a REM line for one, is
  // no PATH line.
  const std::string normal = common::NormalizeBlanks(line);
  const std::string upper = common::UpperCase(normal);
  static constexpr std::string_view kStarts[] = {
      "PATH ", "PATH=", "@PATH ", "SET PATH =", "@SET PATH =", "SET PATH=", "@SET PATH=",
  };
  if (std::none_of(std::begin(kStarts), std::end(kStarts),
                   [&](std::string_view start) { return upper.starts_with(start); }))
    return std::nullopt;
  // The position is found in the upper-case text and used in the normal one, which holds as long
  // as upper-casing keeps the length. The listed starts ensure that the first PATH is the
  // command's own.
  size_t value = upper.find("PATH") + 4;
  while (value < normal.size() && (normal[value] == ' ' || normal[value] == '=')) ++value;
  return PathLine{normal.substr(0, value), normal.substr(value)};
}

std::optional<std::string> AddPathComponent(std::string_view value, std::string_view component,
                                            bool at_end) {
  std::string path(value);
  std::string part(component);
  // Both sides end in a semicolon before the comparison, so that C:\DOS is not taken as present
  // because of C:\DOS\UTIL. An empty component becomes a lone semicolon, is found at once and adds
  // nothing.
  if (!path.ends_with(';')) path += ';';
  if (!part.ends_with(';')) part += ';';
  if (common::UpperCase(path).find(common::UpperCase(part)) != std::string::npos)
    return std::nullopt;
  // With the value C:\DOS, adding C:\APP at the end gives C:\DOS;C:\APP; and in front
  // C:\APP;C:\DOS; instead.
  std::string joined = at_end ? path + part : part + path;
  for (size_t at = joined.find(";;"); at != std::string::npos; at = joined.find(";;"))
    joined.erase(at, 1);
  return joined;
}

bool IsFilesLine(std::string_view line) {
  // With the blanks removed, "FILES = 30" counts, while "REM FILES=30" becomes REMFILES=30 and
  // does not.
  return common::UpperCase(common::RemoveBlanks(line)).starts_with("FILES=");
}

bool IsBuffersLine(std::string_view line) {
  return common::UpperCase(common::RemoveBlanks(line)).starts_with("BUFFERS=");
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Returns whether the line has a number after its equals sign; changed tells whether it was
// raised. For a wanted 50, FILES=20 becomes FILES=50, FILES=60 stays, and BUFFERS=20,8 becomes
// BUFFERS=50,8 because just the first run of digits is replaced.
bool RaiseSettingValue(std::string& line, int32_t wanted, bool& changed) {
  changed = false;
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  size_t start = equals + 1;
  while (start < line.size() && !IsDigit(line[start])) ++start;
  if (start == line.size()) return false;
  size_t end = start;
  // The cap in the loop stops a long row of digits from overflowing, yet stays above any 32-bit
  // wanted value, so the comparison still comes out right.
  int64_t value = 0;
  // The whole number counts: FILES=300 stays when 50 are wanted.
  while (end < line.size() && IsDigit(line[end])) {
    value = std::min<int64_t>(value * 10 + (line[end] - '0'), INT64_C(1) << 40);
    ++end;
  }
  if (value >= wanted) return true;
  line.replace(start, end - start, std::to_string(wanted));
  changed = true;
  return true;
}

// ---- names ---------------------------------------------------------------------

std::string FileNamePart(std::string_view path) {
  // The colon counts as a separator too, so C:A.TXT gives A.TXT.
  const size_t slash = path.find_last_of("\\:");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

std::string DirectoryPart(std::string_view path) {
  // The separator stays on the directory, so this and FileNamePart together make up the whole
  // path.
  const size_t slash = path.find_last_of("\\:");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The names beside `base` that have an extension ("CONFIG.*"), upper case,
// found in one directory search; none when the search failed.
std::optional<std::set<std::string>> NamesWithBase(const std::string& base) {
  std::set<std::string> names;
  dos::SearchRecord record;
  // Hidden files, system files and directories occupy a name as well, so the search has to report
  // them.
  constexpr uint8_t kEverything =
      platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory;
  bool ok = dos::DosFindFirst(base + ".*", kEverything, record);
  // A false ok means that the search itself failed, while a DOS error in the record is the normal
  // end of the names. The result is empty only in the first case.
  while (ok && record.dos_error == 0) {
    names.insert(common::UpperCase(record.name));
    ok = dos::DosFindNext(record);
  }
  if (!ok) return std::nullopt;
  return names;
}

}  // namespace

std::optional<std::string> BackupFileName(std::string_view path) {
  // For C:\AUTOEXEC.BAT the .BAK mode gives C:\AUTOEXEC.BAK, without asking whether that exists.
  // Otherwise the first free name of C:\AUTOEXEC.01, .02 and so on to .999 is taken, and no result
  // means that all are in use.
  const std::string name = FileNamePart(path);
  const std::string stem = name.substr(0, name.find('.'));
  const std::string base = common::CollapseBackslashes(DirectoryPart(path) + "\\" + stem);
  const std::string own = common::UpperCase(common::CollapseBackslashes(path));
  if (SysFiles.Backup == BackupMode::kBak) {
    const std::string bak = base + ".BAK";
    // A file named .BAK itself is backed up under the sequential names, never
    // onto itself.
    if (common::UpperCase(bak) != own) return bak;
  }
  // One search finds the names taken; should it fail, each name is tried.
  const std::optional<std::set<std::string>> taken = NamesWithBase(base);
  for (int number = 1; number <= 999; ++number) {
    char extension[8];
    std::snprintf(extension, sizeof extension, "%02d", number);
    const std::string candidate = base + "." + extension;
    // The set holds upper-case names without a directory, so the stem is compared in that form and
    // not as the full candidate.
    const bool is_taken = taken ? taken->contains(common::UpperCase(stem) + "." + extension)
                                : dos::FileExists(candidate) || dos::DirectoryExists(candidate);
    if (!is_taken) return candidate;
  }
  return std::nullopt;
}

// ---- reading --------------------------------------------------------------------

namespace {

constexpr uint32_t kReadChunk = 4096;
constexpr char kCtrlZ = '\x1A';

// Splits the bytes of a DOS text file into lines as DOS reads them: a line
// ends at CR LF, a lone CR or a lone LF; Ctrl-Z ends the file.
class LineSplitter {
 public:
  // Adds bytes; false once Ctrl-Z was seen (the rest is not text).
  template <typename OnLine>
  bool Add(std::string_view bytes, OnLine on_line) {
    for (const char c : bytes) {
      // after_cr_ outlives the call, so a CR at the end of one chunk and the LF at the start of
      // the next still end one line, not two.
      if (after_cr_) {
        after_cr_ = false;
        if (c == '\n') continue;
      }
      // Text in front of the Ctrl-Z stays in line_, and Finish delivers it as the last line.
      if (c == kCtrlZ) return false;
      if (c == '\r' || c == '\n') {
        after_cr_ = c == '\r';
        if (!on_line(std::move(line_))) return false;
        // The line was moved out, so it is cleared to put it back in a known state.
        line_.clear();
        pending_ = false;
        continue;
      }
      line_.push_back(c);
      pending_ = true;
    }
    return true;
  }
  // Delivers a last line that has no line end. After a final CR LF nothing is pending, so no extra
  // empty line appears.
  template <typename OnLine>
  void Finish(OnLine on_line) {
    if (pending_) on_line(std::move(line_));
    line_.clear();
    pending_ = false;
  }
  size_t PendingLength() const { return line_.size(); }

 private:
  std::string line_;
  bool pending_ = false;
  bool after_cr_ = false;
};

// Adds a read line to the model, with the section it may open; false when
// memory runs short (the model is then forgotten).
bool AddLoadedLine(std::string line) {
  const int64_t cost = LineBlockBytes(line.size());
  if (FreeForText() < kTextMemoryReserve || FreeForText() - cost < 0) {
    ForgetTextFile();
    TextFile.did_not_fit = true;
    return false;
  }
  TextFile.taken_bytes += cost;
  const int number = TextFile.LineCount() + 1;
  if (const std::optional<std::string> name = IsSectionHeader(line)) {
    if (TextFile.sections.empty()) {
      TextFile.prologue_end = number - 1;
    } else {
      TextFile.sections.back().last_line = number - 1;
    }
    TextSection section;
    section.number = static_cast<int>(TextFile.sections.size()) + 1;
    section.name = *name;
    section.first_line = number;
    TextFile.sections.push_back(section);
    TextFile.taken_bytes += kSectionRecordBytes;
  }
  TextFile.lines.push_back(std::move(line));
  return true;
}

void ReadTextLines(const std::string& path) {
  dos::DosFile file;
  file.name = path;
  file.open_mode = platform::OpenMode::kRead;
  if (!dos::DosFileOp(file, dos::kOpenRecord1)) platform::ReportFatalError("opening " + path);
  LineSplitter splitter;
  std::vector<char> chunk(kReadChunk);
  bool reading = true;
  while (reading) {
    uint32_t got = 0;
    if (!dos::DosBlockRead(file, chunk.data(), kReadChunk, got)) {
      // The file is closed and the half-read model emptied first, because ReportFatalError ends
      // the run.
      dos::DosFileOp(file, dos::kClose);
      ForgetTextFile();
      platform::ReportFatalError("reading " + path);
    }
    if (got == 0) break;
    reading = splitter.Add(std::string_view(chunk.data(), got), AddLoadedLine);
    // A line that cannot fit is not read to its end.
    if (reading && static_cast<int64_t>(splitter.PendingLength()) > FreeForText()) {
      ForgetTextFile();
      TextFile.did_not_fit = true;
      reading = false;
    }
  }
  // After a refusal the splitter may still count its line as pending, and finishing would add it
  // to the emptied model.
  if (!TextFile.did_not_fit) splitter.Finish(AddLoadedLine);
  // No later header closes the last section, so it runs to the last line read.
  if (!TextFile.sections.empty() && !TextFile.did_not_fit)
    TextFile.sections.back().last_line = TextFile.LineCount();
  if (!dos::DosFileOp(file, dos::kClose)) platform::ReportFatalError("closing " + path);
}

// The box that asks the user to confirm or correct a system file's path.
std::string ConfirmPath(const std::string& entry_path) {
  // On an absent drive the box starts over with the path first given, not with the rejected
  // answer; declining to try again returns that path unchanged.
  const std::string entry = common::UpperCase(entry_path);
  for (;;) {
    ui::ClearBoxText();
    auto& text = ui::Prompts.BoxText;
    text[1] = " We need to examine the following file. ";
    text[3] = "    " + FileNamePart(entry);
    text[5] = " In the unlikely event that the path shown below is not ";
    text[6] = " correct or the file uses an alias, please change it.  If ";
    text[7] = " the file does not exist, simply leave the box as it ";
    text[8] = " was on entry and press the <Enter> key. ";
    ui::BoxSpec spec;
    spec.mode = ui::BoxMode::kDirectory;
    spec.field_width = 53;
    spec.answer = entry;
    ui::Window window = 0;
    std::string path = ui::ShowBox(window, spec).answer;
    const char letter = path.empty() ? ' ' : common::UpperChar(path[0]);
    if (engine::DriveIsAbsent(letter)) {
      if (ui::ShowPrompt("Drive " + std::string(1, letter) + " is not present. Try again?",
                         ui::kPromptYesNo) == 'Y')
        continue;
      return entry_path;
    }
    if (engine::DriveIsRemovable(letter))
      ui::ShowPrompt("Please insert the " + path + " media.", ui::kPromptAcknowledge);
    return path;
  }
}

}  // namespace

std::string ExamineTextFile(std::string path) {
  // The model is emptied on every call, so unsaved edits to the previous file are lost. A system
  // file is confirmed at most once until the state is reset, and never when its path holds .EXM.
  const std::optional<SystemFile> system = SystemFileOfPath(path);
  ForgetTextFile();
  TextFile.did_not_fit = false;
  if (system && SysFiles.PathConfirmationOn && !SystemFileConfirmed(*system) &&
      common::UpperCase(path).find(".EXM") == std::string::npos) {
    path = ConfirmPath(path);
  }
  if (system) {
    // Storing the path used lets later calls recognize the file under its corrected name. Callers
    // must go on with the returned path, as it may differ from the one passed in.
    SystemFileName(*system) = path;
    SystemFileConfirmed(*system) = true;
  }
  // A missing file is no error: the model stays empty, and a later save can create the file.
  if (!dos::FileExists(path)) return path;
  // The file is opened for reading only, so a read-only file keeps its
  // attribute throughout.
  ReadTextLines(path);
  return path;
}

// ---- saving --------------------------------------------------------------------

namespace {

constexpr std::string_view kTemporaryPrefix = "~VTD";

// A new file beside `target` (dos/replace_file.h) that takes the target's
// name only once it is complete; until then it is removed whenever the work
// ends, the run ending included.
class NewFileBeside {
 public:
  NewFileBeside(const std::string& target, const std::string& failure)
      : target_(target), failure_(failure) {
    dos::BeginReplacement(replacement_, target, kTemporaryPrefix, SysFiles.TemporaryCounter,
                          failure_);
    if (dos::FileExists(target)) dos::FreeTargetRoom(replacement_, target);
  }

  void Write(std::string_view bytes) {
    uint32_t written = 0;
    const auto count = static_cast<uint32_t>(bytes.size());
    if (count == 0) return;
    // A full disk can show as fewer bytes written without an error, so the count is compared too.
    if (!dos::DosBlockWrite(replacement_.file, bytes.data(), count, written) || written != count)
      Fail();
  }

  // The complete file takes the target's name; the file there goes only now.
  void PutInPlace(const std::string& closing_failure) {
    dos::CommitReplacement(replacement_, target_, platform::ReadOnlyTarget::kReplace, failure_,
                           closing_failure);
  }

 private:
  [[noreturn]] void Fail() {
    // The unfinished file is removed before the error is reported, as the report does not come
    // back.
    dos::AbandonReplacement(replacement_);
    platform::ReportFatalError(failure_);
  }

  dos::Replacement replacement_;
  std::string target_;
  std::string failure_;
};

uint8_t AttributesOf(const std::string& path) {
  uint8_t attributes = 0;
  // Unreadable attributes count as none, which leaves the saved file with the archive attribute
  // alone.
  if (!platform::WithOutcome(platform::DosGetAttributes, path, attributes).value) attributes = 0;
  return attributes;
}

// Gives a file that was put in place the attributes it is to keep; a new
// file has the archive attribute alone.
void KeepAttributes(const std::string& path, uint8_t attributes) {
  // The new file has lost the old one's attributes, so read-only, hidden and system are set again;
  // with archive alone there is nothing to do.
  attributes = static_cast<uint8_t>(attributes & (platform::kAttrReadOnly | platform::kAttrHidden |
                                                  platform::kAttrSystem | platform::kAttrArchive));
  if (attributes == platform::kAttrArchive) return;
  platform::OutcomeOf(platform::DosSetAttributes, path, attributes);
}

// The directory of a path as a copy takes it: "C:\" for the root, else
// without its final backslash.
std::string CopyDirectory(std::string_view path) {
  std::string directory = DirectoryPart(path);
  if (directory.size() > 3 && directory.ends_with('\\')) directory.pop_back();
  return directory;
}

// What a directory search tells of a file: its size and stamp; none when
// it is not there.
std::optional<platform::SearchRecord> Found(const std::string& path) {
  platform::SearchRecord found;
  const bool searched = dos::DosFindFirst(path, install::kCopySearchMask, found);
  if (!searched || found.dos_error != 0) return std::nullopt;
  return found;
}

// The backup copy, made by the plain file copy in its quiet form: the file's
// bytes with its date, time and attributes, put in place complete. The user
// may keep a read-only file of the backup's name from being replaced; then
// there is no backup, and the file must not change.
void CopyForBackup(const std::string& path, const std::string& backup) {
  const std::string directory = CopyDirectory(path);
  install::CopyMatchingFiles(FileNamePart(path), directory, CopyDirectory(backup),
                             FileNamePart(backup), true, false);
  // The copy is judged by what is on disk afterwards: size, date and time must equal the
  // original's. The contents are not compared.
  const std::optional<platform::SearchRecord> original = Found(path);
  const std::optional<platform::SearchRecord> copy = Found(backup);
  if (!original || !copy || copy->size != original->size || copy->date != original->date ||
      copy->time != original->time)
    platform::ReportFatalError("no backup copy of " + path);
}

// Every line gets CR LF, the last one too, so a file read with lone LF ends is saved with CR LF,
// and text after a Ctrl-Z is not kept.
std::string ModelText() {
  std::string text;
  for (const std::string& line : TextFile.lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

void SaveTextFile(const std::string& path, bool modified, bool& backup_made, bool backup_option,
                  std::string& backup_name) {
  // A file that did not fit was never read whole: saving would lose it.
  if (TextFile.did_not_fit) modified = false;
  // backup_made belongs to the caller and is set once the copy has been checked. Later saves then
  // skip this step, and the backup keeps the file as it was before the first change.
  if (modified && !backup_made && dos::FileExists(path) && backup_option) {
    const std::optional<std::string> backup = BackupFileName(path);
    if (!backup) platform::ReportFatalError("no backup name is free for " + path);
    backup_name = FileNamePart(*backup);
    CopyForBackup(path, *backup);
    backup_made = true;
  }
  if (modified) {
    const bool existed = dos::FileExists(path);
    // Read before the replacement, since afterwards the path names the new file. A file that did
    // not exist ends up with archive alone.
    const uint8_t attributes = existed ? AttributesOf(path) : 0;
    const std::string failure = "creating/recreating " + path;
    NewFileBeside file(path, failure);
    file.Write(ModelText());
    file.PutInPlace("closing " + path);
    KeepAttributes(path, static_cast<uint8_t>(attributes | platform::kAttrArchive));
  }
  // Runs for an unmodified file too, so the file must be examined again before further searches or
  // edits.
  ForgetTextFile();
}

// The functions capture nothing and read this module's TextFile when called, so one connection
// serves whichever file is loaded. engine::TextFile is a separate object that holds the query
// hooks.
void ConnectTextFileQueries() {
  engine::TextFile.line_count = [] { return TextLineCount(); };
  engine::TextFile.line_text = [](int32_t n) { return LineText(n); };
  engine::TextFile.last_line_with = [](std::string_view key, bool include_disabled) {
    return LastLineWith(key, include_disabled);
  };
  engine::TextFile.last_line_number_with = [](std::string_view key, bool include_disabled) {
    return LastLineNumberWith(key, include_disabled);
  };
  engine::TextFile.last_path_line_number = [] { return LastPathLineNumber(); };
  engine::TextFile.setting_for = [](std::string_view name) { return SettingFor(name); };
  engine::Hooks.set_system_file_names = [](char boot_drive) { SetSystemFileNames(boot_drive); };
}

}  // namespace sysfiles
