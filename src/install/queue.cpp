/*
 * Turns script instructions into marks on the in-memory catalogue: a queue state byte and a
 * directory override on each file record, plus a shared set of selected file groups. The handlers
 * first demand a library, then match names or groups against the records and set those marks. A
 * fetch, started by GETQUEDFILES or by QUEFILES when memory is short, runs over the marked
 * catalogue, and the marks are cleared once it returns. Size and status questions read the same
 * marks, so they are meaningful only between queueing and that clearing.
 */
#include "install/queue.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "install/extract.h"
#include "platform/run_end.h"
#include "ui/prompts.h"

namespace install {

QueueState Queue;

void ResetQueue() {
  Queue.Reset();
}

// ---- name matching ----

namespace {

constexpr size_t kBaseWidth = 8;
constexpr size_t kExtensionWidth = 3;

// One part of a name ready for comparison: cut to its width, and a "*"
// (its first one) replaced by ";" padding to the width, so that "A*B" and
// "AB*" both read as AB and six wildcard places.
std::string PreparePart(std::string_view part, size_t width) {
  // The cut comes before the search for "*", so a star beyond the width is dropped and then adds
  // no padding: "ABCDEFGH*" is simply "ABCDEFGH".
  std::string text(part.substr(0, std::min(part.size(), width)));
  const size_t star = text.find('*');
  if (star == std::string::npos) return text;
  text.erase(star, 1);
  text.resize(width, ';');
  return text;
}

bool IsWildPlace(char c) {
  return c == '?' || c == ';';
}

// Compares place by place, with a wildcard on either side accepting the other's character. What
// the longer part has left over must be all wildcards: "AB;;;;;;" matches "AB" and "ABCD", but not
// "A", because "B" is left over.
bool PartsMatch(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  // An empty part matches only another empty part. Without this test the leftover loop would let
  // ";;;" match a missing extension; with it, "README.*" does not match "README".
  if (shorter.empty() && !longer.empty()) return false;
  for (size_t i = 0; i < shorter.size(); ++i) {
    if (shorter[i] != longer[i] && !IsWildPlace(shorter[i]) && !IsWildPlace(longer[i]))
      return false;
  }
  for (size_t i = shorter.size(); i < longer.size(); ++i) {
    if (!IsWildPlace(longer[i])) return false;
  }
  return true;
}

struct SplitName {
  std::string base;
  std::string extension;
};

// Drops everything up to the last backslash, then splits at the first dot, not the last:
// "READ.ME.TXT" gives base "READ" and extension "ME.", the first three characters of "ME.TXT".
SplitName PrepareName(std::string_view text) {
  const size_t slash = text.find_last_of('\\');
  if (slash != std::string_view::npos) text.remove_prefix(slash + 1);
  const size_t dot = text.find('.');
  const std::string_view base = dot == std::string_view::npos ? text : text.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  return {PreparePart(base, kBaseWidth), PreparePart(extension, kExtensionWidth)};
}

// Takes the request already prepared, so that a walk over the whole catalogue splits and pads it
// once and not again for every record.
bool PreparedMatches(const SplitName& request, std::string_view record_name) {
  const SplitName name = PrepareName(record_name);
  return PartsMatch(request.base, name.base) && PartsMatch(request.extension, name.extension);
}

}  // namespace

bool NameMatches(std::string_view request, std::string_view record_name) {
  return PreparedMatches(PrepareName(request), record_name);
}

bool FileIsInLibrary(std::string_view pattern) {
  const SplitName request = PrepareName(pattern);
  return std::any_of(Library.Files.begin(), Library.Files.end(),
                     [&](const format::LibraryFile& file) {
                       return PreparedMatches(request, format::RecordFileName(file.Record));
                     });
}

// ---- queue questions ----

bool GroupIsSelected(uint8_t group) {
  // Group 0 counts as unselected whatever the set holds, so a zero entry in a record's group list
  // never queues the file.
  return group != 0 && Queue.GroupSetCreated && Queue.GroupSet.test(group);
}

namespace {

bool HasSelectedGroup(const format::LibraryFile& file) {
  return std::any_of(file.Record.Groups.begin(), file.Record.Groups.end(), GroupIsSelected);
}

// Looks only at the record's own group list, whereas HasSelectedGroup asks whether any of those
// groups is in the shared set.
bool HasGroup(const format::LibraryFile& file, uint8_t group) {
  return std::find(file.Record.Groups.begin(), file.Record.Groups.end(), group) !=
         file.Record.Groups.end();
}

// The one-moment box of a long walk over the catalogue.
class PleaseWait {
 public:
  // The box needs strictly more files than the threshold: with 150, a catalogue of 150 files shows
  // nothing and one of 151 shows it.
  explicit PleaseWait(size_t threshold) : shown_(Library.Files.size() > threshold) {
    if (shown_) ui::ShowPleaseWait();
  }
  PleaseWait(const PleaseWait&) = delete;
  PleaseWait& operator=(const PleaseWait&) = delete;
  // A fatal error unwinds through here after the quit sequence has closed
  // every window: the box is gone then.
  ~PleaseWait() {
    if (std::uncaught_exceptions() == 0) Close();
  }
  void Close() {
    if (shown_) ui::ClosePleaseWait();
    // Clearing the flag makes a second call do nothing, so the destructor can follow an explicit
    // Close without closing the box twice.
    shown_ = false;
  }

 private:
  bool shown_;
};

}  // namespace

bool FileIsQueued(const format::LibraryFile& file) {
  // A file that no instruction named still counts here once one of its groups is selected.
  // QueuedBytes and FilesStillQueued look at the state byte alone and can therefore give a
  // different picture.
  return file.Record.QueueState != 0 || HasSelectedGroup(file);
}

int32_t QueuedBytes(bool stop_at_first, bool add_extra, bool align_to_clusters) {
  PleaseWait wait(kPleaseWaitFetch);
  const bool align =
      align_to_clusters && engine::Variables.InstallationDrive != engine::Process.CommandLineDrive;
  // Summed wide and held at the 32-bit maximum: a set of large files must
  // not wrap round to a small or negative need.
  int64_t total = 0;
  for (const format::LibraryFile& file : Library.Files) {
    if (file.Record.QueueState == 0) continue;
    // A negative recorded size counts as 0; cast directly to unsigned it would become a need of
    // several gigabytes.
    const auto size = static_cast<uint32_t>(std::max<int32_t>(file.Record.UnpackedSize, 0));
    total += align ? dos::ClusterAlignedSize(size) : size;
    // Stops at the first queued file in catalogue order, even if its size is 0. The additional
    // space is then left out as well.
    if (stop_at_first) break;
  }
  if (total != 0 && add_extra && !stop_at_first) total += engine::AdditionalSpaceFromVariables();
  // Two queued files of 1,500,000,000 bytes sum to 3,000,000,000 and are reported as
  // 2,147,483,647.
  return static_cast<int32_t>(std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t QueueSize() {
  return QueuedBytes(false, true, true);
}

bool FilesStillQueued() {
  return std::any_of(Library.Files.begin(), Library.Files.end(),
                     [](const format::LibraryFile& file) { return file.Record.QueueState != 0; });
}

// ---- queue operations ----

uint16_t TargetDirectoryNumber(std::string_view directory) {
  const std::string path = common::UpperCase(directory);
  // 0 means "no such directory" here and "could not be added" after the next step. Real
  // directories thus have nonzero numbers, which leaves 0 free to mean "no override" in a file's
  // DirectoryOverride.
  uint16_t number = DirectoryNumberByPath(path);
  if (number == 0) number = AddDirectory(path);
  if (number == 0) platform::ReportFatalError(kUnableToAddDirectory);
  return number;
}

void SelectGroup(uint8_t group) {
  Queue.GroupSetCreated = true;
  if (group != 0) Queue.GroupSet.set(group);
}

void QueueFile(format::LibraryFile& file, uint16_t override_directory) {
  file.Record.QueueState = file.Record.DefaultHandlingCode;
  file.DirectoryOverride = override_directory;
  // Selecting the file's groups pulls in companions: other files sharing one of them count as
  // queued through the set, though their own state byte stays as it was.
  for (const uint8_t group : file.Record.Groups) SelectGroup(group);
}

// Repeats whole passes until the member count stands still, since a group added late in a pass may
// concern a file already skipped. With files {2,3} and {1,2} in that order and group 1 selected,
// the first pass adds 2, the second adds 3 and the third changes nothing. It must end, because the
// set only grows and is bounded.
void CloseGroupSet() {
  if (!Queue.GroupSetCreated) return;
  size_t members = 0;
  do {
    members = Queue.GroupSet.count();
    for (const format::LibraryFile& file : Library.Files) {
      if (!HasSelectedGroup(file)) continue;
      for (const uint8_t group : file.Record.Groups) SelectGroup(group);
    }
  } while (Queue.GroupSet.count() != members);
}

void ClearQueue() {
  Queue.GroupSet.reset();
  for (format::LibraryFile& file : Library.Files) {
    file.Record.QueueState = 0;
    // The override goes together with the state byte, or a later selection through a group could
    // inherit a directory from an earlier queue.
    file.DirectoryOverride = 0;
  }
}

void FetchQueue(bool thermometer, bool quiet, bool one_per_line) {
  const FetchFunction fetch = Queue.Fetch != nullptr ? Queue.Fetch : &FetchQueuedFiles;
  fetch(thermometer, quiet, one_per_line);
  // Reached only when the fetch returns normally; an exception out of it leaves the marks in
  // place, and FilesStillQueued goes on seeing them.
  ClearQueue();
}

// ---- the instructions ----

namespace {

void RequireLibrary() {
  if (!Library.Present) platform::ReportFatalError(kNoLibraryForQueue);
}

// The override of an instruction whose word `at` may be TO: the number of
// the directory after it, or 0.
uint16_t OverrideAfterTo(const common::Instruction& instruction, int at) {
  if (!common::SameText(instruction.Word(at), "TO")) return 0;
  return TargetDirectoryNumber(instruction.Word(at + 1));
}

// The first blank-separated word of a text.
std::string FirstWord(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const size_t end = text.find_first_of(" \t", start);
  // With no blank after the word, npos is passed as the length and takes the rest of the text; "
  // A.TXT note" gives "A.TXT".
  return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

// Queues every record that matches one QUEFILES line; fatal when none does.
void QueueMatching(const std::string& word, uint16_t override_directory) {
  // Matching is exact, so the word is upper-cased here, while the error message below keeps the
  // script's own spelling.
  const SplitName request = PrepareName(common::UpperCase(word));
  bool any = false;
  for (format::LibraryFile& file : Library.Files) {
    if (!PreparedMatches(request, format::RecordFileName(file.Record))) continue;
    QueueFile(file, override_directory);
    any = true;
  }
  if (!any) platform::ReportFatalError("file " + word + " not available");
}

}  // namespace

void HandleQUEFILES(const common::Instruction& instruction) {
  const uint16_t override_directory = OverrideAfterTo(instruction, 2);
  RequireLibrary();
  PleaseWait wait(kPleaseWaitQueueFiles);
  for (;;) {
    // Advances before reading, because the current line is at first the QUEFILES instruction
    // itself. Blank lines are skipped, only the first word of a line counts, and the loop leaves
    // the script standing on ENDQUEFILES.
    engine::AdvanceLine();
    const std::string line =
        engine::FetchLine(engine::Script.CurrentLine, engine::SubstitutionMode::Lenient);
    const std::string word = FirstWord(line);
    if (word.empty()) continue;
    if (common::UpperCase(word) == "ENDQUEFILES") break;
    QueueMatching(word, override_directory);
  }
  // The box is closed before a possible fetch, so it does not stay up during the extraction.
  wait.Close();
  if (LargestFreeBlock() < kQueueMemoryReserve) {
    // This early fetch empties the queue, so a later GETQUEDFILES finds only what was queued after
    // it. Unlike that instruction, it does not call CloseGroupSet first.
    FetchQueue(false, false, false);
  }
}

void HandleQUEFILEGROUP(const common::Instruction& instruction) {
  const std::string& argument = instruction.Word(2);
  const std::optional<int32_t> number = common::ReadNumber(argument);
  if (!number || *number < 1 || *number > 255)
    platform::ReportFatalError("invalid file group " + argument + " requested");
  const auto group = static_cast<uint8_t>(*number);
  const uint16_t override_directory = OverrideAfterTo(instruction, 3);
  RequireLibrary();
  PleaseWait wait(kPleaseWaitQueueFiles);
  // The group must enter the set before the loop, which tests each file against the set.
  SelectGroup(group);
  for (format::LibraryFile& file : Library.Files) {
    // Files of groups selected earlier get their state byte here too, but only members of the
    // group named now take the new override. After group 3, queueing group 5 leaves the override
    // of a file that is in group 3 alone untouched.
    if (HasSelectedGroup(file)) file.Record.QueueState = file.Record.DefaultHandlingCode;
    if (HasGroup(file, group)) file.DirectoryOverride = override_directory;
  }
}

// Marks every record directly and leaves the group set alone. Without TO the override is 0, which
// also wipes any directory set by an earlier instruction.
void HandleQUEALLFILES(const common::Instruction& instruction) {
  const uint16_t override_directory = OverrideAfterTo(instruction, 2);
  RequireLibrary();
  PleaseWait wait(kPleaseWaitQueueAll);
  for (format::LibraryFile& file : Library.Files) {
    file.Record.QueueState = file.Record.DefaultHandlingCode;
    file.DirectoryOverride = override_directory;
  }
}

void HandleUNQUEALLFILES(const common::Instruction&) {
  RequireLibrary();
  PleaseWait wait(kPleaseWaitQueueAll);
  ClearQueue();
}

void HandleGETQUEDFILES(const common::Instruction& instruction) {
  RequireLibrary();
  bool no_interruption = false;
  bool thermometer = true;
  bool quiet = false;
  bool one_per_line = false;
  // Options may stand in any order, and a word that is none of them is ignored.
  for (int n = 2; n <= instruction.word_count; ++n) {
    const std::string& option = instruction.Word(n);
    if (common::SameText(option, "NOINTERRUPTION")) no_interruption = true;
    if (common::SameText(option, "NOTHERMOMETER")) thermometer = false;
    if (common::SameText(option, "QUIETLY")) quiet = true;
    if (common::SameText(option, "ONEPERLINE")) one_per_line = true;
  }
  {
    // The inner block ends the box's life before the fetch starts.
    PleaseWait wait(kPleaseWaitFetch);
    CloseGroupSet();
  }
  // The stop query is switched off just around the fetch; without NOINTERRUPTION the setting is
  // not touched.
  if (no_interruption) ui::Prompts.StopQueryEnabled = false;
  FetchQueue(thermometer, quiet, one_per_line);
  if (no_interruption) ui::Prompts.StopQueryEnabled = true;
}

// Only text that is not a number is fatal. Any number is accepted and cut to its low byte: 257 is
// stored as 1 and -1 as 255.
void HandleSETCURRENTMEDIATO(const common::Instruction& instruction) {
  const std::optional<int32_t> number = common::ReadNumber(instruction.Word(2));
  if (!number) platform::ReportFatalError("invalid SetCurrentMediaTo instruction");
  // The medium number is one byte wide.
  Queue.CurrentMedium = static_cast<uint8_t>(*number & 0xFF);
}

}  // namespace install
