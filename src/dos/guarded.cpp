/*
 * Runs DOS file and directory actions under a common error protocol, and rounds file sizes up to a
 * drive's clusters. An action runs through platform::OutcomeOf, CaptureOutcome folds its result
 * into one word, and the caller then repeats it, asks through AskTryAgain or hands the word to
 * ReactToDiskError. Guard holds that loop for the file operations; DosChDir, FileExists,
 * DirectoryExists and DosReadLine carry their own variants, where a plain failure is an ordinary
 * answer. They share Guarded, so DosErrorWord describes the latest operation and has to be read
 * before the next one starts.
 */
#include "dos/guarded.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/text.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/run_end.h"
#include "platform/sound.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace dos {

// A false result does not imply a nonzero DosErrorWord: giving up after ReactToDiskError returns
// with the word already cleared, so test the returned bool first. The reverse case is a block
// write that met a full disk, which returns true with the word set.
GuardedState Guarded;

namespace {

// Indexed by FileOpCode, so the order must follow that enum. The texts are phrases because they
// complete the sentences built in AskTryAgain ("We had a problem opening a file.") and in the
// fatal report of ReactToDiskError.
constexpr std::array<const char*, 7> kFileOperationNames = {
    "opening a file (1)", "opening a file", "creating a file (1)", "creating a file",
    "renaming a file",    "erasing a file", "closing a file",
};

uint8_t HighByte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
uint8_t LowByte(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}

// Codes 6 and 10 are also noted conditions. Guard, DosChDir, FileExists and DirectoryExists test
// this list first, so there they are repeated and do not reach ReactToDiskError; DosReadLine does
// not use this list and sends them straight to it.
bool IsRetryableDeviceCode(uint8_t code) {
  return code == 4 || code == 6 || code == 7 || code == 8 || code == 10 || code == 11;
}

// The conditions that ReactToDiskError only notes (write protection, a seek
// error, paper, a write fault, general failure) would be retried for ever
// while they persist; after a few rounds in a row the user is asked whether
// to go on trying.
bool IsNotedCondition(uint8_t code) {
  return code == kWriteProtectedCode || code == 6 || code == 9 || code == 10 || code == 12;
}

}  // namespace

bool GiveUpOnNotedCondition(uint8_t code, int& rounds, std::string_view question) {
  // The increment stands behind the || so that other codes do not count as rounds. With the limit
  // at 3, two noted failures return false (go on trying) and the third asks.
  if (!IsNotedCondition(code) || ++rounds < Guarded.persistent_condition_limit) return false;
  // Cleared before asking, so that a user who chooses to go on gets a full set of rounds before
  // the next question.
  rounds = 0;
  return AskTryAgain(question);
}

namespace {

// Runs one DOS action under the guarded-operation protocol: silent retries
// of the retryable device errors, then the question; other device errors go
// to ReactToDiskError. `retry` prepares a repetition (block reads and writes
// seek back); `search` makes a failure without a device error final, as
// find-first and find-next need.
template <typename Action, typename Retry>
bool Guard(Action action, Retry retry, std::string_view question, std::string_view problem,
           bool search = false) {
  // Lives outside both loops because every reaction to a noted condition starts a new outer round;
  // declared further in, it would never reach the limit.
  int noted_rounds = 0;
  for (;;) {
    // Starts anew after a reaction, but not after the question: once 15 failures have led to it,
    // each further retryable failure in the same round asks again at once.
    int failures = 0;
    bool first = true;
    for (;;) {
      // Skipped on the first pass because nothing has to be undone yet; after a reaction the call
      // at the end of the outer loop has already prepared the repetition.
      if (!first) retry();
      first = false;
      Guarded.DosErrorWord = 0;
      const uint16_t word = CaptureOutcome(platform::OutcomeOf(action));
      if (word == 0) return true;
      const uint8_t high = HighByte(word);
      // Without `search`, a plain I/O error leaves the inner loop and ends in the default case of
      // ReactToDiskError, which reports it as fatal. For a search it just means that nothing was
      // found.
      if (high == 0 && search) return false;
      if (IsRetryableDeviceCode(high)) {
        // Failures 1 to 14 repeat silently, the 15th brings the question.
        if (++failures < kRetryLimit) continue;
        if (AskTryAgain(question)) return false;
        continue;
      }
      break;
    }
    // Taken before the reaction, because ReactToDiskError sets DosErrorWord back to 0.
    const uint8_t code = HighByte(Guarded.DosErrorWord);
    ReactToDiskError(problem);
    if (GiveUpOnNotedCondition(code, noted_rounds, question)) return false;
    retry();
  }
}

// For actions that can simply be run again, with no position to restore.
template <typename Action>
bool Guard(Action action, std::string_view question, std::string_view problem,
           bool search = false) {
  return Guard(
      action, [] {}, question, problem, search);
}

// 1 for A, 2 for B and so on, as DOS numbers drives; 0 when the path names no drive, which stands
// for the current one.
uint8_t DriveNumberOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':')
    return static_cast<uint8_t>(common::UpperChar(path[0]) - 'A' + 1);
  return 0;
}

char DriveLetterOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return common::UpperChar(path[0]);
  return platform::DosGetCurrentDrive();
}

// A read of a text file that failed leaves its outcome pending.
constexpr int kTextReadFailed = -2;

// Reads more of a text file after what the buffer holds, dropping what lies
// before the line being read. False at the end of the file or on a failure.
bool FillTextBuffer(DosFile& file) {
  char chunk[4096];
  // A result of 0 means the end of the file or a failure alike. The outcome is left pending so
  // that ReadFailed can tell the two apart.
  const uint32_t got = platform::DosRead(file.handle, chunk, sizeof chunk);
  if (got == 0) return false;
  // Only text before the current line is dropped, so a line crossing a block border can still be
  // read again from its start. With the line at 4000 and the position at 4096, 96 characters stay,
  // the position becomes 96 and the line start 0.
  file.text_buffer.erase(0, file.text_line_start);
  file.text_position -= file.text_line_start;
  file.text_line_start = 0;
  file.text_buffer.append(chunk, got);
  return true;
}

// Peeks rather than takes: DosReadLine must still find the outcome when it calls CaptureOutcome
// after the line.
bool ReadFailed() {
  const platform::DosOutcome& outcome = platform::PeekDosOutcome();
  return outcome.io_result != 0 || outcome.critical.occurred;
}

// The next character of a text file without taking it; -1 at the end,
// kTextReadFailed when reading failed (not the end: it may be read again).
int PeekText(DosFile& file) {
  if (file.text_eof) return -1;
  if (file.text_position >= file.text_buffer.size() && !FillTextBuffer(file)) {
    // text_eof stays clear here, otherwise the repetition in DosReadLine would see the end of the
    // file instead of reading again.
    if (ReadFailed()) return kTextReadFailed;
    file.text_eof = true;
    return -1;
  }
  // The cast keeps characters from 80h up positive. As a signed char, FFh would be -1 and look
  // like the end of the file.
  const auto c = static_cast<uint8_t>(file.text_buffer[file.text_position]);
  if (c == 0x1A) {  // Ctrl-Z ends a DOS text file
    // The position stays on the Ctrl-Z; the flag is what stops later calls, so text behind it is
    // not delivered.
    file.text_eof = true;
    return -1;
  }
  return c;
}

}  // namespace

DriveTableQueries DriveTable;

namespace {

bool DriveIsAbsent(char letter) {
  return DriveTable.drive_is_absent != nullptr && DriveTable.drive_is_absent(letter);
}
bool DriveIsRemovable(char letter) {
  return DriveTable.drive_is_removable != nullptr && DriveTable.drive_is_removable(letter);
}
char CommandLineDrive() {
  return DriveTable.command_line_drive != nullptr ? DriveTable.command_line_drive() : 0;
}

}  // namespace

// Also restores the cluster values and the retry limit to their defaults. DriveTable is separate
// and keeps its connections.
void ResetGuardedState() {
  Guarded = GuardedState{};
}

uint16_t CaptureOutcome() {
  return CaptureOutcome(platform::TakeDosOutcome());
}

uint16_t CaptureOutcome(const platform::DosOutcome& outcome) {
  uint16_t word = LowByte(outcome.io_result);
  if (outcome.critical.occurred) {
    // A high byte of 0 means "no device error" everywhere here, so device code 0 has to be
    // renumbered. Write protection with an I/O result of 0 thus gives 0D00h, not a word that reads
    // as success.
    const uint8_t code = outcome.critical.code == 0 ? kWriteProtectedCode : outcome.critical.code;
    word = static_cast<uint16_t>(word | (code << 8));
    Guarded.LastCriticalDrive = outcome.critical.drive;
  }
  Guarded.DosErrorWord = word;
  return word;
}

// Leaves Guarded.DosErrorWord as it was; just the pending outcome of the platform is cleared.
void DiscardOutcome() {
  platform::TakeDosOutcome();
}

std::string HexWord(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

void ErrorBeep() {
  if (ui::Look.SoundOn) platform::Beep(500, 100);
}

// Mind the sense: true means stop, so callers give up on true.
bool AskTryAgain(std::string_view operation_text) {
  return ui::ShowPrompt("We had a problem " + std::string(operation_text) + ".  Try again?",
                        ui::kPromptYesNo) == 'N';
}

char ReactToDiskError(std::string_view operation_text) {
  // The flags describe the latest reaction alone; whoever needs them must read them before another
  // disk error is handled.
  Guarded.Conditions = DriveConditions{};
  platform::ConsoleWriteLine();
  const platform::CursorState cursor = platform::GetCursor();
  ErrorBeep();
  // Copied before any message is shown, since the word is used in the texts below and cleared at
  // the end.
  const uint16_t word = Guarded.DosErrorWord;
  char answer = 0;
  switch (HighByte(word)) {
    // This case and the others that set a flag without a prompt return 0 and show no message. The
    // caller learns of them through Conditions, and GiveUpOnNotedCondition bounds their
    // repetition.
    case kWriteProtectedCode:
      Guarded.Conditions.write_protected = true;
      break;
    case 2: {
      Guarded.Conditions.not_ready = true;
      const char letter = static_cast<char>('A' + Guarded.LastCriticalDrive);
      answer = ui::ShowPrompt("Please close drive " + std::string(1, letter) +
                                  "'s door or check the media. " + HexWord(word),
                              ui::kPromptAcknowledge);
      break;
    }
    case 7:
      ui::ShowPrompt("Unrecognized disk format.", ui::kPromptAcknowledge);
      platform::RestoreCursor(cursor);
      ui::FlushKeys();
      // The key read here, not the answer to the prompt above, is what is returned; LastAnswer is
      // set to match. Flushing first keeps keys typed ahead from being taken for it.
      answer = ui::UpperKey(static_cast<char>(platform::ReadKey() & 0xFF));
      ui::Prompts.LastAnswer = answer;
      break;
    case 8:
      ErrorBeep();
      answer = ui::ShowPrompt("Sorry, but there isn't sufficient memory available.",
                              ui::kPromptAcknowledge);
      break;
    case 9:
    case 10:
      Guarded.Conditions.write_fault = true;
      break;
    case 6:
    case 12:
      Guarded.Conditions.unformatted = true;
      break;
    case 5:
      platform::ReportFatalError("file is read-only");
    // Plain I/O errors arrive here too, as their high byte is 0: word 0002h while opening gives
    // "Code is 0002 while opening a file".
    default:
      platform::ReportFatalError("Code is " + HexWord(word) + " while " +
                                 std::string(operation_text));
  }
  Guarded.DosErrorWord = 0;
  return answer;
}

bool DosFileOp(DosFile& file, FileOpCode code) {
  // Returns before the name lookup, so the table entry at index 4 is not used for this code. Codes
  // outside the enum also succeed without doing anything, through the default case below.
  if (code == kNoOperation) return true;
  const char* text = (code >= 0 && code <= 6) ? kFileOperationNames[static_cast<size_t>(code)] : "";
  switch (code) {
    case kOpenRecord1:
    case kOpenRecord128:
    case kCreateRecord1:
    case kCreateRecord128: {
      const bool create = code == kCreateRecord1 || code == kCreateRecord128;
      const uint16_t record = (code == kOpenRecord1 || code == kCreateRecord1) ? 1 : 128;
      return Guard(
          [&] {
            // Set along with the open, because seeks, transfers and DosFileSize count in records
            // of this size.
            file.record_size = record;
            file.handle = create ? platform::DosCreate(file.name, 0, record)
                                 : platform::DosOpen(file.name, file.open_mode, record);
          },
          text, text);
    }
    case kErase:
      return Guard([&] { platform::DosErase(file.name); }, text, text);
    case kClose:
      return Guard(
          [&] {
            platform::DosClose(file.handle);
            file.handle = -1;
          },
          text, text);
    default:
      return true;
  }
}

bool DosTextFileOp(DosFile& file, FileOpCode code) {
  if (code != 1 && code != 3 && code != 5 && code != 6)
    platform::ReportFatalError("illegal text file operation request");
  // The read state is reset for all four codes, so a DosFile that is used again does not deliver
  // buffered text or an end mark from its previous file.
  file.text_mode = true;
  file.text_buffer.clear();
  file.text_position = 0;
  file.text_line_start = 0;
  file.text_eof = false;
  const char* text = kFileOperationNames[static_cast<size_t>(code)];
  switch (code) {
    case 1:
      // Text files open for reading whatever open_mode says; that field serves DosFileOp.
      return Guard([&] { file.handle = platform::DosOpen(file.name, platform::OpenMode::kRead); },
                   text, text);
    case 3:
      return Guard([&] { file.handle = platform::DosCreate(file.name); }, text, text);
    case 5:
      return Guard([&] { platform::DosErase(file.name); }, text, text);
    default:
      return Guard(
          [&] {
            platform::DosClose(file.handle);
            file.handle = -1;
          },
          text, text);
  }
}

bool DosSeek(DosFile& file, int32_t record) {
  // Multiplied in 64 bits, as the product can pass 32: record 40,000,000 of 128 bytes lies at
  // 5,120,000,000.
  const int64_t offset = int64_t{record} * file.record_size;
  return Guard(
      [&] { platform::DosSeek(file.handle, offset, platform::SeekOrigin::kStart, nullptr); },
      "doing a file seek", "file seek operation");
}

namespace {

template <typename Transfer>
bool GuardedTransfer(DosFile& file, Transfer transfer, std::string_view text,
                     std::string_view reseek_message) {
  uint32_t start = 0;
  // The position is noted before the first try, since a failed transfer may have moved it. Running
  // the query through OutcomeOf keeps its outcome apart from that of the transfer.
  platform::OutcomeOf(platform::DosFilePosition, file.handle, start);
  return Guard(
      transfer,
      [&] {
        // DosSeek counts in records, so the byte position is divided first: 384 with 128-byte
        // records is record 3. This is exact as long as transfers start on a record boundary.
        if (!DosSeek(file, static_cast<int32_t>(start / file.record_size)))
          platform::ReportFatalError(reseek_message);
      },
      text, text);
}

}  // namespace

bool DosBlockRead(DosFile& file, void* buffer, uint32_t records, uint32_t& records_read) {
  records_read = 0;
  return GuardedTransfer(
      file,
      [&] {
        const uint32_t bytes = platform::DosRead(file.handle, buffer, records * file.record_size);
        // Whole records only: 300 bytes in records of 128 count as 2. A short count at the end of
        // the file is a success, so callers must compare it with the number asked for.
        records_read = bytes / file.record_size;
      },
      "reading a buffer", "unable to re-seek file read location");
}

namespace {

// A block write under the guarded protocol from `start`, the file position
// it began at; `write` gives the bytes written in one try.
template <typename Write>
bool GuardedBlockWrite(DosFile& file, uint32_t start, uint32_t& records_written, Write write) {
  records_written = 0;
  bool disk_full = false;
  const bool ok = Guard(
      [&] {
        records_written = write() / file.record_size;
        // A block write with a count does not fail on a full disk: it writes
        // what fits and the caller sees the short count.
        const platform::DosOutcome& outcome = platform::PeekDosOutcome();
        disk_full = outcome.io_result == platform::kRtDiskWriteError && !outcome.critical.occurred;
        // Taking the outcome makes Guard see a success. Left pending, the full disk would be
        // treated as a plain I/O error and reported as fatal.
        if (disk_full) platform::TakeDosOutcome();
      },
      [&] {
        if (!DosSeek(file, static_cast<int32_t>(start / file.record_size)))
          platform::ReportFatalError("unable to re-seek file write location");
      },
      "writing a buffer", "writing a buffer");
  // Guard leaves the word at 0 on success, so the full disk is put back afterwards. The caller
  // gets true, a short count and this code.
  if (ok && disk_full) Guarded.DosErrorWord = platform::kRtDiskWriteError;
  return ok;
}

}  // namespace

bool DosBlockWrite(DosFile& file, const void* buffer, uint32_t records, uint32_t& records_written) {
  uint32_t start = 0;
  platform::OutcomeOf(platform::DosFilePosition, file.handle, start);
  return GuardedBlockWrite(file, start, records_written, [&] {
    return platform::DosWrite(file.handle, buffer, records * file.record_size);
  });
}

void DosBlockWriteBegin(DosFile& file, const void* buffer, uint32_t records) {
  // Kept in the file because the matching DosBlockWriteEnd needs the starting position for a
  // repetition and can no longer ask for it once the write has begun.
  platform::OutcomeOf(platform::DosFilePosition, file.handle, file.write_start);
  platform::DosWriteBegin(file.handle, buffer, records * file.record_size);
}

bool DosBlockWriteEnd(DosFile& file, const void* buffer, uint32_t records,
                      uint32_t& records_written) {
  // The first try is the write begun; a repetition writes again in full.
  bool begun = true;
  return GuardedBlockWrite(file, file.write_start, records_written, [&] {
    // exchange yields true once, so the first pass collects the write already begun. Later passes,
    // after the seek back, write the same buffer again, which is why it must not change before the
    // end call.
    if (!std::exchange(begun, false))
      return platform::DosWrite(file.handle, buffer, records * file.record_size);
    return platform::DosWriteEnd(file.handle);
  });
}

bool DosRename(DosFile& file, std::string_view new_name) {
  const bool ok = Guard([&] { platform::DosRenameFile(file.name, new_name); }, "renaming a file",
                        "renaming a file");
  // The name follows only a successful rename; after a failure the variable still refers to the
  // old file.
  if (ok) file.name = std::string(new_name);
  return ok;
}

bool DosCreateNewFile(DosFile& file, bool& taken) {
  const char* text = kFileOperationNames[kCreateRecord1];
  taken = false;
  return Guard(
      [&] {
        file.record_size = 1;
        file.open_mode = platform::OpenMode::kReadWrite;
        file.handle = platform::DosCreateNew(file.name);
        const platform::DosOutcome& outcome = platform::PeekDosOutcome();
        taken = outcome.io_result == platform::kDosFileExists && !outcome.critical.occurred;
        // Taken out so that Guard neither asks nor reports. The function then returns true
        // although nothing was created, so callers must check `taken` as well as the result.
        if (taken) platform::TakeDosOutcome();
      },
      text, text);
}

bool DosPutInPlace(DosFile& file, std::string_view name, platform::ReadOnlyTarget read_only) {
  // Putting the complete file in place is the create of its target: a
  // failure reads as that create's would.
  const char* text = kFileOperationNames[kCreateRecord1];
  const bool ok = Guard([&] { platform::DosPutInPlace(file.handle, name, read_only); }, text, text);
  if (ok) file.name = std::string(name);
  return ok;
}

int32_t DosFileSize(DosFile& file) {
  uint32_t size = 0;
  if (!platform::WithOutcome(platform::DosFileSize, file.handle, size).value) return -1;
  // An incomplete last record is not counted: 300 bytes in records of 128 give 2.
  return static_cast<int32_t>(size / file.record_size);
}

bool DosGetDir(int drive, std::string& path) {
  std::string relative;
  const bool ok = Guard([&] { platform::DosGetCurrentDir(static_cast<uint8_t>(drive), relative); },
                        "getting current directory", "getting current directory");
  // Drive 0 is the current drive and 1 is A, so 3 gives 'C'. The path is filled in even when the
  // query failed; use it only if the result is true.
  const char letter =
      drive == 0 ? platform::DosGetCurrentDrive() : static_cast<char>('A' + drive - 1);
  path = std::string(1, letter) + ":\\" + relative;
  return ok;
}

bool DosChDir(std::string_view path) {
  int failures = 0;
  for (;;) {
    Guarded.DosErrorWord = 0;
    const uint16_t word = CaptureOutcome(platform::OutcomeOf([&] {
      // Changing a directory in DOS does not switch drives, so a path with a drive letter needs
      // this second step. It is skipped when the change failed, leaving the current drive alone.
      if (platform::DosChangeDir(path) && DriveNumberOf(path) != 0)
        platform::DosSetCurrentDrive(DriveLetterOf(path));
    }));
    if (word == 0) return true;
    const uint8_t high = HighByte(word);
    // Unlike in Guard, a plain failure is an answer for the caller and not a fatal error.
    if (high == 0) return false;
    if (IsRetryableDeviceCode(high)) {
      // The 15th failure in a row gives up without asking the user.
      if (++failures >= kRetryLimit) return false;
      continue;
    }
    ReactToDiskError("changing directories");
    failures = 0;
  }
}

bool DosFindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record) {
  return Guard([&] { platform::DosFindFirst(pattern, attributes, record); }, "finding first file",
               "finding first file", true);
}

bool DosFindNext(SearchRecord& record) {
  return Guard([&] { platform::DosFindNext(record); }, "finding next file", "finding next file",
               true);
}

bool FileExists(std::string_view path) {
  int noted_rounds = 0;
  for (;;) {
    // Checked again in each outer round, and before any disk access, so a drive the table calls
    // absent causes no device error.
    if (path.find(":\\") != std::string_view::npos && !path.empty() &&
        DriveIsAbsent(common::UpperChar(path[0])))
      return false;
    int failures = 0;
    for (;;) {
      Guarded.DosErrorWord = 0;
      // A fresh record for each try, so that dos_error cannot come from an earlier one.
      SearchRecord record;
      const uint16_t word =
          CaptureOutcome(platform::OutcomeOf(platform::DosFindFirst, path, uint8_t{0x2F}, record));
      const bool provisional =
          !(record.dos_error == 2 || record.dos_error == 3 || record.dos_error == 18);
      // A word of 0 is not enough for true: the search record can still carry one of the three
      // codes tested above.
      if (word == 0) return provisional;
      const uint8_t high = HighByte(word);
      if (high == 0) return false;
      if (IsRetryableDeviceCode(high)) {
        if (++failures < kRetryLimit) continue;
        if (AskTryAgain("checking for file existence")) return false;
        continue;
      }
      ReactToDiskError("UTILITY2.4");
      if (GiveUpOnNotedCondition(high, noted_rounds, "checking for file existence")) return false;
      break;
    }
  }
}

bool DirectoryExists(std::string_view path) {
  int noted_rounds = 0;
  for (;;) {
    // The first character is taken as the drive letter here and below, so callers have to pass a
    // path that begins with one.
    if (path.empty() || DriveIsAbsent(common::UpperChar(path[0]))) return false;
    // A root such as "C:\" counts as existing without touching the disk.
    if (path.size() == 3 && path.find(":\\") != std::string_view::npos) return true;
    const char letter = common::UpperChar(path[0]);
    // The test works by really changing to the directory, so both the drive's own directory and
    // the default one are saved first and restored at the end.
    std::string drive_dir;
    std::string default_dir;
    if (!DosGetDir(letter - 'A' + 1, drive_dir))
      platform::ReportFatalError("getting current directory for drive " + std::string(1, letter));
    if (!DosGetDir(0, default_dir))
      platform::ReportFatalError("getting current directory for default drive");
    // Just a shortcut with an exact comparison; a path that differs in case goes on to the real
    // test.
    if (drive_dir == path) return true;
    bool answer = false;
    bool repeat = false;
    int failures = 0;
    for (;;) {
      Guarded.DosErrorWord = 0;
      const uint16_t word = CaptureOutcome(platform::OutcomeOf(platform::DosChangeDir, path));
      if (word == 0) {
        answer = true;
        break;
      }
      const uint8_t high = HighByte(word);
      if (high == 0) {
        if (LowByte(word) == 3) return false;  // nothing was changed
        break;
      }
      if (IsRetryableDeviceCode(high)) {
        if (++failures < kRetryLimit) continue;
        if (AskTryAgain("checking for directory")) break;
        // Starting over resets `failures`, so the user gets another 14 silent repetitions before
        // the next question, unlike in Guard.
        repeat = true;
        break;
      }
      ReactToDiskError("checking for directory");
      // The failed change of directory changed nothing: given up, the
      // answer is false like a path that is not there.
      if (GiveUpOnNotedCondition(high, noted_rounds, "checking for directory")) break;
      repeat = true;
      break;
    }
    // Skips the restoring below, which is not needed as the failed change left the directories as
    // they were.
    if (repeat) continue;
    platform::OutcomeOf([&] {
      platform::DosChangeDir(drive_dir);
      // When the tested path lies on another drive, the default directory and drive are set again
      // after that drive's own directory.
      if (common::UpperChar(drive_dir[0]) != common::UpperChar(default_dir[0])) {
        platform::DosChangeDir(default_dir);
        platform::DosSetCurrentDrive(common::UpperChar(default_dir[0]));
      }
    });
    return answer;
  }
}

bool DosTextAtEnd(DosFile& file) {
  // A read that fails here is made again by the next DosReadLine, which
  // meets its outcome then: nothing of it stays pending.
  return platform::WithOutcome([&] { return PeekText(file) < 0; }).value;
}

std::string DosReadLine(DosFile& file, size_t max_length) {
  int noted_rounds = 0;
  for (;;) {
    // Clears what earlier actions left, so that the word captured after the line belongs to this
    // read.
    DiscardOutcome();
    file.text_line_start = file.text_position;
    std::string line;
    int c = PeekText(file);
    // An empty result also stands for an empty line; DosTextAtEnd tells the two apart. A failed
    // first read gives kTextReadFailed instead, skips the loop and is handled below.
    if (c == -1) return {};
    // One line of at most 255 characters; the rest of a longer line is skipped.
    for (; c >= 0; c = PeekText(file)) {
      ++file.text_position;
      if (c == '\r') {
        // CR LF counts as one line end, and a lone CR or LF ends the line too. If looking for the
        // LF fails, the pending outcome makes the whole line be read again.
        if (PeekText(file) == '\n') ++file.text_position;
        break;
      }
      if (c == '\n') break;
      if (line.size() < 255) line.push_back(static_cast<char>(c));
    }
    const uint16_t word = CaptureOutcome();
    if (word == 0) return line.substr(0, max_length);
    // A plain read error would only come again: the file ends there.
    if (HighByte(word) == 0) {
      // Makes later reads return empty as well, so a caller looping until the end of the file
      // stops.
      file.text_eof = true;
      return {};
    }
    // A device error: the line is read again from its start once it is
    // reacted to, unless a noted condition lasts and the user stops.
    file.text_position = file.text_line_start;
    ReactToDiskError("reading file");
    if (GiveUpOnNotedCondition(HighByte(word), noted_rounds, "reading file")) {
      file.text_eof = true;
      return {};
    }
  }
}

uint32_t DriveClusterSize(char drive_letter, uint32_t& mask) {
  const char letter = common::UpperChar(drive_letter);
  // Removable drives get a fixed 512 without a query, so no medium has to be inserted.
  if (DriveIsRemovable(letter)) {
    mask = 511;
    return 512;
  }
  platform::DriveSpace space;
  if (!platform::WithOutcome(platform::DosGetFreeSpace, static_cast<uint8_t>(letter - 'A' + 1),
                             space)
           .value)
    return 0;
  const auto size = static_cast<uint32_t>(space.cluster_bytes());
  // Works as a mask only for powers of two: 4096 gives 4095, the low bits that lie within a
  // cluster. When the query above fails, 0 is returned and the mask is left unchanged.
  mask = size - 1;
  return size;
}

void SelectClusterDrive(char drive_letter) {
  // For the ON DRIVE drive the cluster values selected before stay in force.
  if (common::UpperChar(drive_letter) == CommandLineDrive()) return;
  uint32_t mask = Guarded.ClusterMask;
  const uint32_t size = DriveClusterSize(drive_letter, mask);
  Guarded.ClusterSize = size;
  Guarded.ClusterMask = mask;
}

uint32_t ClusterAlignedSize(uint32_t size) {
  // An empty file is counted as one whole cluster.
  if (size == 0) return Guarded.ClusterSize;
  // With clusters of 4096, a size of 5000 has 904 bytes over, is cut to 4096 and raised to 8192.
  // An exact 8192 is returned unchanged.
  if ((size & Guarded.ClusterMask) != 0) return (size & ~Guarded.ClusterMask) + Guarded.ClusterSize;
  return size;
}

}  // namespace dos
