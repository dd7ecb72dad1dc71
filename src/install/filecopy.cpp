#include "install/filecopy.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "dos/replace_file.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "install/extract.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/run_end.h"
#include "ui/copy_window.h"
#include "ui/directory_name.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace install {

FileCopyState FileCopy;

void ResetFileCopy() {
  FileCopy.Reset();
}

namespace {

// How much the host copies at a time between two looks at the keyboard.
constexpr uint32_t kDirectCopyBlock = 1024 * 1024;

constexpr uint8_t kFileAttributeBits = platform::kAttrReadOnly | platform::kAttrHidden |
                                       platform::kAttrSystem | platform::kAttrArchive;

[[noreturn]] void Fatal(std::string_view message) {
  platform::ReportFatalError(message);
}

bool IsDriveRoot(std::string_view path) {
  return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

std::string WithFinalBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("?*") != std::string_view::npos;
}

std::vector<std::string> BlankSeparatedWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// The text box of the copy: centred, in the popup colour, without header.
ui::BoxResult ShowCopyBox(ui::BoxMode mode) {
  ui::Window box = 0;
  ui::BoxSpec spec;
  spec.attribute = ui::Look.PopupAttr;
  spec.mode = mode;
  return ui::ShowBox(box, spec);
}

[[noreturn]] void ShowBoxAndQuit() {
  ShowCopyBox(ui::BoxMode::kPressKey);
  platform::QuitInstallationNow();
}

// "N" ends the installation; any other answer goes on without the files.
void AskNoFilesMatch(const std::string& description) {
  ui::ClearBoxText();
  ui::Prompts.BoxText[1] = " No files match the general description " + description + ".";
  ui::Prompts.BoxText[3] = " Do you wish to continue installation anyway?";
  dos::ErrorBeep();
  if (ShowCopyBox(ui::BoxMode::kYesNo).answer == "N") platform::QuitInstallationNow();
}

// ReactToDiskError, after which the operation is tried again; a condition
// it only notes that persists is asked about, and "N" ends the installation.
void ReactAndTryAgain(std::string_view problem, std::string_view question, int& noted_rounds) {
  const auto code = static_cast<uint8_t>(dos::Guarded.DosErrorWord >> 8);
  dos::ReactToDiskError(problem);
  if (dos::GiveUpOnNotedCondition(code, noted_rounds, question)) platform::QuitInstallationNow();
}

// ---- the source ----

// Opens the source for reading, which a read-only file allows as it is, so
// the source is never changed. False when it is not there (after the
// question whether to go on).
bool OpenSource(dos::DosFile& source, const std::string& path) {
  source = dos::DosFile{};
  source.name = path;
  source.open_mode = platform::OpenMode::kRead;
  int noted_rounds = 0;
  for (;;) {
    dos::Guarded.DosErrorWord = 0;
    const platform::DosResult<int> opened =
        platform::WithOutcome(platform::DosOpen, path, platform::OpenMode::kRead, uint16_t{1});
    source.handle = opened.value;
    const uint16_t word = dos::CaptureOutcome(opened.outcome);
    if (word == 0) return true;
    if (word == platform::kDosFileNotFound) {
      AskNoFilesMatch(path);
      return false;
    }
    ReactAndTryAgain("FILECOPY.1", "opening a file (1)", noted_rounds);
  }
}

void CloseSource(dos::DosFile& source, std::string_view fatal_message) {
  if (!dos::DosFileOp(source, dos::kClose)) Fatal(fatal_message);
}

// A source that gives fewer bytes than its directory entry said (it shrank
// after it was found) ends the copy as a read past the end of a file does.
[[noreturn]] void SourceEndedEarly() {
  dos::Guarded.DosErrorWord = platform::kRtDiskReadError;
  dos::ReactToDiskError("FILECOPY.3");
  Fatal("Code is " + dos::HexWord(platform::kRtDiskReadError) + " while FILECOPY.3");
}

uint32_t CopyBufferBytes() {
  return static_cast<uint32_t>(
      std::clamp<int64_t>(LargestFreeBlock() - kCopyBufferReserve, 1, kCopyBufferSize));
}

// ---- the target ----

struct ExistingTarget {
  bool exists = false;
  bool read_only = false;
  bool directory = false;
  bool device = false;  // DOS opens the device in place of a file
  uint8_t attributes = 0;
};

// One look-up of the name; a device error leaves the answer to FileExists
// with its retries and questions.
ExistingTarget LookAtTarget(const std::string& path) {
  ExistingTarget target;
  target.device = platform::DosIsDeviceName(path);
  if (target.device) return target;
  uint8_t attributes = 0;
  const platform::DosResult<bool> looked =
      platform::WithOutcome(platform::DosGetAttributes, path, attributes);
  bool found = looked.value;
  if (looked.outcome.critical.occurred)
    found = dos::FileExists(path) &&
            platform::WithOutcome(platform::DosGetAttributes, path, attributes).value;
  if (!found) return target;
  target.exists = true;
  target.attributes = attributes;
  target.read_only = (attributes & platform::kAttrReadOnly) != 0;
  target.directory = (attributes & platform::kAttrDirectory) != 0;
  return target;
}

// The file a copy is written into: a new file beside the target
// (dos/replace_file.h) that takes the target's name only once it is
// complete; until then it is removed whenever the copy of the file ends, the
// run ending through the quit sequence included. A device is written
// directly, as DOS does.
class CopyTarget {
 public:
  CopyTarget() = default;
  CopyTarget(const CopyTarget&) = delete;
  CopyTarget& operator=(const CopyTarget&) = delete;
  ~CopyTarget() { Discard(); }

  dos::Replacement replacement;
  dos::DosFile& file = replacement.file;

  void Begin(const std::string& path, const ExistingTarget& existing) {
    if (existing.directory) Fatal(kRewritingDestinationFile);
    if (existing.device) {
      file = dos::DosFile{};
      file.name = path;
      if (!dos::DosFileOp(file, dos::kCreateRecord1)) Fatal(kRewritingDestinationFile);
      direct_ = true;
      return;
    }
    dos::BeginReplacement(replacement, path, kCopyTemporaryPrefix, FileCopy.TemporaryCounter,
                          kRewritingDestinationFile);
    // While it is written, the file it replaces counts as gone, as DOS's
    // overwrite in place frees it at once.
    if (existing.exists) dos::FreeTargetRoom(replacement, path);
  }

  // The complete file takes the target's name; what was there goes only now.
  void PutInPlace(const std::string& path, const ExistingTarget& existing) {
    if (direct_) {
      direct_ = false;
      if (!dos::DosFileOp(file, dos::kClose)) Fatal(kClosingDestinationFile);
      return;
    }
    const auto read_only =
        existing.read_only ? platform::ReadOnlyTarget::kReplace : platform::ReadOnlyTarget::kRefuse;
    dos::CommitReplacement(replacement, path, read_only, kRewritingDestinationFile,
                           kClosingDestinationFile);
  }

  // What a full disk left behind: closed and removed (fatal when that fails).
  void RemovePartial() {
    if (direct_) {
      direct_ = false;
      if (!dos::DosFileOp(file, dos::kClose)) Fatal(kClosingFiles);
      return;
    }
    if (!dos::AbandonReplacement(replacement)) Fatal(kErasingFiles);
  }

  // Removes the new file without any question (also while unwinding).
  void Discard() {
    if (direct_) {
      direct_ = false;
      if (file.handle >= 0) platform::OutcomeOf(platform::DosClose, file.handle);
      file.handle = -1;
      return;
    }
    dos::AbandonReplacement(replacement);
  }

 private:
  bool direct_ = false;  // a device, open under its own name
};

[[noreturn]] void DiskFull(CopyTarget& target) {
  ui::ClearBoxText();
  ui::Prompts.BoxText[1] = " Sorry, but inadequate disk space is available for the files";
  ui::Prompts.BoxText[2] = " required to be copied during this installation process.";
  ShowCopyBox(ui::BoxMode::kPressKey);
  dos::ErrorBeep();
  target.RemovePartial();
  platform::QuitInstallationNow();
}

// The source's date and time, the file put in place, the source's
// attributes: each tried again after ReactToDiskError while it fails.
void FinishTarget(CopyTarget& target, const std::string& path, const ExistingTarget& existing,
                  const platform::SearchRecord& found) {
  int noted_rounds = 0;
  for (;;) {
    dos::Guarded.DosErrorWord = 0;
    if (dos::CaptureOutcome(platform::OutcomeOf(platform::DosSetFileTime, target.file.handle,
                                                found.date, found.time)) == 0)
      break;
    ReactAndTryAgain("FILECOPY.6", "closing a file", noted_rounds);
  }
  target.PutInPlace(path, existing);
  // A device has no attributes; DOS gives a file it creates the archive
  // attribute alone, so only other attributes need setting.
  const auto attributes = static_cast<uint8_t>(found.attr & kFileAttributeBits);
  if (existing.device || (found.attr & platform::kAttrDevice) != 0 || found.attr == 0 ||
      found.attr == 63 || attributes == platform::kAttrArchive)
    return;
  for (;;) {
    dos::Guarded.DosErrorWord = 0;
    if (dos::CaptureOutcome(platform::OutcomeOf(platform::DosSetAttributes, path, attributes)) == 0)
      return;
    ReactAndTryAgain("FILECOPY.6", "closing a file", noted_rounds);
  }
}

[[noreturn]] void NotEnoughMemoryToCopy() {
  ui::ClearBoxText();
  dos::ErrorBeep();
  ui::Prompts.BoxText[1] = " Sorry, but not enough memory is available to do file copying.";
  ui::Prompts.BoxText[2] = " Consequently, we must discontinue this installation process.";
  ui::Prompts.BoxText[3] = " Temporary unloading of any memory resident programs may help.";
  ShowBoxAndQuit();
}

// Copies one file that the search found. `source_directory` ends with "\".
void CopyOneFile(const platform::SearchRecord& found, const std::string& source_directory,
                 const std::string& target_directory, std::string_view new_name) {
  if (LargestFreeBlock() <= kCopyMemoryMinimum) NotEnoughMemoryToCopy();
  const std::string source_path = source_directory + found.name;
  if (FileCopy.BeforeOpeningSource) FileCopy.BeforeOpeningSource(source_path);
  dos::DosFile source;
  if (!OpenSource(source, source_path)) return;
  // Made at the first read of DOS's own: the host mostly copies by itself.
  std::vector<uint8_t> buffer;
  const std::string target_path = common::CollapseBackslashes(
      target_directory + "\\" + (common::IsBlank(new_name) ? found.name : std::string(new_name)));

  const ExistingTarget existing = LookAtTarget(target_path);
  // A file copied onto itself is already what the copy would make of it.
  if (existing.exists && platform::DosIsSameFile(source_path, target_path)) {
    CloseSource(source, kClosingSourceFile);
    return;
  }
  if (existing.exists && existing.read_only) {
    ui::ShowPrompt("File " + target_path + " is read-only.  Replace it?", ui::kPromptYesNo);
    if (ui::Prompts.LastAnswer == 'N') {
      CloseSource(source, kClosingSource);
      return;
    }
  }

  CopyTarget target;
  bool begun = false;
  // The host copies the bytes itself while nothing needs a read and a write
  // of DOS's own; those then carry on from where it stopped.
  bool direct = true;
  uint32_t copied = 0;
  for (;;) {
    if (ui::StopRequested()) {
      CloseSource(source, kClosingSourceFile);
      target.Discard();
      platform::QuitInstallationNow();
    }
    const uint32_t left = found.size - copied;
    if (direct && left > 0) {
      if (!begun) {
        target.Begin(target_path, existing);
        begun = true;
      }
      const uint32_t wanted = std::min(left, kDirectCopyBlock);
      const platform::DosResult<uint32_t> done =
          platform::WithOutcome(platform::DosCopyData, source.handle, target.file.handle, wanted);
      if (done.outcome.io_result == platform::kRtDiskWriteError) DiskFull(target);
      direct = done.value == wanted;
      copied += done.value;
      if (copied >= found.size) break;
      continue;
    }
    if (buffer.empty()) buffer.resize(CopyBufferBytes());
    const uint32_t wanted = std::min(static_cast<uint32_t>(buffer.size()), left);
    uint32_t got = 0;
    if (wanted > 0 && !dos::DosBlockRead(source, buffer.data(), wanted, got)) {
      dos::ReactToDiskError("FILECOPY.3");
      continue;
    }
    if (got < wanted) SourceEndedEarly();
    if (!begun) {
      target.Begin(target_path, existing);
      begun = true;
    }
    if (got > 0) {
      uint32_t written = 0;
      if (!dos::DosBlockWrite(target.file, buffer.data(), got, written))
        Fatal(kWritingCopyFileDestination);
      if (written < got) DiskFull(target);
    }
    copied += got;
    if (copied >= found.size) break;
  }
  FinishTarget(target, target_path, existing, found);
  CloseSource(source, kClosingSourceFile);
}

// "Copying from" the source " to " the target, on two lines when both
// together do not fit one.
void WriteCopyHeader(const std::string& source, const std::string& target) {
  const std::string from = "Copying from " + source;
  const std::string to = " to " + target;
  platform::ConsoleWrite(from);
  if (from.size() + to.size() > 80) platform::ConsoleWriteLine();
  platform::ConsoleWriteLine(to);
}

void RefuseInvalidDirectories(const std::string& source, const std::string& target) {
  const std::string source_problem = ui::ValidateDirectoryName(source);
  const std::string target_problem = ui::ValidateDirectoryName(target);
  if (source_problem.empty() && target_problem.empty()) return;
  ui::ClearBoxText();
  if (!source_problem.empty()) ui::Prompts.BoxText[1] = " Invalid source directory " + source;
  if (!target_problem.empty()) ui::Prompts.BoxText[2] = " Invalid destination directory " + target;
  ui::Prompts.BoxText[3] = " ";
  ShowBoxAndQuit();
}

// ---- deleting ----

// Files that are neither directories nor labels and whose attributes,
// the archive bit aside, are none, read-only alone or hidden alone.
bool MayBeDeleted(uint8_t attributes) {
  if ((attributes & (platform::kAttrDirectory | platform::kAttrVolumeLabel)) != 0) return false;
  const auto rest = static_cast<uint8_t>(attributes & ~platform::kAttrArchive);
  return rest == 0 || rest == platform::kAttrReadOnly || rest == platform::kAttrHidden;
}

void ConfirmRootDeletion(char letter) {
  platform::ConsoleWriteLine();
  platform::ConsoleWriteLine("We're ready to delete all files in the root directory");
  platform::ConsoleWriteLine("of fixed drive " + std::string(1, letter) + ".");
  platform::ConsoleWriteLine();
  platform::ConsoleWriteLine("Are you sure that doing so is OK?  You must be absolutely certain!");
  platform::ConsoleWriteLine();
  platform::ConsoleWrite("Press Y for Yes or N for No.");
  ui::FlushKeys();
  const char answer = ui::ReadAnswerKey("YN", true);
  platform::ConsoleWriteLine();
  if (answer != 'N') return;
  ui::ClearScreen();
  platform::GotoXY(1, 9);
  platform::ConsoleWriteLine("Since such a deletion is undesirable, this particular installation");
  platform::ConsoleWriteLine("option can't be completed.");
  platform::GotoXY(1, platform::WhereY() + 2);
  ui::PressAnyKey(false);
  platform::QuitInstallationNow();
}

// The parts of a directory path: a drive root first, then the names between
// backslashes, of up to 12 characters each; leading backslashes are dropped.
std::vector<std::string> DirectoryPathParts(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (IsDriveRoot(path.substr(0, 3))) {
    parts.emplace_back(path.substr(0, 3));
    path.remove_prefix(3);
  }
  size_t start = 0;
  while (start < path.size()) {
    const size_t slash = std::min(path.find('\\', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, std::min<size_t>(slash - start, 12)));
    start = slash + 1;
  }
  return parts;
}

// ---- the blocks ----

struct BlockOptions {
  std::string from;
  std::string to;
  bool quiet = false;
};

// FROM and TO take the word that follows them; they and QUIETLY may stand
// anywhere among words 2 to 20. NOBACKUP is accepted and does nothing.
BlockOptions ReadBlockOptions(const common::Instruction& instruction) {
  BlockOptions options;
  for (int n = 2; n <= instruction.word_count; ++n) {
    const std::string& word = instruction.Word(n);
    if (common::SameText(word, "FROM")) {
      options.from = instruction.Word(++n);
    } else if (common::SameText(word, "TO")) {
      options.to = instruction.Word(++n);
    } else if (common::SameText(word, "QUIETLY")) {
      options.quiet = true;
    }
  }
  return options;
}

// Calls `line` with the words of each body line up to the one whose first
// word is `end_word`, leaving the current line there; blank lines are skipped.
template <typename Line>
void ForEachBodyLine(std::string_view end_word, Line line) {
  for (;;) {
    engine::AdvanceLine();
    const std::vector<std::string> words = BlankSeparatedWords(
        engine::FetchLine(engine::Script.CurrentLine, engine::SubstitutionMode::Strict));
    if (words.empty()) continue;
    if (common::UpperCase(words[0]) == end_word) return;
    line(words);
  }
}

// The files of one copy are one batch of DOS calls: the directories on
// their way are checked on the host once, not at every call.
struct CopyBatch {
  CopyBatch() { platform::DosBeginBatch(); }
  ~CopyBatch() { platform::DosEndBatch(); }
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;
};

}  // namespace

// ---- the operations ----

void CopyMatchingFiles(std::string_view pattern, std::string_view source_in,
                       std::string_view target_in, std::string_view new_name, bool quiet,
                       bool first_line) {
  const CopyBatch batch;
  ui::FlushKeys();
  const std::string target = CompleteTargetDirectory(target_in);
  const std::string source = common::CollapseBackslashes(source_in);
  RefuseInvalidDirectories(source, target);
  if (!dos::DirectoryExists(source)) {
    ui::ClearBoxText();
    ui::Prompts.BoxText[1] = "Source path " + source + " doesn't exist. Can't continue.";
    ShowBoxAndQuit();
  }
  if (!quiet && first_line) WriteCopyHeader(source, target);
  CreateDirectoryPath(target);

  const std::string source_directory = WithFinalBackslash(source);
  platform::SearchRecord found;
  const bool searched =
      dos::DosFindFirst(source_directory + std::string(pattern), kCopySearchMask, found);
  if (ui::StopRequested()) ui::QuitInstallation(true);
  if (!searched || found.dos_error != 0) {
    AskNoFilesMatch(source_directory + std::string(pattern));
    return;
  }
  const bool several = HasWildcards(pattern);
  for (bool first = true;; first = false) {
    if (!quiet) ui::WriteListedName(found.name, false);
    CopyOneFile(found, source_directory, target, new_name);
    if (!several) return;
    if (!first && ui::StopRequested()) ui::QuitInstallation(true);
    if (!dos::DosFindNext(found)) Fatal(kFindingNextCopyFile);
    if (ui::StopRequested()) ui::QuitInstallation(true);
    if (found.dos_error != 0) return;
  }
}

void DeleteMatchingFiles(std::string_view pattern_in, std::string_view directory_in, bool quiet) {
  const std::string pattern(pattern_in);
  const std::string directory(directory_in);
  if (IsDriveRoot(directory) && pattern == "*.*" &&
      engine::DriveIsFixed(common::UpperChar(directory[0])))
    ConfirmRootDeletion(common::UpperChar(directory[0]));

  platform::SearchRecord found;
  dos::DosFindFirst(common::CollapseBackslashes(directory + "\\" + pattern), kDeleteSearchMask,
                    found);
  if (found.dos_error != 0) return;
  if (!quiet) {
    platform::ConsoleWriteLine();
    platform::ConsoleWriteLine("Deleting the following files from " + directory + ":");
  }
  if (ui::StopRequested()) ui::QuitInstallation(true);
  for (bool first = true;; first = false) {
    if (MayBeDeleted(found.attr)) {
      const std::string path = common::CollapseBackslashes(directory + "\\" + found.name);
      if ((found.attr & platform::kAttrReadOnly) != 0) {
        platform::OutcomeOf(
            platform::DosSetAttributes, path,
            static_cast<uint8_t>(found.attr & kFileAttributeBits & ~platform::kAttrReadOnly));
      }
      if (!quiet) platform::ConsoleWriteLine("  " + path);
      dos::DosFile file;
      file.name = path;
      if (!dos::DosFileOp(file, dos::kErase))
        Fatal(first ? kFindingFileForErasure : kFindingNextFileForErasure);
    }
    if (!dos::DosFindNext(found)) Fatal(kFindingNextCopyFile);
    if (found.dos_error != 0) return;
  }
}

uint16_t CreateDirectoryPath(std::string_view requested) {
  std::string path(requested);
  if (!path.empty() && path.back() == '\\' && !IsDriveRoot(path)) path.pop_back();
  if (dos::DirectoryExists(path)) return 0;
  const std::vector<std::string> parts = DirectoryPathParts(path);
  uint16_t outcome = 0;
  std::string built;
  for (size_t i = 0; i < parts.size(); ++i) {
    built = i == 0 ? parts[0] : common::CollapseBackslashes(built + "\\" + parts[i]);
    if (IsDriveRoot(built) || dos::DirectoryExists(built)) continue;
    outcome = dos::CaptureOutcome(platform::OutcomeOf(platform::DosMakeDir, built));
  }
  return outcome;
}

std::string DefaultSourceDirectory() {
  const std::string& chosen = engine::Variables.SourcePath;
  return chosen.empty() ? engine::ProbeResults.StartDirectory : chosen;
}

void HandleCOPYFILES(const common::Instruction& instruction) {
  BlockOptions options = ReadBlockOptions(instruction);
  if (options.to.empty() && engine::Variables.InstallationDirectory.empty() &&
      ExtractHooks.ChooseInstallationDirectory)
    ExtractHooks.ChooseInstallationDirectory();
  if (options.to.empty()) options.to = engine::Variables.InstallationDirectory;
  if (options.from.empty()) options.from = DefaultSourceDirectory();
  bool first_line = true;
  ForEachBodyLine("ENDCOPYFILES", [&](const std::vector<std::string>& words) {
    const std::string new_name =
        words.size() >= 3 && common::SameText(words[1], "AS") ? words[2] : "";
    CopyMatchingFiles(common::UpperCase(words[0]), options.from, options.to, new_name,
                      options.quiet, first_line);
    first_line = false;
  });
  platform::ConsoleWriteLine();
}

void HandleDELETEFILES(const common::Instruction& instruction) {
  BlockOptions options = ReadBlockOptions(instruction);
  if (options.from.empty()) options.from = engine::Variables.InstallationDirectory;
  ForEachBodyLine("ENDDELETEFILES", [&](const std::vector<std::string>& words) {
    DeleteMatchingFiles(common::UpperCase(words[0]), options.from, options.quiet);
  });
}

}  // namespace install
