/*
 * Runs the script's blocks that edit system and other text files, together with the questions and
 * warnings around them. A block is prepared first (options, handling question, boot drive), then
 * its file is read into the shared TextFile, its inner lines are run one by one against that text,
 * and the result is saved with a backup where one is due. Inner lines change only TextFile and
 * mark the block as modified; nothing is written before the end line. The user's answers stay in
 * Modifying, SysFiles and engine::Variables, so that later blocks follow them without asking
 * again.
 */
#include "sysfiles/modify.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/textfile_query.h"
#include "engine/variables.h"
#include "install/media.h"
#include "platform/clock.h"
#include "platform/run_end.h"
#include "platform/windows.h"
#include "sysfiles/textfile.h"
#include "ui/menu.h"
#include "ui/prompts.h"

namespace sysfiles {

ModifyState Modifying;

void ResetModify() {
  Modifying = ModifyState{};
}

namespace {

// ---- words -------------------------------------------------------------------------

/// The words of a line, 1-based, with word 1 upper-cased.
struct LineWords {
  // Slot 0 is a filler that makes word n sit at index n; this is why Count subtracts one and a new
  // list has a count of 0.
  std::vector<std::string> words{std::string()};
  bool include_disabled = false;

  // A word past the end reads as empty, so handlers can test optional words without checking the
  // count. The empty string is static because a reference to it is returned.
  const std::string& Word(size_t n) const {
    static const std::string kNone;
    return n < words.size() ? words[n] : kNone;
  }
  size_t Count() const { return words.size() - 1; }
  /// Removes every word equal to `option` (case ignored); true when one was there.
  bool Take(std::string_view option, size_t from) {
    bool found = false;
    // Goes from the last word down, so an erase shifts only words already looked at. `from`
    // protects the words before it: with 3, a file name in word 2 is never taken for an option.
    for (size_t n = words.size(); n-- > from;) {
      if (common::SameText(words[n], option)) {
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(n));
        found = true;
      }
    }
    return found;
  }
  /// Words from..Count joined by single blanks.
  std::string JoinedFrom(size_t from) const {
    std::string text;
    for (size_t n = from; n <= Count(); ++n) {
      if (n > from) text += ' ';
      text += words[n];
    }
    return text;
  }
};

// The words are copied because options are taken out of the list later, while the instruction
// itself is const.
LineWords WordsOf(const common::Instruction& instruction) {
  LineWords line;
  for (int n = 1; n <= instruction.word_count; ++n) line.words.push_back(instruction.Word(n));
  return line;
}

/// The next inner line of a block: variables substituted, blank lines
/// skipped, INCLUDEDISABLED taken off, word 1 upper-cased.
LineWords NextInnerLine() {
  for (;;) {
    engine::AdvanceLine();
    const std::string text =
        engine::FetchLine(engine::Script.CurrentLine, engine::SubstitutionMode::Strict);
    if (common::IsBlank(text)) continue;
    engine::SplitWords(text);
    LineWords line;
    for (int n = 1; n <= engine::Execution.WordCount; ++n) line.words.push_back(engine::Word(n));
    // Taken out wherever it stands in the line, so the word positions the handlers rely on are the
    // same with or without it. A line holding nothing else is then skipped like a blank one.
    line.include_disabled = line.Take("INCLUDEDISABLED", 1);
    if (line.Count() == 0) continue;
    line.words[1] = common::UpperCase(line.words[1]);
    return line;
  }
}

// ---- the block --------------------------------------------------------------------

enum class BlockKind : uint8_t { kConfigSys, kAutoexecBat, kTextFile };

struct Block {
  BlockKind kind = BlockKind::kTextFile;
  std::string path;
  bool quietly = false;
  // Set only for files that are not system files; PrepareSystemBlock takes NOBACKUP off the line
  // and drops it.
  bool no_backup = false;
  std::optional<size_t> section;  // the current section
  // Set by the inner line handlers at each real change. It is handed to SaveTextFile, and it also
  // feeds the record of changed system files.
  bool modified = false;
  // Stays 0 when the block runs quietly, which tells CloseUpdatingBox that there is nothing to
  // close.
  ui::Window updating_box = 0;
};

/// Lines from `first` to `last` of the file; empty when last < first.
struct Range {
  int first = 1;
  int last = 0;
  bool Empty() const { return last < first; }
};

const TextSection& CurrentSection(const Block& block) {
  return TextFile.sections[*block.section];
}

// The lines an instruction addresses: the current section's body, or the
// prologue when the file has sections, or the whole file.
Range CurrentRange(const Block& block) {
  if (block.section) {
    const TextSection& section = CurrentSection(block);
    return {section.first_line + 1, section.last_line};
  }
  if (!TextFile.sections.empty()) return {1, TextFile.prologue_end};
  return {1, TextFile.LineCount()};
}

// The lines AddOrChangeLineWith searches: a section from its header on.
Range SearchRange(const Block& block) {
  if (block.section) {
    const TextSection& section = CurrentSection(block);
    return {section.first_line, section.last_line};
  }
  return CurrentRange(block);
}

bool Contains(std::string_view text, std::string_view part) {
  // An empty `part` would be found in every text, so it is refused; otherwise SavedAsSystemFile
  // would match any path against a system file that has no name yet.
  return !part.empty() && text.find(part) != std::string_view::npos;
}

bool IsKeyword(std::string_view word, std::string_view keyword) {
  return common::SameText(word, keyword);
}

// ---- inner lines ----------------------------------------------------------------

// Where a new line goes for a location word: BEGINNING is the first line of
// `range`, END the place after its last, and a number what `numbered` makes
// of it; a number it refuses, or any other word, ends the run with `error`.
template <typename Numbered>
int InsertionPosition(const Range& range, std::string_view location, Numbered numbered,
                      std::string_view error) {
  if (IsKeyword(location, "BEGINNING")) return range.first;
  if (IsKeyword(location, "END")) return range.last + 1;
  if (const std::optional<int32_t> n = common::ReadNumber(location)) {
    if (const std::optional<int> position = numbered(*n)) return *position;
  }
  platform::ReportFatalError(error);
}

void InsertAtLine(Block& block, const LineWords& line) {
  const Range range = CurrentRange(block);
  // A number counts from the section's header, and is held to the file.
  const int position = InsertionPosition(
      range, line.Word(2),
      [&](int32_t n) -> std::optional<int> {
        const int64_t at = block.section ? int64_t{CurrentSection(block).first_line} + n : n;
        return static_cast<int>(std::clamp<int64_t>(at, -1, TextFile.LineCount() + 1));
      },
      "invalid insertion line number");
  const int lowest = block.section ? CurrentSection(block).first_line : 1;
  if (position < lowest || position > range.last + 1)
    platform::ReportFatalError("invalid insertion line number");
  InsertTextLine(line.JoinedFrom(3), 'L', position);
  block.modified = true;
}

void DeleteLine(Block& block, const LineWords& line) {
  const std::string& location = line.Word(2);
  int target = 0;
  // BEGINNING and END name a line of the range; an empty range has none,
  // and nothing is deleted (never the section's header).
  if (IsKeyword(location, "BEGINNING")) {
    const Range range = CurrentRange(block);
    if (range.Empty()) return;
    target = range.first;
  } else if (IsKeyword(location, "END")) {
    // Without a current section END means the last line of the whole file, even if the file has
    // sections, while BEGINNING works on CurrentRange.
    if (block.section) {
      const TextSection& section = CurrentSection(block);
      if (section.last_line <= section.first_line) return;
      target = section.last_line;
    } else {
      if (TextFile.LineCount() == 0) return;
      target = TextFile.LineCount();
    }
  } else if (const std::optional<int32_t> n = common::ReadNumber(location)) {
    if (!block.section && *n == 0) return;
    const int64_t at = block.section ? int64_t{CurrentSection(block).first_line} + *n : *n;
    if (at < 1 || at > TextFile.LineCount())
      platform::ReportFatalError("invalid deletion line number");
    target = static_cast<int>(at);
  } else {
    platform::ReportFatalError("invalid deletion line number");
  }
  if (target < 1 || target > TextFile.LineCount())
    platform::ReportFatalError("invalid deletion line number");
  DeleteTextLine(target);
  block.modified = true;
}

// Replaces the last line that matches the search key, or inserts the new line when none does. Only
// one line is ever changed. For the boot files the word AT is not checked, but word 6 must still
// hold a valid location.
void AddOrChangeLineWith(Block& block, const LineWords& line) {
  if (block.kind == BlockKind::kTextFile) {
    if (!IsKeyword(line.Word(3), "AS") || !IsKeyword(line.Word(5), "AT"))
      platform::ReportFatalError("unrecognized ModifyTextFile line");
  } else if (!IsKeyword(line.Word(3), "AS")) {
    platform::ReportFatalError("invalid AddOrChangeLineWith syntax");
  }
  const std::string& new_line = line.Word(4);
  // A number is a line of the file.
  const int position = InsertionPosition(
      CurrentRange(block), line.Word(6),
      [](int32_t n) -> std::optional<int> {
        if (n < 1 || n > TextFile.LineCount()) return std::nullopt;
        return n;
      },
      "invalid line location in AddOrChangeLineWith");
  const SearchKey key = ParseSearchKey(line.Word(2));
  const Range search = SearchRange(block);
  // Runs from the bottom up, so the last match wins. The bounds are held to the lines that exist,
  // because n - 1 is used as an index.
  for (int n = std::min(search.last, TextFile.LineCount()); n >= std::max(search.first, 1); --n) {
    const std::string& text = TextFile.lines[static_cast<size_t>(n - 1)];
    if (!LineMatches(text, key, line.include_disabled)) continue;
    // A line that already reads as wanted, ignoring case, leaves the block unmodified and ends the
    // search; earlier matches are not looked at.
    if (common::SameText(text, new_line)) return;
    ReplaceTextLine(n, new_line);
    block.modified = true;
    return;
  }
  InsertTextLine(new_line, 'L', position);
  block.modified = true;
}

void InSection(Block& block, const LineWords& line) {
  if (line.Count() < 2 || common::IsBlank(line.Word(2)))
    platform::ReportFatalError("missing section name");
  // A name with blanks ("[Windows Help]") may be written without quotes.
  block.section = FindSection(line.JoinedFrom(2));
}

// SetFilesToAtLeast and SetBuffersToAtLeast.
void SetSettingToAtLeast(Block& block, const LineWords& line, bool (*is_setting)(std::string_view),
                         std::string_view setting) {
  const std::string& wanted_text = line.Word(2);
  if (common::IsBlank(wanted_text)) return;
  const std::optional<int32_t> wanted = common::ReadNumber(wanted_text);
  if (!wanted) platform::ReportFatalError("improper value in ModifyConfigSys command");
  bool found = false;
  for (int n = 1; n <= TextFile.LineCount(); ++n) {
    // A copy is worked on, so the stored line changes only through ReplaceTextLine, and only if
    // the value was really raised.
    std::string text = TextFile.lines[static_cast<size_t>(n - 1)];
    if (!is_setting(text)) continue;
    found = true;
    bool changed = false;
    if (!RaiseSettingValue(text, *wanted, changed))
      platform::ReportFatalError("unable to modify " + std::string(setting));
    if (changed) {
      ReplaceTextLine(n, std::move(text));
      block.modified = true;
    }
  }
  if (!found) {
    InsertTextLine(std::string(setting) + "=" + wanted_text, 'E', 0);
    block.modified = true;
  }
}

// Works on the last PATH line of the file. Without one a new PATH= line is added; a line that
// can't be split, or a path that gets no new value from AddPathComponent, stays as it is and the
// block is not marked as modified.
void AddPathComponentLine(Block& block, const LineWords& line) {
  if (!IsKeyword(line.Word(3), "AT"))
    platform::ReportFatalError("missing \"AT\" in AUTOEXEC AddPathComponent");
  const bool at_end = IsKeyword(line.Word(4), "END");
  if (!at_end && !IsKeyword(line.Word(4), "BEGINNING"))
    platform::ReportFatalError("missing beginning/end in AddPathComponent");
  const std::string& component = line.Word(2);
  const int32_t n = LastPathLineNumber();
  if (n == 0) {
    InsertTextLine("PATH=" + component, 'B', 0);
    block.modified = true;
    return;
  }
  const std::optional<PathLine> path = SplitPathLine(TextFile.lines[static_cast<size_t>(n - 1)]);
  if (!path) return;
  if (const std::optional<std::string> value = AddPathComponent(path->value, component, at_end)) {
    // The part before the value is put back as it was found; only the value of the line is new.
    ReplaceTextLine(n, path->prefix + *value);
    block.modified = true;
  }
}

/// Runs one inner line; true at the block's end line.
bool RunInnerLine(Block& block, const LineWords& line) {
  const std::string& word = line.Word(1);
  if (word == "INSERTATLINE") {
    InsertAtLine(block, line);
  } else if (word == "DELETELINE") {
    DeleteLine(block, line);
  } else if (word == "ADDORCHANGELINEWITH") {
    AddOrChangeLineWith(block, line);
  } else {
    switch (block.kind) {
      case BlockKind::kConfigSys:
        if (word == "ENDMODIFYCONFIGSYS") return true;
        if (word == "SETFILESTOATLEAST") {
          SetSettingToAtLeast(block, line, &IsFilesLine, "FILES");
        } else if (word == "SETBUFFERSTOATLEAST") {
          SetSettingToAtLeast(block, line, &IsBuffersLine, "BUFFERS");
        } else {
          platform::ReportFatalError("unrecognized ModifyConfigSys line");
        }
        break;
      case BlockKind::kAutoexecBat:
        if (word == "ENDMODIFYAUTOEXECBAT") return true;
        if (word != "ADDPATHCOMPONENT")
          platform::ReportFatalError("unrecognized ModifyAutoexecBat line");
        AddPathComponentLine(block, line);
        break;
      case BlockKind::kTextFile:
        if (word == "ENDMODIFYTEXTFILE") return true;
        if (word != "INSECTION") platform::ReportFatalError("unrecognized ModifyTextFile line");
        InSection(block, line);
        break;
    }
  }
  return false;
}

// ---- the handling question and the boot drive -----------------------------------------

void ChooseHandling(Handling handling) {
  engine::SystemFileFacts& facts = engine::SystemFiles;
  switch (handling) {
    case Handling::kModify:
      facts.ConfigSysName = "CONFIG.SYS";
      facts.AutoexecBatName = "AUTOEXEC.BAT";
      facts.WinIniName = "WIN.INI";
      break;
    case Handling::kExampleFiles:
      Modifying.ExampleFilesChosen = true;
      facts.ConfigSysName = "CONFIG.EXM";
      facts.AutoexecBatName = "AUTOEXEC.EXM";
      facts.WinIniName = "WIN.EXM";
      break;
    case Handling::kBypass:
      Modifying.BypassChosen = true;
      engine::Loading.ModifiesAutoexecBat = false;
      engine::Loading.ModifiesConfigSys = false;
      engine::Loading.ModifiesWinIni = false;
      break;
  }
}

/// With example files chosen, a block that names a real system file
/// (C:\WINDOWS\WIN.INI) works on its example file beside it
/// (C:\WINDOWS\WIN.EXM): the user's own file stays as it is.
std::string ExampleFileFor(const std::string& path) {
  // For C:\WINDOWS\WIN.INI the 7 characters of the name are cut from the 18 of the path, and
  // WIN.EXM is put behind the remaining C:\WINDOWS\. A name that is already an example name is not
  // in the table and passes unchanged, so calling this twice does no harm.
  if (!Modifying.ExampleFilesChosen) return path;
  static constexpr std::pair<std::string_view, std::string_view> kExamples[] = {
      {"CONFIG.SYS", "CONFIG.EXM"}, {"AUTOEXEC.BAT", "AUTOEXEC.EXM"}, {"WIN.INI", "WIN.EXM"}};
  const std::string name = common::UpperCase(common::TrimBlanks(FileNamePart(path)));
  for (const auto& [real, example] : kExamples) {
    if (name == real)
      return path.substr(0, path.size() - FileNamePart(path).size()) + std::string(example);
  }
  return path;
}

// ---- preparing a block --------------------------------------------------------------

/// Skips the block up to and including its line beginning with ENDMODIFY.
void SkipBlock() {
  engine::Execution.BypassModification = true;
}

void ShowUpdatingBox(Block& block, const std::string& name) {
  ui::ClearBoxText();
  ui::Prompts.BoxText[1] = "Updating " + name + "...";
  ui::BoxSpec spec;
  spec.mode = ui::BoxMode::kStays;
  ui::ShowBox(block.updating_box, spec);
}

void CloseUpdatingBox(Block& block) {
  if (block.updating_box == 0) return;
  // A block without changes waits a moment, as its box could otherwise vanish before it is read.
  if (!block.modified) platform::Delay(1000);
  platform::CloseWindow(block.updating_box);
}

bool HasDrive(std::string_view path) {
  // Both the colon and the backslash are needed: C:\A.TXT passes, but C:A.TXT, which depends on
  // the current directory, does not.
  return path.find(":\\") != std::string_view::npos;
}

/// The preparation of a system file block; false when the block is skipped.
bool PrepareSystemBlock(Block& block, LineWords& words, size_t options_from,
                        const std::optional<SystemFile> file) {
  if (Modifying.BypassChosen) {
    SkipBlock();
    return false;
  }
  block.quietly = words.Take("QUIETLY", options_from);
  words.Take("NOBACKUP", options_from);
  if (!Modifying.Asked) {
    // Set before the answer is known, so leaving the menu without a choice also counts as asked:
    // the names stay as they were and the blocks go on.
    Modifying.Asked = true;
    if (const std::optional<Handling> handling = AskHandlingQuestion()) ChooseHandling(*handling);
    if (Modifying.BypassChosen) {
      SkipBlock();
      return false;
    }
  }
  // The name is taken only after the question, since the answer may have switched it to an example
  // file. For the very first MODIFYTEXTFILE block this is where the switch happens.
  std::string name = file ? SystemFileName(*file) : ExampleFileFor(block.path);
  if (!block.quietly) ShowUpdatingBox(block, name);
  // A blank override means that no boot drive has been set yet. The answer replaces the blank,
  // which keeps later blocks from asking again.
  if (engine::Variables.BootDriveOverride == ' ' && SysFiles.PathConfirmationOn) AskForBootDrive();
  if (!HasDrive(name)) {
    name = std::string(1, engine::BootDriveLetter()) + ":\\" + name;
    // Stored back so that the shared name carries its drive: CONFIG.SYS with boot drive C becomes
    // C:\CONFIG.SYS, and the next block finds the drive already there.
    if (file) SystemFileName(*file) = name;
  }
  block.path = name;
  const char drive = common::UpperChar(name[0]);
  if (engine::DriveIsRemovable(drive)) install::AskForBootMedium(drive);
  return true;
}

void ExamineForBlock(Block& block) {
  // ExamineTextFile returns the path to go on with, and the later save uses that one. Callers must
  // test did_not_fit afterwards and stop if it is set, as the inner lines would otherwise run on a
  // partly read file.
  block.path = ExamineTextFile(block.path);
  if (!TextFile.did_not_fit) return;
  // Changing what was read of a file that did not fit would lose the rest
  // of it: the file stays as it is and the block ends here.
  ui::ShowPrompt("Not enough memory to change " + block.path + ".  It was left as it was.",
                 ui::kPromptAcknowledge);
  CloseUpdatingBox(block);
  SkipBlock();
}

/// The inner lines up to the end line.
void RunInnerLines(Block& block) {
  while (!RunInnerLine(block, NextInnerLine())) {
  }
}

/// MODIFYCONFIGSYS and MODIFYAUTOEXECBAT.
void RunBootFileBlock(const common::Instruction& instruction, BlockKind kind, SystemFile file) {
  Block block;
  block.kind = kind;
  LineWords words = WordsOf(instruction);
  if (!PrepareSystemBlock(block, words, 2, file)) return;
  ExamineForBlock(block);
  if (TextFile.did_not_fit) return;
  // Kept so that a second block that changes nothing does not wipe out the record of an earlier
  // change, on which the important notice depends.
  const bool modified_before = SystemFileModified(file);
  RunInnerLines(block);
  // CONFIG.SYS and AUTOEXEC.BAT always keep their backup.
  SaveTextFile(block.path, block.modified, SystemFileBackupMade(file), true,
               SystemFileBackupName(file));
  CloseUpdatingBox(block);
  SystemFileModified(file) = modified_before || block.modified;
}

// Compares the paths as text, ignoring case, outer blanks and doubled backslashes, so
// c:\\config.sys equals C:\CONFIG.SYS.
bool SameFile(std::string_view a, std::string_view b) {
  return common::UpperCase(common::CollapseBackslashes(common::TrimBlanks(a))) ==
         common::UpperCase(common::CollapseBackslashes(common::TrimBlanks(b)));
}

/// The system file whose file name the path of a MODIFYTEXTFILE block holds.
std::optional<SystemFile> SavedAsSystemFile(const std::string& path) {
  const std::string upper = common::UpperCase(path);
  // Only the file name part of each system file is looked for, so the drive and directory may
  // differ. The caller uses SameFile to tell whether it is the very same file.
  for (const SystemFile file :
       {SystemFile::kWinIni, SystemFile::kConfigSys, SystemFile::kAutoexecBat}) {
    if (Contains(upper, common::UpperCase(FileNamePart(SystemFileName(file))))) return file;
  }
  return std::nullopt;
}

}  // namespace

// ---- the instructions --------------------------------------------------------------

void HandleMODIFYCONFIGSYS(const common::Instruction& instruction) {
  RunBootFileBlock(instruction, BlockKind::kConfigSys, SystemFile::kConfigSys);
}

void HandleMODIFYAUTOEXECBAT(const common::Instruction& instruction) {
  RunBootFileBlock(instruction, BlockKind::kAutoexecBat, SystemFile::kAutoexecBat);
}

void HandleMODIFYTEXTFILE(const common::Instruction& instruction) {
  Block block;
  block.kind = BlockKind::kTextFile;
  LineWords words = WordsOf(instruction);
  block.path = words.Word(2);
  if (common::IsBlank(block.path)) platform::ReportFatalError("missing filename");
  // Has an effect here only if example files were chosen in an earlier block. PrepareSystemBlock
  // repeats it for the block that brings up the question.
  block.path = ExampleFileFor(block.path);
  const std::optional<SystemFile> system = SystemFileOfPath(block.path);
  if (system) {
    if (!PrepareSystemBlock(block, words, 3, std::nullopt)) return;
  } else {
    block.quietly = words.Take("QUIETLY", 3);
    block.no_backup = words.Take("NOBACKUP", 3);
  }
  if (!HasDrive(block.path)) platform::ReportFatalError("ModifyTextFile requires full path");
  // Cleared before the file is read, so that a block stopped because its file did not fit reports
  // no change.
  engine::SystemFiles.OtherTextFileModified = false;
  ExamineForBlock(block);
  if (TextFile.did_not_fit) return;
  RunInnerLines(block);

  const bool backup_option = !block.no_backup;
  const std::optional<SystemFile> file = SavedAsSystemFile(block.path);
  // Only ever set to true here, so a later block without changes leaves an earlier change on
  // record.
  if (file && block.modified) SystemFileModified(*file) = true;
  // The system file's one backup is for that file: another file of the same
  // name (D:\CONFIG.SYS beside C:\CONFIG.SYS) gets a backup of its own.
  if (file && SameFile(block.path, SystemFileName(*file))) {
    SaveTextFile(block.path, block.modified, SystemFileBackupMade(*file), backup_option,
                 SystemFileBackupName(*file));
  } else {
    // Upper-cased so that the same path in another letter case finds its entry. The set remembers
    // across blocks which files already have a backup, and SaveTextFile is told so through
    // backup_made.
    const std::string key = common::UpperCase(block.path);
    bool backup_made = SysFiles.BackedUpFiles.contains(key);
    std::string backup_name;
    SaveTextFile(block.path, block.modified, backup_made, backup_option, backup_name);
    if (backup_made) SysFiles.BackedUpFiles.insert(key);
  }
  CloseUpdatingBox(block);
  engine::SystemFiles.OtherTextFileModified = block.modified;
}

void HandleEXAMINETEXTFILE(const common::Instruction& instruction) {
  ExamineTextFile(instruction.Word(2));
}

void HandleFORGETTEXTFILE(const common::Instruction&) {
  ForgetTextFile();
}

void HandleSETBACKUPMODETO(const common::Instruction& instruction) {
  const std::string& mode = instruction.Word(2);
  if (common::SameText(mode, "SEQUENTIAL")) {
    SysFiles.Backup = BackupMode::kSequential;
  } else if (common::SameText(mode, "BAK")) {
    SysFiles.Backup = BackupMode::kBak;
  } else {
    platform::ReportFatalError("unknown backup mode");
  }
}

void HandleNOSYSFILECONFIRMATION(const common::Instruction&) {
  SysFiles.PathConfirmationOn = false;
}

namespace {

constexpr size_t kMaxDeviceNames = 20;
/// The names the warning box has room for.
constexpr size_t kShownDeviceNames = 15;

// Looks ahead without moving, so the caller's loop stops on the line before the end line.
bool NextLineEndsDeviceList() {
  const std::string next =
      engine::FetchLine(engine::Script.CurrentLine + 1, engine::SubstitutionMode::Lenient);
  return common::UpperCase(next).find("ENDREJECTACTIVEDEVICES") != std::string::npos;
}

bool ConfigSysLoads(std::string_view name) {
  const SearchKey key{"DEVICE=", std::string(name), ""};
  return std::any_of(TextFile.lines.begin(), TextFile.lines.end(),
                     [&](const std::string& line) { return LineMatches(line, key, false); });
}

void WarnOfDevices(const std::vector<std::string>& names) {
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  text[1] = " You have the following active device driver(s) listed in your CONFIG.SYS";
  text[2] = " file.  This situation could interfere with your new installation. ";
  size_t line = 4;
  for (size_t i = 0; i < names.size(); ++i) {
    // Up to 15 names are all shown. With 18, the first 14 appear and the fifteenth row reads "and
    // 4 more" (18 - 14), so the list never takes more than 15 rows.
    if (i + 1 == kShownDeviceNames && names.size() > kShownDeviceNames) {
      text[line++] = "     and " + std::to_string(names.size() - i) + " more";
      break;
    }
    text[line++] = "     " + names[i];
  }
  text[line + 1] = " Do you wish to continue now? ";
  ui::BoxSpec spec;
  spec.mode = ui::BoxMode::kYesNo;
  ui::Window window = 0;
  if (ui::ShowBox(window, spec).answer == "N") ui::QuitInstallation(true);
}

}  // namespace

// Collects the listed drivers that CONFIG.SYS on the boot drive loads, and warns only if there are
// any. Answering "N" to the warning quits the installation.
void HandleREJECTACTIVEDEVICES(const common::Instruction&) {
  if (engine::Variables.BootDriveOverride == ' ' && SysFiles.PathConfirmationOn) AskForBootDrive();
  const std::string config = std::string(1, engine::BootDriveLetter()) + ":\\CONFIG.SYS";
  const bool exists = dos::FileExists(config);
  if (exists) ExamineTextFile(config);
  std::vector<std::string> names;
  while (!NextLineEndsDeviceList()) {
    engine::AdvanceLine();
    // Without a CONFIG.SYS no driver can match, but the lines must still be stepped over, or the
    // script would go on inside the list.
    if (!exists) continue;
    std::string name =
        engine::FetchLine(engine::Script.CurrentLine, engine::SubstitutionMode::Strict);
    // For a line of blanks only, find_first_not_of gives npos; the min turns that into the full
    // length and the name becomes empty.
    name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
    if (common::IsBlank(name)) continue;
    // The whole name is looked up and only the stored copy is cut to 12 characters, the length of
    // a full 8.3 file name. Past 20 names the rest are read but not kept.
    if (names.size() < kMaxDeviceNames && ConfigSysLoads(name))
      names.push_back(common::CutText(name, 12));
  }
  // Moves onto the end line, which the loop had only looked at.
  engine::AdvanceLine();
  ForgetTextFile();
  if (!names.empty()) WarnOfDevices(names);
}

std::optional<Handling> AskHandlingQuestion() {
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  text[1] = ".c HOW SHALL WE HANDLE IT? ";
  text[3] = " Changes could be necessary to the following system file(s).";
  // Each file has a fixed row, so one that the script does not change leaves its row blank.
  if (engine::Loading.ModifiesAutoexecBat) text[5] = "    AUTOEXEC.BAT";
  if (engine::Loading.ModifiesConfigSys) text[6] = "    CONFIG.SYS";
  if (engine::Loading.ModifiesWinIni) text[7] = "    WIN.INI";
  text[9] = " If necessary, we can do them or you can do them. If we do them, ";
  text[10] = " we'll make a backup copy first.  If you wish to make them, ";
  text[11] = " we will create example file(s) as a guideline for your ";
  text[12] = " changes.  Choose \"bypass\" only if you're positive that the ";
  text[13] = " changes have already been made. ";
  ui::BoxSpec spec;
  spec.y = 3;
  spec.mode = ui::BoxMode::kStays;
  ui::Window box = 0;
  ui::ShowBox(box, spec);

  // The question keeps the script's menu and its choice as they were.
  const ui::MenuChoice chosen = engine::Execution.ChosenItems;
  // The items are moved out, not copied, and clear() then makes the list surely empty, since a
  // moved-from vector has no defined content.
  std::vector<ui::MenuItem> items = std::move(ui::Menu.Items);
  const bool descriptions = ui::Menu.HasDescriptions;
  ui::Menu.Items.clear();
  for (const char* item :
       {"  Go ahead and modify ", "  Create example files ", "  Bypass these changes "}) {
    ui::Menu.Items.push_back(ui::MenuItem{item, {}});
  }
  ui::Menu.HasDescriptions = false;
  ui::MenuRequest request;
  request.attribute = ui::Look.PopupAttr;
  // The menu opens in the row below the box, which stays on screen: a box ending in row 17 puts it
  // at 18. Row 25 is used only if the box is not found among the open windows.
  int below = 25;
  for (const platform::OpenedWindow& window : platform::Windows.stack)
    if (window.id == box) below = window.spec.y2 + 1;
  request.y = below;
  const ui::MenuOutcome outcome = ui::RunMenu(request);
  ui::Menu.Items = std::move(items);
  ui::Menu.HasDescriptions = descriptions;
  engine::Execution.ChosenItems = chosen;
  platform::CloseWindow(box);

  // The bits are numbered from 1 in the order the items were added above, so a change to that
  // order must be made here too.
  if (outcome.chosen.test(1)) return Handling::kModify;
  if (outcome.chosen.test(2)) return Handling::kExampleFiles;
  if (outcome.chosen.test(3)) return Handling::kBypass;
  return std::nullopt;
}

void AskForBootDrive() {
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  text[1] = " Please indicate your computer's true boot drive.  This ";
  text[2] = " drive's root directory should contain the AUTOEXEC.BAT ";
  text[3] = " and CONFIG.SYS files, if any. ";
  ui::BoxSpec spec;
  spec.mode = ui::BoxMode::kOneKey;
  // The current boot drive is offered as the answer, and it is also kept if the answer comes back
  // empty. Otherwise the first character counts, so "d" gives D.
  spec.answer = std::string(1, engine::BootDriveLetter());
  ui::Window window = 0;
  const std::string answer = ui::ShowBox(window, spec).answer;
  engine::Variables.BootDriveOverride =
      answer.empty() ? engine::BootDriveLetter() : common::UpperChar(answer[0]);
}

}  // namespace sysfiles
