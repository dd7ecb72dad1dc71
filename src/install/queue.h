// The file queue: which library files a script has selected for the next
// fetch. The queue is state attached to the in-memory catalogue (each file's
// queue state byte and target directory override) plus a set of selected
// file groups and the number of the medium believed to be in the source
// drive. The queue instructions, the name matching, the sizes of the queue
// and the fetch that empties it live here.
#pragma once

#include "common/instruction.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "install/catalogue.h"

namespace install {

constexpr std::string_view kNoLibraryForQueue = "no library for queued files";
constexpr std::string_view kUnableToAddDirectory = "unable to add directory";

// Catalogue sizes above which a queue instruction shows the one-moment box.
constexpr size_t kPleaseWaitQueueFiles = 150;  // QUEFILES, QUEFILEGROUP
constexpr size_t kPleaseWaitQueueAll = 200;    // QUEALLFILES, UNQUEALLFILES
constexpr size_t kPleaseWaitFetch = 100;       // GETQUEDFILES, QueuedBytes

// Below this largest free memory block, QUEFILES fetches what it queued at once.
constexpr int64_t kQueueMemoryReserve = 10000;

/// The fetch that GETQUEDFILES and the memory-short QUEFILES run.
using FetchFunction = void (*)(bool thermometer, bool quiet, bool one_per_line);

struct QueueState {
  bool GroupSetCreated = false;  // the set exists once a queue instruction used it
  std::bitset<256> GroupSet;     // members 1..255; 0 never enters
  uint8_t CurrentMedium = 1;     // the medium believed to be in the source drive
  /// The extraction run over the queue; null = install::FetchQueuedFiles.
  /// Tests put a stub here.
  FetchFunction Fetch = nullptr;

  void Reset() { *this = QueueState{}; }
};

extern QueueState Queue;

/// Everything as at program start: nothing queued, no group set, medium 1.
void ResetQueue();

// ---- name matching ----

/// True when a request (a name or a pattern with "*" and "?") matches a file
/// record's name. Both are compared exactly: the caller upper-cases a request
/// when it should ignore case. "*" stands for any ending of the base or of
/// the extension; "?" (and ";") match any character or none.
bool NameMatches(std::string_view request, std::string_view record_name);

/// FILEISINLIBRARY: some file record's name matches the text as given (not
/// upper-cased, so lower-case letters never match).
bool FileIsInLibrary(std::string_view pattern);

// ---- queue questions ----

/// A file counts as queued when its queue state is nonzero or one of its
/// groups is in the group set.
bool FileIsQueued(const format::LibraryFile& file);
bool GroupIsSelected(uint8_t group);

/// The bytes the queued files need: the unpacked sizes of the files whose
/// queue state is nonzero (the group set does not count), each aligned to
/// clusters when `align_to_clusters` is set and the installation drive is not
/// the ON DRIVE drive; with `stop_at_first` the total at the first such file;
/// [ADDITIONALSPACEREQUIRED] added to a nonzero total when `add_extra` is set.
int32_t QueuedBytes(bool stop_at_first, bool add_extra, bool align_to_clusters);

/// QUESIZE: QueuedBytes(false, true, true).
int32_t QueueSize();

/// True when some file's queue state is nonzero: files selected but not
/// installed, for the quit sequence.
bool FilesStillQueued();

// ---- queue operations ----

/// The directory named after TO: looked up in the directory list (upper-cased,
/// compared without regard to case and surrounding blanks) or added to it.
/// Fatal "unable to add directory" when the list is full.
uint16_t TargetDirectoryNumber(std::string_view directory);

/// Queues one file with its default handling code and the given override,
/// and adds its groups to the group set.
void QueueFile(format::LibraryFile& file, uint16_t override_directory);

/// Adds a group (1..255) to the group set, creating the set when needed.
void SelectGroup(uint8_t group);

/// Until nothing changes: every file with a group in the set adds all its
/// groups to the set. Does nothing while no group set exists.
void CloseGroupSet();

/// What UNQUEALLFILES does: every queue state and override 0, no group set.
void ClearQueue();

/// Runs the extraction over the queue (Queue.Fetch or FetchQueuedFiles) and
/// then empties the queue.
void FetchQueue(bool thermometer, bool quiet, bool one_per_line);

// ---- the instructions (Execution.Words / WordCount) ----

void HandleQUEFILES(
    const common::Instruction& instruction);  // consumes the lines up to ENDQUEFILES
void HandleQUEFILEGROUP(const common::Instruction& instruction);
void HandleQUEALLFILES(const common::Instruction& instruction);
void HandleUNQUEALLFILES(const common::Instruction& instruction);
void HandleGETQUEDFILES(const common::Instruction& instruction);
void HandleSETCURRENTMEDIATO(const common::Instruction& instruction);

}  // namespace install
