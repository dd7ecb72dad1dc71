// The guarded DOS operations: every file and directory access of the
// installer passes through here. Each performs one DOS action, retries device
// failures silently, then asks the user, and leaves the outcome in
// DosErrorWord (I/O result in the low byte, device error code in the high).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace dos {

constexpr int kRetryLimit = 15;
constexpr uint8_t kWriteProtectedCode = 13;  // DOS reports write protection as code 0

/// Operation codes of DosFileOp and DosTextFileOp.
enum FileOpCode : int {
  kOpenRecord1 = 0,
  kOpenRecord128 = 1,
  kCreateRecord1 = 2,
  kCreateRecord128 = 3,
  kNoOperation = 4,  // DosFileOp: does nothing and succeeds
  kErase = 5,
  kClose = 6,
};

/// An untyped or text file variable: a DOS name assigned to it, and the
/// handle while it is open.
struct DosFile {
  std::string name;
  int handle = -1;
  uint32_t record_size = 1;
  bool text_mode = false;
  /// How an open (codes 0 and 1) opens the file; creating always gives both.
  platform::OpenMode open_mode = platform::OpenMode::kRead;
  /// Where a block write begun and not yet ended started.
  uint32_t write_start = 0;
  // Text files read through a small buffer; lines end with CR LF, Ctrl-Z ends.
  std::string text_buffer;
  size_t text_position = 0;
  size_t text_line_start = 0;  // kept in the buffer, so that a failed line is read again
  bool text_eof = false;
};

/// A find-first/next search record (name, attr, size, time, date, dos_error).
using SearchRecord = platform::SearchRecord;

/// Why a medium could not be used; set by ReactToDiskError.
struct DriveConditions {
  bool not_ready = false;
  bool write_protected = false;
  bool unformatted = false;
  bool write_fault = false;
};

/// What the guarded operations ask of the engine's drive table (the probe
/// fills it); connected at start-up. Unconnected, every drive is present and
/// fixed and there is no ON DRIVE drive.
struct DriveTableQueries {
  bool (*drive_is_absent)(char letter) = nullptr;
  bool (*drive_is_removable)(char letter) = nullptr;
  char (*command_line_drive)() = nullptr;  // ON DRIVE x, 0 for none
};
extern DriveTableQueries DriveTable;

struct GuardedState {
  uint16_t DosErrorWord = 0;
  DriveConditions Conditions;
  uint32_t ClusterSize = 512;
  uint32_t ClusterMask = 511;
  /// How often a persisting write protection, paper or general failure is
  /// tried again before the operation gives up (the retry loop must end).
  int persistent_condition_limit = 3;
  /// The drive of the last critical error, 0 = A, for the messages that name it.
  uint8_t LastCriticalDrive = 0;
};

extern GuardedState Guarded;
void ResetGuardedState();

/// Keeps an outcome (of platform::OutcomeOf, say) in DosErrorWord and
/// returns that word.
uint16_t CaptureOutcome(const platform::DosOutcome& outcome);
/// Reads and clears the pending outcome into DosErrorWord.
uint16_t CaptureOutcome();
/// Capture and discard: clears whatever a previous DOS action left behind.
void DiscardOutcome();

bool DosFileOp(DosFile& file, FileOpCode code);
bool DosTextFileOp(DosFile& file, FileOpCode code);
bool DosSeek(DosFile& file, int32_t record);
bool DosBlockRead(DosFile& file, void* buffer, uint32_t records, uint32_t& records_read);
bool DosBlockWrite(DosFile& file, const void* buffer, uint32_t records, uint32_t& records_written);
/// DosBlockWrite in two halves: the host writes while the caller decodes the
/// next block (no DOS call in between). End gives what DosBlockWrite would,
/// with the same questions; the buffer must stay as it is until then.
void DosBlockWriteBegin(DosFile& file, const void* buffer, uint32_t records);
bool DosBlockWriteEnd(DosFile& file, const void* buffer, uint32_t records,
                      uint32_t& records_written);
bool DosRename(DosFile& file, std::string_view new_name);
/// Creates a new file (never an existing one) of 1-byte records with the
/// questions of a create; `taken` tells, with no question asked, that the
/// name exists, and the caller picks another.
bool DosCreateNewFile(DosFile& file, bool& taken);
/// Puts a new file in place under `name` in one step (platform::DosPutInPlace)
/// with the questions of the create it stands for; the file stays open.
bool DosPutInPlace(DosFile& file, std::string_view name, platform::ReadOnlyTarget read_only);
/// File size in records of the open file, or -1.
int32_t DosFileSize(DosFile& file);
bool DosGetDir(int drive, std::string& path);
bool DosChDir(std::string_view path);
bool DosFindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record);
bool DosFindNext(SearchRecord& record);
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
/// One line of an open text file cut to max_length; empty at end of file.
std::string DosReadLine(DosFile& file, size_t max_length);
bool DosTextAtEnd(DosFile& file);

/// Notes or reports a disk problem by its critical-error code; returns the
/// key that answered the message shown (upper case), 0 when none was shown.
char ReactToDiskError(std::string_view operation_text);
/// After ReactToDiskError returned for a device error `code`: true when it
/// is one that ReactToDiskError only notes (write protection, a seek error,
/// paper, a write fault, general failure), it has persisted for a few rounds
/// in a row (`rounds` counts them), and the user, asked with the question,
/// answers that trying should stop.
bool GiveUpOnNotedCondition(uint8_t code, int& rounds, std::string_view question);
/// Asks "We had a problem ... Try again?"; true when the answer is "N".
bool AskTryAgain(std::string_view operation_text);
void ErrorBeep();

uint32_t DriveClusterSize(char drive_letter, uint32_t& mask);
void SelectClusterDrive(char drive_letter);
uint32_t ClusterAlignedSize(uint32_t size);

/// Four upper-case hexadecimal digits of a word.
std::string HexWord(uint16_t value);

}  // namespace dos
