#include "install/media.h"

#include "engine/pending_queries.h"
#include "install/catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "install/catalogue.h"
#include "install/queue.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace install {

MediaState Media;

namespace {

uint8_t HighByte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
uint8_t LowByte(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}

std::string Letter(char drive) {
  return std::string(1, drive);
}

char DriveOfPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return common::UpperChar(path[0]);
  return platform::DosGetCurrentDrive();
}

bool IsRetryableDeviceCode(uint8_t code) {
  return code == 4 || code == 6 || code == 7 || code == 8 || code == 10 || code == 11;
}

// A trace line of -%: written on the screen, then a key is awaited.
void Trace(const std::string& text) {
  if (!engine::Process.DiagnosticTrace) return;
  platform::ConsoleWriteLine(text);
  ui::WaitForKey();
}

// ---- the test files ----
//
// A test file is noted as pending before anything can interrupt its removal
// and forgotten only once it is gone. A removal that cannot be made now (the
// drive stopped answering, another diskette is in, the run is ending) is
// tried again at the next media check or write test and when the program
// ends, and only while the diskette it was made on is in the drive.

bool SameDisk(const PendingTestFile& file) {
  if (!platform::IsDriveMapped(file.Drive)) return false;
  const int inserted = platform::CurrentMediumNumber(file.Drive);
  // An empty drive is tried all the same: the attempt gives the door message.
  return inserted == 0 || inserted == file.Medium;
}

void Forget(const PendingTestFile& file) {
  auto& pending = Media.PendingRemovals;
  pending.erase(std::remove(pending.begin(), pending.end(), file), pending.end());
}

void RemoveLeftOversAtExit() {
  RetryPendingRemovals();
}

void NotePending(const PendingTestFile& file) {
  if (!Media.ExitRemovalRegistered) {
    // Registered after the drive table exists, so it runs before that is gone.
    std::atexit(RemoveLeftOversAtExit);
    Media.ExitRemovalRegistered = true;
  }
  if (std::find(Media.PendingRemovals.begin(), Media.PendingRemovals.end(), file) ==
      Media.PendingRemovals.end())
    Media.PendingRemovals.push_back(file);
}

// One attempt to remove a test file; true when it is gone. Interactive: a
// drive that is not ready shows the door message and the removal goes on when
// the drive answers (Esc at the message leaves it for later); other device
// errors are tried again a few times.
bool RemoveTestFile(const PendingTestFile& file, bool interactive) {
  int failures = 0;
  for (;;) {
    if (!SameDisk(file)) return false;
    const uint16_t word = dos::CaptureOutcome(platform::OutcomeOf(platform::DosErase, file.Path));
    const bool gone =
        word == 0 || (HighByte(word) == 0 && (LowByte(word) == platform::kDosFileNotFound ||
                                              LowByte(word) == platform::kDosPathNotFound));
    if (gone) {
      Forget(file);
      return true;
    }
    if (!interactive || HighByte(word) == 0) return false;
    if (HighByte(word) == platform::kCritNotReady) {
      if (dos::ReactToDiskError("erasing a file") == ui::kEsc) return false;
      continue;
    }
    if (++failures >= dos::kRetryLimit) return false;
  }
}

// The names a test file may take: its own, then, while a file of the user's
// holds that, the same name with another last character.
constexpr std::string_view kOtherLastCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string TestFileName(const std::string& path, size_t attempt) {
  std::string name = path;
  if (attempt > 0) name.back() = kOtherLastCharacters[attempt - 1];
  return name;
}

// Creates a test file (128-byte records) and removes it again at once. It
// is always a new file: one that is there already is never touched, and a
// free name of the same form is taken instead. The result is the outcome of
// the create as DosErrorWord describes it.
uint16_t TryTestFile(const std::string& given_path) {
  std::string path;
  int handle = -1;
  uint16_t word = 0;
  for (size_t attempt = 0; attempt <= kOtherLastCharacters.size(); ++attempt) {
    path = TestFileName(given_path, attempt);
    if (attempt > 0 && path == given_path) continue;
    const platform::DosResult<int> created =
        platform::WithOutcome(platform::DosCreateNew, path, uint8_t{0}, uint16_t{128});
    handle = created.value;
    word = dos::CaptureOutcome(created.outcome);
    if (word != platform::kDosFileExists) break;
  }
  if (handle >= 0) {
    const PendingTestFile file{path, DriveOfPath(path),
                               platform::CurrentMediumNumber(DriveOfPath(path))};
    NotePending(file);
    platform::OutcomeOf(platform::DosClose, handle);
    if (Media.AfterTestFileCreated) Media.AfterTestFileCreated(path);
    // The flags tell about the test, not about the removal after it.
    const dos::DriveConditions conditions = dos::Guarded.Conditions;
    RemoveTestFile(file, true);
    dos::Guarded.Conditions = conditions;
  }
  dos::Guarded.DosErrorWord = word;
  return word;
}

// The read test: opens the test file if it is there; only a device error
// counts, its absence does not.
uint16_t TryOpenTestFile(const std::string& path) {
  const platform::DosResult<int> opened =
      platform::WithOutcome(platform::DosOpen, path, platform::OpenMode::kRead, uint16_t{128});
  uint16_t word = dos::CaptureOutcome(opened.outcome);
  if (opened.value >= 0) platform::OutcomeOf(platform::DosClose, opened.value);
  if (HighByte(word) == 0) word = 0;
  dos::Guarded.DosErrorWord = word;
  return word;
}

}  // namespace

void ResetMedia() {
  const bool registered = Media.ExitRemovalRegistered;
  Media = MediaState{};
  Media.ExitRemovalRegistered = registered;
}

void RetryPendingRemovals() {
  const std::vector<PendingTestFile> pending = Media.PendingRemovals;
  for (const PendingTestFile& file : pending) RemoveTestFile(file, false);
}

// ---- the media check ----

bool CheckMedia(char drive, MediaTest test, bool report_problems, bool report_unformatted) {
  drive = common::UpperChar(drive);
  platform::Delay(500);
  RetryPendingRemovals();
  const bool notice = engine::DriveIsRemovable(drive);
  const std::string test_file = Letter(drive) + ":\\" + std::string(kMediaTestFile);
  dos::DriveConditions& flags = dos::Guarded.Conditions;
  for (;;) {
    if (notice)
      ui::ShowPrompt("Checking the media of drive " + Letter(drive) + ".", ui::kPromptNotice);
    flags.not_ready = false;
    flags.write_protected = false;
    flags.unformatted = false;
    const uint16_t word =
        test == MediaTest::kWrite ? TryTestFile(test_file) : TryOpenTestFile(test_file);
    if (notice) ui::ClosePrompt();
    dos::Guarded.DosErrorWord = word;
    switch (HighByte(word)) {
      case platform::kCritNotReady:
        if (dos::ReactToDiskError("UTILS.3") == ui::kEsc) return true;
        break;
      case platform::kCritWriteFault:
        dos::ReactToDiskError("UTILS.3");
        break;
      case platform::kCritSeekError:
      case platform::kCritSectorNotFound:
      case platform::kCritGeneralFailure:
        flags.unformatted = true;
        if (report_unformatted) {
          if (ui::ShowPrompt("Media is unformatted.  Please insert a formatted media.",
                             ui::kPromptAcknowledge) == ui::kEsc)
            return true;
          continue;
        }
        break;
      case dos::kWriteProtectedCode:
        flags.write_protected = true;
        if (test == MediaTest::kWrite && report_problems) {
          if (ui::ShowPrompt("Media is write protected; please correct the situation.",
                             ui::kPromptAcknowledge) == ui::kEsc)
            return true;
          continue;
        }
        break;
      default:
        break;
    }
    if (flags.not_ready && report_problems) continue;
    return false;
  }
}

// ---- identifying a medium ----

namespace {

std::string RemoveFirstDot(std::string text) {
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text.erase(dot, 1);
  return text;
}

std::string RemoveDots(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  return text;
}

std::string DriveLabel(char drive) {
  dos::SearchRecord record;
  if (!dos::DosFindFirst(Letter(drive) + ":\\*.*", platform::kAttrVolumeLabel, record)) return {};
  if (record.dos_error != 0) return {};
  return record.name;
}

bool DiskIdMatches(char drive, const MediumIdentity& medium) {
  const std::string path = Letter(drive) + ":\\DISK.ID";
  if (!dos::FileExists(path)) return false;
  dos::DosFile file;
  file.name = path;
  if (!dos::DosTextFileOp(file, dos::kOpenRecord128)) return false;
  const std::string product = dos::DosReadLine(file, 80);
  const std::string version = dos::DosReadLine(file, 80);
  const std::string disk = dos::DosReadLine(file, 80);
  dos::DosTextFileOp(file, dos::kClose);
  return common::SameText(product, Library.Product.ProductName) &&
         common::SameText(version, Library.Product.Version) &&
         common::SameText(disk, medium.DiskName);
}

bool MediumIsRight(char drive, const MediumIdentity& medium) {
  if (medium.UseDiskId && !DiskIdMatches(drive, medium)) return false;
  if (!common::IsBlank(medium.VolumeLabel) && platform::DosVersionNumber() >= 300 &&
      !common::SameText(RemoveFirstDot(DriveLabel(drive)), medium.VolumeLabel))
    return false;
  if (!common::IsBlank(medium.MarkerFile) &&
      !dos::FileExists(Letter(drive) + ":\\" + medium.MarkerFile))
    return false;
  return true;
}

// The "Incorrect media" box; the letter typed, or Esc.
ui::BoxResult AskForRightMedium(char drive, const MediumIdentity& medium) {
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  size_t line = 1;
  text[line++] = " Incorrect media. Please insert the following media ";
  text[line++] = " into drive " + Letter(drive) + ".";
  text[line++] = "";
  if (medium.UseDiskId) {
    text[line++] = "   Product: " + Library.Product.ProductName;
    text[line++] = "   Version: " + Library.Product.Version;
  }
  text[line++] = "   Disk name: " + medium.DiskName;
  if (!common::IsBlank(medium.MarkerFile)) text[line++] = "   With file: " + medium.MarkerFile;
  if (!common::IsBlank(medium.VolumeLabel))
    text[line++] = "   Volume Label: " + RemoveDots(medium.VolumeLabel);
  text[line++] = "";
  text[line++] = " To use another drive, enter the drive letter below. ";
  text[line++] = " To quit trying, press <Esc>. ";
  ui::Window window = 0;
  ui::BoxSpec spec;
  spec.escape = ui::EscapeAllowed::kYes;
  spec.mode = ui::BoxMode::kOneKey;
  spec.field_width = 1;
  spec.answer = Letter(drive);
  return ui::ShowBox(window, spec);
}

}  // namespace

bool IdentifyMedium(char& drive, const MediumIdentity& medium) {
  drive = common::UpperChar(drive);
  if (engine::DriveIsFixed(drive)) return false;
  const char starting_drive = drive;
  for (;;) {
    if (CheckMedia(drive, MediaTest::kRead, true, true)) return true;
    if (MediumIsRight(drive, medium)) return false;
    const ui::BoxResult reply = AskForRightMedium(drive, medium);
    if (reply.escaped) return true;
    const std::string& answer = reply.answer;
    const char letter = answer.empty() ? drive : common::UpperChar(answer[0]);
    if (engine::DriveIsAbsent(letter)) {
      if (ui::ShowPrompt("Drive " + Letter(letter) + " is not present.  Try again?",
                         ui::kPromptYesNo) != 'Y')
        return true;
      drive = starting_drive;
    } else if (engine::DriveIsFixed(letter)) {
      if (ui::ShowPrompt("Drive " + Letter(letter) + " is a non-removable drive.  Try again?",
                         ui::kPromptYesNo) != 'Y')
        return true;
      drive = starting_drive;
    } else {
      drive = letter;
    }
  }
}

// ---- VERIFYCORRECTMEDIA ----

namespace {

// Takes "KEYWORD = value" out of the line: the value up to the next blank,
// upper-cased. The keyword, the value and the one character after it leave
// the line. A keyword without "=" (only blanks may stand between them) has
// an empty value and only the keyword and the character after it go.
std::string TakeKeywordValue(std::string& line, std::string_view keyword) {
  const std::string upper = common::UpperCase(line);
  const size_t at = upper.find(keyword);
  if (at == std::string::npos) return {};
  size_t cursor = upper.find_first_not_of(' ', at + keyword.size());
  std::string value;
  size_t end = at + keyword.size();
  if (cursor != std::string::npos && upper[cursor] == '=') {
    const size_t start = upper.find_first_not_of(' ', cursor + 1);
    if (start == std::string::npos) {
      end = upper.size();
    } else {
      const size_t stop = upper.find(' ', start);
      end = stop == std::string::npos ? upper.size() : stop;
      value = upper.substr(start, end - start);
    }
  }
  line.erase(at, std::min(line.size(), end + 1) - at);
  return value;
}

}  // namespace

VerifyMediaRequest ParseVerifyMediaLine(std::string_view text) {
  std::string line(text);
  VerifyMediaRequest request;
  request.VolumeLabel = TakeKeywordValue(line, "VOLUMELABEL");
  if (request.VolumeLabel.size() > 11) platform::ReportFatalError("volume label too long");
  request.FileName = TakeKeywordValue(line, "FILENAME");
  if (request.FileName.size() > 12) platform::ReportFatalError("filename too long");
  engine::SplitWords(line);
  const std::string& drive_word = engine::Word(2);
  request.Drive = drive_word.empty() ? '\0' : common::UpperChar(drive_word[0]);
  for (int n = 3; n <= engine::Execution.WordCount; ++n) request.DiskName += " " + engine::Word(n);
  return request;
}

void HandleVERIFYCORRECTMEDIA(const common::Instruction& instruction) {
  // The line as executed: variables substituted, an INCASE option's "=n:" gone.
  const VerifyMediaRequest request = ParseVerifyMediaLine(instruction.line);
  char drive = request.Drive;
  const MediumIdentity medium{request.DiskName, request.FileName, request.VolumeLabel, false};
  if (!IdentifyMedium(drive, medium)) return;
  if (!engine::DriveIsRemovable(drive)) return;
  if (ui::ShowPrompt("Unrecognized media.  Continue anyway?", ui::kPromptYesNo) == 'N')
    ui::QuitInstallation(false);
}

// ---- the boot medium ----

void AskForBootMedium(char drive) {
  drive = common::UpperChar(drive);
  ui::ClearScreen();
  do {
    ui::ShowPrompt(
        "Please insert the media you start your computer with into drive " + Letter(drive) + ".",
        ui::kPromptAcknowledge);
    CheckMedia(drive, MediaTest::kWrite, true, true);
  } while (!dos::FileExists(Letter(drive) + ":\\COMMAND.COM"));
}

// ---- making a path ----

namespace {

[[noreturn]] void CannotCreate(std::string_view path) {
  ui::ShowPrompt("Unable to create directory " + std::string(path) + ".", ui::kPromptAcknowledge);
  platform::QuitInstallationNow();
}

// Creates one directory of a path, with the retries of the guarded
// operations; a user who stops trying ends the installation.
void CreateDirectory(const std::string& directory, std::string_view path) {
  int failures = 0;
  int noted_rounds = 0;
  for (;;) {
    dos::Guarded.DosErrorWord = 0;
    const uint16_t word = dos::CaptureOutcome(platform::OutcomeOf(platform::DosMakeDir, directory));
    if (word == 0) return;
    const uint8_t high = HighByte(word);
    if (IsRetryableDeviceCode(high)) {
      if (++failures < dos::kRetryLimit) continue;
      if (dos::AskTryAgain("creating directory")) CannotCreate(path);
      continue;
    }
    dos::ReactToDiskError("getting current directory");
    // Write protection and the like only set a flag there; while they
    // persist the user is asked, or the walk would never end.
    if ((high == dos::kWriteProtectedCode || high == platform::kCritOutOfPaper ||
         high == platform::kCritGeneralFailure) &&
        ++noted_rounds >= dos::Guarded.persistent_condition_limit) {
      noted_rounds = 0;
      if (dos::AskTryAgain("creating directory")) CannotCreate(path);
    }
  }
}

std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('\\', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!part.empty() || parts.empty())
      parts.emplace_back(part.substr(0, std::min<size_t>(part.size(), 12)));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

bool IsDrivePart(const std::string& part) {
  return part.size() == 2 && part[1] == ':';
}

}  // namespace

std::string MakePath(std::string_view requested, PathMode mode) {
  std::string path(requested);
  if (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':'))
    path.pop_back();
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\' && engine::DriveIsAbsent(path[0])) {
    ui::ShowPrompt("Required drive " + Letter(common::UpperChar(path[0])) + " is not present.",
                   ui::kPromptAcknowledge);
    platform::QuitInstallationNow();
  }
  if (dos::DirectoryExists(path)) return path;
  Trace("Path " + path + " didn't exist.");
  const std::vector<std::string> parts = PathParts(path);
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text = common::CollapseBackslashes(text + "\\");
    std::string noted = text;
    text += parts[i];
    // The drive itself was looked at above; only its directories are walked.
    if ((i == 0 && IsDrivePart(parts[i])) || dos::DirectoryExists(text)) continue;
    if (mode == PathMode::kFind) {
      Trace("LastPresent was  " + noted);
      return noted;
    }
    CreateDirectory(text, path);
  }
  if (dos::Guarded.DosErrorWord != 0) CannotCreate(path);
  return path;
}

// ---- the write test of a directory ----

bool DirectoryIsWritable(std::string_view path) {
  RetryPendingRemovals();
  const std::string directory = MakePath(path, PathMode::kFind);
  const std::string file =
      common::CollapseBackslashes(directory + "\\" + std::string(kWriteTestFile));
  Trace("trying to write " + file);
  const uint16_t word = TryTestFile(file);
  Trace("problemsave was " + dos::HexWord(word));
  return word == 0;
}

// ---- start-up ----

void RegisterInstallHooks() {
  // Measuring the space of a drive needs a ready, formatted medium, not a
  // writable one: the space check reads.
  engine::Hooks.check_media = [](char drive) {
    return !CheckMedia(drive, MediaTest::kRead, true, true);
  };
  engine::Hooks.queued_bytes = [] { return QueueSize(); };
}

void RegisterLibraryQueries() {
  engine::Library.file_is_in_library = [](std::string_view pattern) {
    return FileIsInLibrary(pattern);
  };
  engine::Library.directory_is_writable = [](std::string_view path) {
    return DirectoryIsWritable(path);
  };
  engine::Library.catalogue_read = [](format::LibraryState&& library) {
    install::Library = std::move(library);
  };
}

}  // namespace install
