#include "install/extract.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "dos/replace_file.h"
#include "engine/execute.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "format/crc16.h"
#include "format/decode.h"
#include "format/slice_decoder.h"
#include "install/decode_ahead.h"
#include "install/media.h"
#include "install/queue.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "ui/copy_window.h"
#include "ui/prompts.h"

namespace install {

ExtractionState Extraction;
ExtractionHooks ExtractHooks;

namespace {

constexpr size_t kMaxPathLength = 80;
// The copy window of the extraction: first interior row 8, rows 7 to 15.
constexpr int kFileListTopRow = 8;

[[noreturn]] void Fatal(std::string_view message) {
  platform::ReportFatalError(message);
}

[[noreturn]] void NoticeAndQuit(std::string_view message) {
  ui::ShowPrompt(message, ui::kPromptAcknowledge);
  platform::QuitInstallationNow();
}

bool AnswerIsYes(std::string_view question) {
  return ui::ShowPrompt(question, ui::kPromptYesNo) == 'Y';
}

// "Continue installing?": N ends the installation; any other answer gives
// up the file being extracted.
void AskContinueInstalling() {
  if (ui::ShowPrompt(kContinueInstalling, ui::kPromptYesNo) == 'N') platform::QuitInstallationNow();
}

void StopIfRequested() {
  if (ui::StopRequested()) platform::QuitInstallationNow();
}

// ---- the archive ----

void CloseArchive(std::string_view fatal_message) {
  if (Extraction.CurrentArchive < 0) return;
  Extraction.CurrentArchive = -1;
  if (!dos::DosFileOp(Extraction.Archive, dos::kClose)) Fatal(fatal_message);
}

int64_t ArchivePosition() {
  return Extraction.ArchivePosition;
}

// Whether the input buffer holds the `length` archive bytes at `position`.
bool InputHolds(int64_t position, int64_t length) {
  const int64_t held_end = Extraction.InputStart + static_cast<int64_t>(Extraction.InputLength);
  return position >= Extraction.InputStart && position + length <= held_end;
}

// The first byte after the data area of the open archive: the catalogue of
// the installer or of archive .001 (on medium 1), else the archive's end.
int64_t DataLimit() {
  if (Library.Internal || Queue.CurrentMedium == 1) return Library.Positions.PvmPosition;
  return Extraction.ArchiveSize;
}

int ArchiveOfRecord(const format::FileRecord& record) {
  return Library.Internal ? 0 : record.ArchiveNumber;
}

void EnsureArchiveOpen(int number) {
  if (Extraction.CurrentArchive != number) OpenArchive(number);
}

// ---- the progress window ----

bool ProgressShown() {
  return Extraction.ProgressWindow != 0 && platform::IsWindowOpen(Extraction.ProgressWindow);
}

// A bar's characters and the blanks that clear one, taken by length.
constexpr std::string_view kBarBlocks =
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC"
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC"
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC";
constexpr std::string_view kBarBlanks = "                                                   ";
static_assert(kBarBlocks.size() == kBarLength && kBarBlanks.size() == kBarLength + 1);
static_assert(static_cast<uint8_t>(kBarBlocks[0]) == kBarChar);

void DrawBar(int row, int length, int& drawn) {
  length = std::min(length, kBarLength);
  if (length == drawn) return;
  const int from = length > drawn ? std::max(drawn, 0) : 0;
  platform::WriteText(row, kBarColumn + from, ui::Look.PopupAttr,
                      kBarBlocks.substr(0, static_cast<size_t>(length - from)));
  if (length < drawn) {
    platform::WriteText(row, kBarColumn + length, ui::Look.PopupAttr,
                        kBarBlanks.substr(0, static_cast<size_t>(kBarLength + 1 - length)));
  }
  drawn = length;
}

// Redraws the bars; a bar whose length has not changed is left alone, so a
// file of many pieces costs one screen write per step of a bar.
void UpdateThermometers() {
  if (Extraction.Quiet || !ProgressShown()) return;
  DrawBar(kFileBarRow, ThermometerLength(Extraction.FileWritten, Extraction.FileTotal),
          Extraction.FileBarDrawn);
  DrawBar(kQueueBarRow, ThermometerLength(Extraction.QueueDone, Extraction.QueueTotal),
          Extraction.QueueBarDrawn);
}

void ClearFileThermometer() {
  if (!ProgressShown()) return;
  platform::WriteText(kFileBarRow, kBarColumn, ui::Look.PopupAttr, kBarBlanks);
  Extraction.FileBarDrawn = 0;
}

void OpenProgressWindow() {
  ui::OpenBox(Extraction.ProgressWindow, kProgressLeft, kProgressTop, kProgressRight,
              kProgressBottom, ui::Look.PopupAttr, ui::FailureMode::kFatal, kProgressTitle);
  platform::ClearWindow();
  ui::WriteCentred(kProgressCaption, false);
  Extraction.FileBarDrawn = -1;
  Extraction.QueueBarDrawn = -1;
}

// Opens the progress window and the file list (once per fetch) and lists
// the target path in it.
void ListTarget(const std::string& path) {
  if (!ui::CopyWindowIsOpen()) {
    if (Extraction.Thermometer && Extraction.QueueTotal != 0) OpenProgressWindow();
    const std::string_view header =
        ui::Prompts.StopQueryEnabled ? kFileListHeader : kFileListHeaderNoInterruption;
    ui::OpenCopyWindow(kFileListTopRow, ui::Look.PopupAttr, header, ui::FailureMode::kFatal);
  }
  ui::WriteListedName(path, Extraction.OnePerLine);
}

// ---- target directories ----

std::string SubstituteStrictly(const std::string& text) {
  return engine::SubstituteVariables(text, engine::SubstitutionMode::Strict,
                                     engine::OperatorMarking::Keep);
}

// Makes the directory exist (MakePath ends the run itself when it cannot).
void MakeDirectory(const std::string& path) {
  MakePath(path, PathMode::kMake);
  if (!dos::DirectoryExists(path)) Fatal("creating " + path);
}

std::string InstallationTargetDirectory() {
  const std::string& directory = engine::Variables.InstallationDirectory;
  if (directory.empty()) Fatal(kUndefinedInstallationDirectory);
  if (Extraction.InstalledDirectory != directory) {
    MakeDirectory(directory);
    Extraction.InstalledDirectory = directory;
  }
  return directory;
}

std::string CatalogueTargetDirectory(uint16_t number) {
  format::LibraryDirectory* node = DirectoryNode(number);
  if (node == nullptr) NoticeAndQuit(kDirectoryNameProblem);
  std::string path = CompleteTargetDirectory(DirectoryByNumber(number, SubstituteStrictly));
  // The mark holds for the completed path it was made for: a relative
  // directory completed below another installation directory is made anew.
  if (Extraction.MadeDirectories.size() <= number) Extraction.MadeDirectories.resize(number + 1u);
  std::string& made = Extraction.MadeDirectories[number];
  if (node->CreationFlag == format::kDirectoryNotYetMade || made != path) {
    MakeDirectory(path);
    node->CreationFlag = 0;
    made = path;
  }
  return path;
}

std::string TargetPath(const std::string& directory, const format::FileRecord& record) {
  std::string path =
      common::UpperCase(common::TrimBlanks(directory + "\\" + format::RecordFileName(record)));
  return common::CutText(common::CollapseBackslashes(path), kMaxPathLength);
}

char DriveOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return common::UpperChar(path[0]);
  return platform::DosGetCurrentDrive();
}

void CheckTargetDrive(char drive) {
  if (drive < 'A' || drive > 'Z') return;
  const auto index = static_cast<size_t>(drive - 'A');
  if (Extraction.DriveChecked[index]) return;
  while (CheckMedia(drive, MediaTest::kWrite, true, true)) ui::QuitInstallation(true);
  Extraction.DriveChecked[index] = true;
}

// ---- replacing an existing file ----

enum class Replacement : uint8_t { kGo, kSkip };

// The unknown codes close the library and offer to quit; a user who stays
// goes on without this file.
Replacement RefuseCode(std::string_view notice) {
  ui::ShowPrompt(notice, ui::kPromptAcknowledge);
  CloseArchive(kClosingLibraryFile);
  ui::QuitInstallation(true);
  return Replacement::kSkip;
}

void ExistingFileStamp(const std::string& path, uint16_t& date, uint16_t& time) {
  // Opened for reading, which a read-only file allows as it is.
  dos::DosFile existing;
  existing.name = path;
  existing.open_mode = platform::OpenMode::kRead;
  if (!dos::DosFileOp(existing, dos::kOpenRecord1)) Fatal(kGettingTimeOfFile);
  date = time = 0;
  platform::OutcomeOf(platform::DosGetFileTime, existing.handle, date, time);
  if (!dos::DosFileOp(existing, dos::kClose)) Fatal(kClosingExtractedFile);
}

bool AskReplaceQuestion(const std::string& path, uint8_t replacement_code) {
  ui::ClearBoxText();
  ui::Prompts.BoxText[1] = ".cFile " + path + " is already present. ";
  ui::Prompts.BoxText[2] = replacement_code == format::kReplaceIfNewer
                               ? ".cShall we replace it with a newer version? "
                               : ".cShall we replace it? ";
  ui::Window box = 0;
  ui::BoxSpec spec;
  spec.attribute = ui::Look.AttentionAttr;
  spec.mode = ui::BoxMode::kYesNo;
  const std::string answer = ui::ShowBox(box, spec).answer;
  return answer.empty() || ui::UpperKey(answer[0]) != 'N';
}

Replacement ApplyReplacementRules(const format::FileRecord& record, const std::string& path,
                                  uint8_t code) {
  const auto replacement_code = static_cast<uint8_t>(code & 0x0F);
  switch (replacement_code) {
    case format::kReplaceIfNewer: {
      uint16_t date = 0;
      uint16_t time = 0;
      ExistingFileStamp(path, date, time);
      if (!LibraryStampIsNewer(record.Date, record.Time, date, time)) return Replacement::kSkip;
      break;
    }
    case format::kReplaceAlways:
      break;
    case format::kNeverReplace:
      return Replacement::kSkip;
    default:
      return RefuseCode(kUnrecognizedReplacementCode);
  }
  const uint8_t handling = Extraction.ReplacementInquiry ? static_cast<uint8_t>(code & 0xF0) : 0;
  switch (handling) {
    case 0:
      return Replacement::kGo;
    case format::kAskBeforeReplacing:
      return AskReplaceQuestion(path, replacement_code) ? Replacement::kGo : Replacement::kSkip;
    default:
      return RefuseCode(kUnrecognizedHandlingCode);
  }
}

// Whether a file of that name exists, as FileExists answers it, without a
// directory search: one look-up of the name. A device error leaves the
// answer to FileExists with its retries and questions.
bool TargetFileExists(const std::string& path) {
  uint8_t attributes = 0;
  const platform::DosResult<bool> found =
      platform::WithOutcome(platform::DosGetAttributes, path, attributes);
  if (found.outcome.critical.occurred) return dos::FileExists(path);
  return found.value && (attributes & (platform::kAttrDirectory | platform::kAttrVolumeLabel)) == 0;
}

bool ExistingIsReadOnly(const std::string& path) {
  uint8_t attributes = 0;
  const bool known = platform::WithOutcome(platform::DosGetAttributes, path, attributes).value;
  return known && (attributes & platform::kAttrReadOnly) != 0;
}

// ---- one queued file ----

void ProcessQueuedFile(format::LibraryFile& file) {
  format::FileRecord& record = file.Record;
  const uint16_t directory_number =
      file.DirectoryOverride != 0 ? file.DirectoryOverride : record.DirectoryNumber;
  if (record.QueueState == 0) record.QueueState = record.DefaultHandlingCode;
  const uint8_t code = record.QueueState;

  if (!Library.Media.empty()) {
    if (record.MediaNumber > Library.Media.size()) Fatal(kUnknownMediaNumberReference);
    if (record.MediaNumber != Queue.CurrentMedium) {
      AskForMedium(record.MediaNumber);
      OpenArchive(ArchiveOfRecord(record));
    }
  }

  const std::string directory = directory_number == 0 ? InstallationTargetDirectory()
                                                      : CatalogueTargetDirectory(directory_number);
  EnsureArchiveOpen(ArchiveOfRecord(record));

  const std::string path = TargetPath(directory, record);
  CheckTargetDrive(DriveOf(path));

  const bool exists = TargetFileExists(path);
  if (exists && ApplyReplacementRules(record, path, code) == Replacement::kSkip) return;
  if (!Extraction.Quiet) ListTarget(path);

  const bool read_only = exists && ExistingIsReadOnly(path);
  if (read_only) {
    if (!AnswerIsYes("File " + path + " is read-only.  Replace it?")) return;
  }
  // A replacement code may have closed the library; the data must be there.
  EnsureArchiveOpen(ArchiveOfRecord(record));

  // The file is decoded into a new file beside its target, which takes the
  // target's name only once it is complete and checked: a failed or
  // interrupted file never takes the place of the one that was there, nor
  // stays behind under a name a later run would take as installed.
  dos::Replacement target;
  dos::BeginReplacement(target, path, kTemporaryPrefix, Extraction.TemporaryCounter,
                        "creating " + path);
  // While it is written, the file it replaces counts as gone, as DOS's
  // overwrite in place frees it at once.
  if (exists) dos::FreeTargetRoom(target, path);

  int64_t position = record.DataOffset;
  if (Library.Internal)
    position +=
        int64_t{Library.Positions.PvlPosition} + static_cast<int64_t>(format::kSectionHeaderSize);
  if (position >= Extraction.ArchiveSize) Fatal(kInvalidHeaderOffset);
  if (!dos::DosSeek(Extraction.Archive, static_cast<int32_t>(position))) Fatal(kSeekingFileHeader);
  Extraction.ArchivePosition = position;

  const ExtractResult result = ExtractOne(record, target.file);
  platform::OutcomeOf(platform::DosSetFileTime, target.file.handle, record.Date, record.Time);

  // A stream that does not fit its record (it ends before the unpacked size
  // or with stored bytes left, or it runs past the unpacked size, where its
  // writing stopped) is one extraction error, wherever it went wrong.
  const bool stream_fits = result.End == format::StreamEnd::kWhole;
  if (!result.Abandoned) {
    if (!stream_fits) {
      if (ui::ShowPrompt("Error in extraction of " + path + ". Continue?", ui::kPromptYesNo) == 'N')
        platform::QuitInstallationNow();
    }
    if ((record.StorageFlags & format::kStorageCrcFlag) != 0 && result.Crc != record.Crc) {
      if (ui::ShowPrompt("Crc error in extraction of " + path + ". Continue?", ui::kPromptYesNo) ==
          'N')
        platform::QuitInstallationNow();
    }
  }
  // A file given up after an error, or one that does not fit its record,
  // never takes the place of the file that was there; a new file stays as
  // far as it got, as the user chose to go on.
  if ((result.Abandoned || !stream_fits) && exists) {
    dos::AbandonReplacement(target);
    return;
  }
  dos::CommitReplacement(
      target, path,
      read_only ? platform::ReadOnlyTarget::kReplace : platform::ReadOnlyTarget::kRefuse,
      "creating " + path, kClosingExtractedFile);
  // DOS gives a file it creates the archive attribute alone, which is what
  // most library files carry: only other attributes need setting.
  if (record.Attributes != platform::kAttrArchive) {
    platform::OutcomeOf(platform::DosSetAttributes, path, record.Attributes);
  }
}

// ---- decoding ahead ----

// Whether the stored bytes of a file are all in the input buffer, and its
// position in the open archive.
bool StoredBytesAtHand(const format::FileRecord& record, int64_t& position) {
  position = record.DataOffset;
  if (Library.Internal)
    position +=
        int64_t{Library.Positions.PvlPosition} + static_cast<int64_t>(format::kSectionHeaderSize);
  return InputHolds(position, record.StoredSize) && position + record.StoredSize <= DataLimit();
}

// The coming files of the fetch are decoded on the helper threads while
// this one is decoded or put in place: each packed file whose stored bytes
// are at hand in the input buffer, in catalogue order, until one is not at
// hand yet (a later read brings it), lies on another medium, or finds no
// room (the files let go of make it: the scan goes on from there).
void QueueFilesAhead() {
  size_t& next = Extraction.AheadScan;
  next = std::max(next, Extraction.CurrentFile + 1);
  if (!AheadHasRoom(0)) return;
  for (; next < Library.Files.size(); ++next) {
    const format::LibraryFile& file = Library.Files[next];
    if (!FileIsQueued(file)) continue;
    const format::FileRecord& record = file.Record;
    if (!Library.Media.empty() && record.MediaNumber != Queue.CurrentMedium) return;
    if (ArchiveOfRecord(record) != Extraction.CurrentArchive) return;
    const auto type = static_cast<format::PackingType>(format::RecordPackingType(record));
    if (type != format::PackingType::Dictionary && type != format::PackingType::Window) continue;
    if (record.StoredSize <= 0 || record.UnpackedSize < 0 ||
        static_cast<uint64_t>(record.UnpackedSize) > kMaxDecodedAhead)
      continue;
    int64_t position = 0;
    if (!StoredBytesAtHand(record, position)) return;
    if (!QueueDecodingAhead({next, Extraction.ArchiveGeneration, position}, type,
                            Extraction.Memory.Input.data() + (position - Extraction.InputStart),
                            static_cast<size_t>(record.StoredSize),
                            static_cast<uint64_t>(record.UnpackedSize)))
      return;
  }
}

// ---- the slice loop ----

// The DOS error question while a block write fails; Yes writes the block
// again from where it began. False when the user gave the file up.
bool AskUntilWritten(dos::DosFile& target, const uint8_t* block, uint32_t length, uint32_t start,
                     bool written) {
  while (!written) {
    if (!AskDosErrorQuestion("error writing to file")) {
      AskContinueInstalling();
      return false;
    }
    if (!dos::DosSeek(target, static_cast<int32_t>(start))) Fatal(kSeekingOutputFile);
    uint32_t count = 0;
    written = dos::DosBlockWrite(target, block, length, count) && count == length;
  }
  return true;
}

// Writes a block, with the DOS error question while it fails. False when
// the user gave the file up.
bool WriteBlock(dos::DosFile& target, const uint8_t* block, uint32_t length) {
  uint32_t start = 0;
  platform::OutcomeOf(platform::DosFilePosition, target.handle, start);
  uint32_t count = 0;
  const bool written = dos::DosBlockWrite(target, block, length, count) && count == length;
  return AskUntilWritten(target, block, length, start, written);
}

// Ends the write of the block behind, begun while decoding went on, with
// the same questions as any write. Every DOS call of the extraction comes
// after this, so each sees the disk as if the write had just been made.
bool EndWriteBehind(dos::DosFile& target) {
  const auto length = static_cast<uint32_t>(Extraction.BehindLength);
  if (length == 0) return true;
  Extraction.BehindLength = 0;
  const uint8_t* block = Extraction.Memory.Behind.data();
  uint32_t count = 0;
  const bool written = dos::DosBlockWriteEnd(target, block, length, count) && count == length;
  return AskUntilWritten(target, block, length, target.write_start, written);
}

// The bytes waiting to be written: in the output buffer, or where they lie
// in the input buffer.
const uint8_t* OutputBytes() {
  return Extraction.OutputInInput != nullptr ? Extraction.OutputInInput
                                             : Extraction.Memory.Output.data();
}

// Stored bytes waiting to be written are copied out of the input buffer
// before it is read anew, or before other bytes join them.
void CopyOutputFromInput() {
  if (Extraction.OutputInInput == nullptr) return;
  std::memcpy(Extraction.Memory.Output.data(), Extraction.OutputInInput, Extraction.OutputLength);
  Extraction.OutputInInput = nullptr;
}

// Puts a slice of stored bytes at the end of the output (the caller counts
// it in). While the slices follow each other in the input buffer they are
// written from there: a stored file is not copied on its way.
void PlaceStoredSlice(const uint8_t* slice, size_t length) {
  if (length == 0) return;
  if (Extraction.OutputLength == 0) {
    Extraction.OutputInInput = slice;
  } else if (Extraction.OutputInInput == nullptr ||
             Extraction.OutputInInput + Extraction.OutputLength != slice) {
    CopyOutputFromInput();
    std::memcpy(Extraction.Memory.Output.data() + Extraction.OutputLength, slice, length);
  }
}

// Writes the decoded bytes collected in the output buffer and waits for it:
// the last block of a file.
bool FlushOutput(dos::DosFile& target) {
  if (!EndWriteBehind(target)) return false;
  const auto length = static_cast<uint32_t>(Extraction.OutputLength);
  const uint8_t* bytes = OutputBytes();
  const bool written = length == 0 || WriteBlock(target, bytes, length);
  Extraction.OutputLength = 0;
  Extraction.OutputInInput = nullptr;
  return written;
}

// Hands the collected bytes to the host to write while the next block is
// decoded into the other buffer.
bool WriteOutputBehind(dos::DosFile& target) {
  if (!EndWriteBehind(target)) return false;
  CopyOutputFromInput();
  std::swap(Extraction.Memory.Output, Extraction.Memory.Behind);
  Extraction.BehindLength = Extraction.OutputLength;
  Extraction.OutputLength = 0;
  dos::DosBlockWriteBegin(target, Extraction.Memory.Behind.data(),
                          static_cast<uint32_t>(Extraction.BehindLength));
  return true;
}

// Room for a piece of up to one slice at the end of the output buffer,
// writing the buffer first when it is too full. Null when the user gave
// the file up.
uint8_t* OutputRoom(dos::DosFile& target, bool behind) {
  if (Extraction.OutputLength + format::kSliceSize > kHostBlockSize &&
      !(behind ? WriteOutputBehind(target) : FlushOutput(target)))
    return nullptr;
  return Extraction.Memory.Output.data() + Extraction.OutputLength;
}

// Whether the next slice of at most `wanted` bytes is in the input buffer,
// so that taking it needs no DOS call.
bool SliceAtHand(int64_t wanted) {
  const int64_t position = Extraction.ArchivePosition;
  const int64_t length = std::min(wanted, DataLimit() - position);
  return length > 0 && InputHolds(position, length);
}

// The next `length` stored bytes of the open archive, from the input buffer,
// which is filled up to a block at a time (never past the data area); the
// DOS error question while a read fails. Null when the user gave the file up.
const uint8_t* ReadSlice(uint32_t length, size_t block_size) {
  for (;;) {
    const int64_t position = Extraction.ArchivePosition;
    if (InputHolds(position, length)) {
      Extraction.ArchivePosition += length;
      return Extraction.Memory.Input.data() + (position - Extraction.InputStart);
    }
    CopyOutputFromInput();
    Extraction.InputLength = 0;
    const auto wanted = static_cast<uint32_t>(
        std::clamp<int64_t>(DataLimit() - position, length, static_cast<int64_t>(block_size)));
    if (Extraction.Memory.Input.size() < wanted) Extraction.Memory.Input.resize(wanted);
    if (!dos::DosSeek(Extraction.Archive, static_cast<int32_t>(position)))
      Fatal(kReseekingInputFile);
    uint32_t got = 0;
    if (dos::DosBlockRead(Extraction.Archive, Extraction.Memory.Input.data(), wanted, got) &&
        got >= length) {
      Extraction.InputStart = position;
      Extraction.InputLength = got;
      continue;
    }
    // Yes reads again from where the read began.
    if (AskDosErrorQuestion("error reading library")) continue;
    AskContinueInstalling();
    return nullptr;
  }
}

// Stored bytes left in the open archive's data area; asks for the next
// medium while the data runs on into the next archive.
int64_t BytesAvailable() {
  for (;;) {
    const int64_t available = DataLimit() - ArchivePosition();
    if (available > 0) return available;
    if (Library.Internal || Library.Media.empty()) Fatal(kIncompleteLibrary);
    const int next_archive = Extraction.CurrentArchive + 1;
    AskForMedium(Queue.CurrentMedium + 1);
    OpenArchive(next_archive);
  }
}

}  // namespace

void ResetExtraction() {
  ForgetDecodedAhead();
  if (Extraction.CurrentArchive >= 0 && Extraction.Archive.handle >= 0) {
    platform::OutcomeOf(platform::DosClose, Extraction.Archive.handle);
  }
  Extraction.Reset();
}

// ---- pieces ----

std::string DosErrorKind(uint16_t dos_error_word) {
  switch (dos_error_word >> 8) {
    case 0: {
      char text[16];
      std::snprintf(text, sizeof text, "Error (%02Xh)", dos_error_word & 0xFF);
      return text;
    }
    case 4:
      return "DOS CRC";
    case 6:
      return "DOS seek";
    case 8:
      return "\"Sector not found\"";
    case 10:
      return "DOS write";
    case 11:
      return "DOS read";
    case 12:
      return "General failure";
    default: {
      // The other device errors are named by their code.
      char text[24];
      std::snprintf(text, sizeof text, "Device error (%02Xh)", dos_error_word >> 8);
      return text;
    }
  }
}

bool AskDosErrorQuestion(std::string_view what) {
  const uint16_t word = dos::Guarded.DosErrorWord;
  return AnswerIsYes(DosErrorKind(word) + " " + std::string(what) + ". Try again?");
}

int ThermometerLength(uint32_t done, uint32_t total) {
  if (total == 0) return kBarLength;
  const uint64_t scaled = uint64_t{done} * kBarLength * 2 + total;
  return static_cast<int>(scaled / (uint64_t{total} * 2));
}

std::string CompleteTargetDirectory(std::string_view path) {
  std::string completed = SubstituteStrictly(std::string(path));
  if (!completed.empty() && completed[0] == '\\') {
    completed = std::string(1, engine::Variables.InstallationDrive) + ":" + completed;
  } else if (completed.size() < 2 || completed[1] != ':') {
    completed = engine::Variables.InstallationDirectory + "\\" + completed;
  }
  return common::CollapseBackslashes(completed);
}

bool LibraryStampIsNewer(uint16_t library_date, uint16_t library_time, uint16_t existing_date,
                         uint16_t existing_time) {
  return library_date > existing_date ||
         (library_date == existing_date && library_time > existing_time);
}

// ---- memory ----

int64_t LargestFreeBlock() {
  return static_cast<int64_t>(platform::Profile.free_memory) - Extraction.Memory.TakenBytes;
}

void ReserveExtractionMemory() {
  ExtractionMemory& memory = Extraction.Memory;
  if (memory.Reserved) return;
  if (LargestFreeBlock() < kExtractionReserve) Fatal(kNotEnoughMemoryForExtraction);
  memory.TakenBytes += kExtractionReserve;
  constexpr auto kVariableSize = static_cast<int64_t>(format::kExtractionWorkAreaSize);
  if (LargestFreeBlock() < kVariableSize) {
    ui::ShowPrompt(kMaxavailLessThanVariableSize, ui::kPromptAcknowledge);
    if (LargestFreeBlock() < kVariableSize) NoticeAndQuit(kNotEnoughMemoryForVariables);
  }
  memory.WorkArea.assign(format::kExtractionWorkAreaSize, 0);
  memory.TakenBytes += kVariableSize;
  if (LargestFreeBlock() < static_cast<int64_t>(format::kSliceSize))
    NoticeAndQuit(kNotEnoughMemoryForInputBuffer);
  memory.Input.assign(kInputBlockSize, 0);
  memory.TakenBytes += static_cast<int64_t>(format::kSliceSize);
  memory.TakenBytes -= kExtractionReserve;
  if (LargestFreeBlock() < static_cast<int64_t>(format::kSliceSize))
    NoticeAndQuit(kNotEnoughMemoryForOutputBuffer);
  memory.Output.assign(kHostBlockSize, 0);
  memory.Behind.assign(kHostBlockSize, 0);
  memory.TakenBytes += static_cast<int64_t>(format::kSliceSize);
  memory.Reserved = true;
}

void ReleaseExtractionMemory() {
  ForgetDecodedAhead();
  ExtractionMemory& memory = Extraction.Memory;
  memory = ExtractionMemory{};
}

// ---- archives and media ----

void OpenArchive(int number) {
  CloseArchive(kClosingArchive);
  const std::string name = ArchiveFileName(number);
  if (!dos::FileExists(name)) Fatal(kMissingFileArchives);
  Extraction.Archive = dos::DosFile{};
  Extraction.Archive.name = name;
  Extraction.Archive.open_mode = platform::OpenMode::kRead;
  if (!dos::DosFileOp(Extraction.Archive, dos::kOpenRecord1)) Fatal(kOpeningArchiveFile);
  Extraction.CurrentArchive = number;
  Extraction.ArchiveSize = std::max(dos::DosFileSize(Extraction.Archive), 0);
  Extraction.ArchivePosition = 0;
  Extraction.InputStart = 0;
  Extraction.InputLength = 0;
  ++Extraction.ArchiveGeneration;
}

void AskForMedium(int medium) {
  const format::LibraryMedium* record = MediumByNumber(static_cast<uint32_t>(std::max(medium, 0)));
  if (record == nullptr) Fatal(kUnknownMedia);
  CloseArchive(kClosingArchive);
  Queue.CurrentMedium = static_cast<uint8_t>(medium);
  const MediumIdentity identity{record->Record.DiskName, record->Record.MarkerFile,
                                record->Record.VolumeLabel,
                                Library.Product.MediaCheckByDiskId != 0};
  for (;;) {
    dos::ErrorBeep();
    ui::ClearBoxText();
    ui::Prompts.BoxText[1] = " Please insert the " + record->Record.DiskName +
                             " media into drive " +
                             std::string(1, engine::InstallFromDriveLetter()) + ".";
    ui::Window box = 0;
    ui::BoxSpec spec;
    spec.escape = ui::EscapeAllowed::kYes;
    if (!ui::ShowBox(box, spec).escaped) {
      char drive = engine::InstallFromDriveLetter();
      const bool gave_up = IdentifyMedium(drive, identity);
      if (drive != engine::InstallFromDriveLetter())
        engine::Variables.InstallFromDriveOverride = drive;
      if (!gave_up) return;
    }
    if (ui::ShowPrompt(kMediaIsNecessary, ui::kPromptYesNo) == 'N') ui::QuitInstallation(true);
  }
}

// ---- extracting one file ----

ExtractResult ExtractOne(const format::FileRecord& record, dos::DosFile& target) {
  ExtractResult result;
  const int32_t stored_size = std::max(record.StoredSize, 0);
  const int32_t unpacked_size = std::max(record.UnpackedSize, 0);
  Extraction.FileWritten = 0;
  Extraction.FileTotal = static_cast<uint32_t>(unpacked_size);
  if (!Extraction.Quiet) ClearFileThermometer();

  const auto type = static_cast<format::PackingType>(format::RecordPackingType(record));
  format::SliceDecoder decoder;
  const bool known_type = format::StartSliceDecoder(
      decoder, type, Extraction.Memory.WorkArea.data(), static_cast<uint64_t>(stored_size),
      static_cast<uint64_t>(unpacked_size));
  const bool crc_checked = (record.StorageFlags & format::kStorageCrcFlag) != 0;
  const DecodedAhead* ahead = TakeDecodedAhead(
      {Extraction.CurrentFile, Extraction.ArchiveGeneration, Extraction.ArchivePosition});
  // Letting go of the file before makes room for more.
  QueueFilesAhead();
  size_t ahead_step = 0;
  size_t ahead_output = 0;
  const size_t input_block = type != format::PackingType::Stored && DecodingAheadPossible()
                                 ? kAheadInputBlockSize
                                 : kInputBlockSize;
  // The coming files are looked at whenever the input buffer is read anew.
  int64_t input_start = -1;

  int32_t read = 0;
  bool ended = decoder.end != format::StreamEnd::kNotYet;
  Extraction.OutputLength = 0;
  Extraction.OutputInInput = nullptr;
  while (!ended) {
    // A packed stream may still hold output after its last stored byte:
    // such calls get an empty last slice and need no archive data.
    uint32_t length = 0;
    const uint8_t* in = nullptr;
    if (read < stored_size) {
      // Getting the slice takes a DOS call unless it is at hand; like every
      // DOS call, it comes after the block behind is written.
      if (!SliceAtHand(std::min<int64_t>(format::kSliceSize, stored_size - read)) &&
          !EndWriteBehind(target)) {
        result.Abandoned = true;
        return result;
      }
      length = static_cast<uint32_t>(
          std::min<int64_t>({int64_t{format::kSliceSize}, stored_size - read, BytesAvailable()}));
      in = ReadSlice(length, input_block);
      if (in == nullptr) {
        result.Abandoned = true;
        break;
      }
      if (Extraction.InputStart != input_start) {
        input_start = Extraction.InputStart;
        QueueFilesAhead();
      }
    }
    read += static_cast<int32_t>(length);
    StopIfRequested();

    size_t offset = 0;
    do {
      // A stored or replayed block is copied in less time than it takes to
      // hand it to the writer thread: only blocks decoded here are written
      // behind.
      uint8_t* piece = OutputRoom(target, type != format::PackingType::Stored && ahead == nullptr);
      if (piece == nullptr) {
        result.Abandoned = true;
        return result;
      }
      format::SliceStep step;
      if (ahead != nullptr && ahead_step < ahead->steps.size()) {
        // The same step, made ahead: its bytes are copied, not decoded.
        step = ahead->steps[ahead_step++];
        std::memcpy(piece, ahead->output.data() + ahead_output, step.produced);
        ahead_output += step.produced;
      } else {
        if (!known_type) Fatal(kUnrecognizedPackingType);
        step =
            format::DecodeSlice(decoder, in + offset, length - offset, piece, format::kSliceSize);
      }
      // A stored file's piece is its stored bytes, written from where they lie.
      const uint8_t* piece_bytes = piece;
      if (type == format::PackingType::Stored) {
        piece_bytes = in + offset;
        PlaceStoredSlice(piece_bytes, step.produced);
      }
      offset += step.consumed;
      ended = step.ended;
      Extraction.OutputLength += step.produced;
      StopIfRequested();
      // A stored file's CRC is that of its stored bytes, which are the piece.
      if (crc_checked || type == format::PackingType::Stored)
        result.Crc = format::Crc16Update(result.Crc, piece_bytes, step.produced);
      result.Written += static_cast<uint32_t>(step.produced);
      Extraction.FileWritten = result.Written;
      Extraction.QueueDone += static_cast<uint32_t>(step.produced);
      if (!Extraction.Quiet) UpdateThermometers();
    } while (offset < length && !ended);
  }
  // Only a file that decodes to exactly its record is decoded ahead.
  result.End = ahead != nullptr ? format::StreamEnd::kWhole : decoder.end;
  ReleaseDecodedAhead();
  if (!FlushOutput(target)) result.Abandoned = true;
  return result;
}

// ---- the fetch ----

void FetchFiles(bool thermometer, bool quiet, bool one_per_line) {
  Extraction.Thermometer = thermometer;
  Extraction.Quiet = quiet;
  Extraction.OnePerLine = one_per_line;
  Extraction.QueueTotal =
      thermometer ? static_cast<uint32_t>(std::max(QueuedBytes(false, false, false), 0)) : 0;
  Extraction.QueueDone = 0;
  Extraction.DriveChecked.fill(false);
  Extraction.ProgressWindow = 0;
  Extraction.CurrentFile = 0;
  Extraction.AheadScan = 0;

  ReserveExtractionMemory();
  if (Library.Files.empty()) return;
  if (Library.Internal) OpenArchive(0);

  for (size_t i = 0; i < Library.Files.size(); ++i) {
    format::LibraryFile& file = Library.Files[i];
    if (file.Record.Marker != format::kFileRecordMarker) Fatal(kInvalidHeaderMarker);
    if (FileIsQueued(file)) {
      Extraction.CurrentFile = i;
      ProcessQueuedFile(file);
    }
    file.Record.QueueState = 0;
  }
  ForgetDecodedAhead();

  if (ui::CopyWindowIsOpen() && !Extraction.Quiet) {
    ui::CloseCopyWindow();
    if (Extraction.ProgressWindow != 0) ui::CloseBox(Extraction.ProgressWindow);
    ui::ClearScreen();
  }
  CloseArchive(kClosingLibrary);
}

void FetchQueuedFiles(bool thermometer, bool quiet, bool one_per_line) {
  const std::string& directory = engine::Variables.InstallationDirectory;
  const bool full_path = directory.size() >= 3 && directory[1] == ':' && directory[2] == '\\';
  if (!full_path && ExtractHooks.ChooseInstallationDirectory)
    ExtractHooks.ChooseInstallationDirectory();
  FetchFiles(thermometer, quiet, one_per_line);
}

void HandleSETREPLACEMENTINQUIRY(const common::Instruction& instruction) {
  Extraction.ReplacementInquiry = ui::ReadSwitch(instruction.Word(2), "SetReplacementInquiry");
}

}  // namespace install
