// The extraction engine: a fetch walks the catalogue in file-number order and,
// for every queued file, asks for the medium that holds it, opens its
// archive, makes sure the target directory and drive are usable, applies the
// replacement rules, decodes the stored bytes into the target directory,
// checks size and CRC and gives the file its date, time and attributes. It
// lists the files in the copy window and shows the progress window.
//
// A file is decoded into a temporary file beside its target and put in place
// only when it is complete and checked, in one step that replaces the file
// there, so a failure (a CRC error, a full disk, a read error, the user
// stopping, the process killed) never costs the user the file that was there
// before.
#pragma once

#include "common/instruction.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/guarded.h"
#include "format/slice_decoder.h"
#include "install/catalogue.h"
#include "ui/screen.h"

namespace install {

// ---- messages (fatal script errors unless said otherwise) ----

constexpr std::string_view kInvalidHeaderMarker = "invalid header marker";
constexpr std::string_view kUnknownMediaNumberReference = "unknown media number reference";
constexpr std::string_view kUnknownMedia = "unknown media";
constexpr std::string_view kClosingArchive = "closing archive";
constexpr std::string_view kUndefinedInstallationDirectory = "undefined installation directory";
constexpr std::string_view kMissingFileArchives = "missing file archives";
constexpr std::string_view kOpeningArchiveFile = "opening archive file";
constexpr std::string_view kInvalidHeaderOffset = "invalid header offset";
constexpr std::string_view kSeekingFileHeader = "seeking file header";
constexpr std::string_view kIncompleteLibrary = "incomplete library";
constexpr std::string_view kUnrecognizedPackingType = "Unrecognized packing type";
constexpr std::string_view kReseekingInputFile = "reseeking input file";
constexpr std::string_view kSeekingOutputFile = "seeking output file";
constexpr std::string_view kClosingExtractedFile = "closing extracted file";
constexpr std::string_view kGettingTimeOfFile = "getting time of file";
constexpr std::string_view kClosingLibraryFile = "closing library file";
constexpr std::string_view kClosingLibrary = "closing library";
// Notices followed by the quit sequence.
constexpr std::string_view kDirectoryNameProblem = "Directory name problem.";
constexpr std::string_view kUnrecognizedReplacementCode = "Unrecognized replacement code.";
constexpr std::string_view kUnrecognizedHandlingCode = "Unrecognized handling code.";
// Questions.
constexpr std::string_view kMediaIsNecessary = "Media is necessary.  Continue trying?";
constexpr std::string_view kContinueInstalling = "Continue installing?";
// Memory.
constexpr std::string_view kNotEnoughMemoryForExtraction = "Not enough memory for extraction.";
constexpr std::string_view kMaxavailLessThanVariableSize = "Maxavail less than variable_size";
constexpr std::string_view kNotEnoughMemoryForVariables = "Not enough memory for variables";
constexpr std::string_view kNotEnoughMemoryForInputBuffer = "Not enough memory for input buffer";
constexpr std::string_view kNotEnoughMemoryForOutputBuffer = "Not enough memory for output buffer";

constexpr std::string_view kFileListHeader =
    "Getting the necessary files.  Press a key to interrupt.";
constexpr std::string_view kFileListHeaderNoInterruption = "Getting the necessary files.";
constexpr std::string_view kProgressTitle = "PROGRESS INDICATOR";
constexpr std::string_view kProgressCaption = "Current File/Current Queue";

/// The progress window (outer rectangle) and its two bars.
constexpr int kProgressLeft = 13, kProgressTop = 18, kProgressRight = 65, kProgressBottom = 22;
constexpr int kFileBarRow = 20, kQueueBarRow = 21, kBarColumn = 14;
constexpr int kBarLength = 50;
constexpr uint8_t kBarChar = 220;  // lower half block

/// Memory the extraction needs: a reserve held while the work area and the
/// input buffer are taken, and the largest block below which nothing starts.
constexpr int64_t kExtractionReserve = 10000;

/// Where a drive makes no file without a name, the file being decoded is
/// named kTemporaryPrefix + four digits + ".$$$".
constexpr std::string_view kTemporaryPrefix = "~VTD";

/// The buffers of the extraction, taken at the first fetch and kept until
/// released before a program run or a DOS shell.
/// The slices themselves are 4096 bytes, but the host is asked for the
/// archive's bytes and given the target's in blocks of this size: the input
/// buffer reads the archive ahead and the output buffer collects decoded
/// pieces, so that a slice costs no host call of its own.
constexpr size_t kHostBlockSize = 64 * 1024;
/// The archive is read ahead in larger blocks, so that the coming files'
/// stored bytes are mostly at hand. Stored bytes are read a block at a time
/// small enough to stay in the processor's cache until they are written;
/// packed ones, while helper threads decode the coming files, a larger block
/// at a time, so that large files can be decoded ahead too.
constexpr size_t kInputBlockSize = 1024 * 1024;
constexpr size_t kAheadInputBlockSize = 8 * 1024 * 1024;

struct ExtractionMemory {
  bool Reserved = false;
  std::vector<uint8_t> WorkArea;  // kExtractionWorkAreaSize
  std::vector<uint8_t> Input;     // up to kAheadInputBlockSize: the archive read ahead
  std::vector<uint8_t> Output;    // kHostBlockSize: decoded bytes not yet written
  std::vector<uint8_t> Behind;    // kHostBlockSize: the block the host is writing meanwhile
  /// What the program has taken from the machine's largest free block
  /// (platform::Profile.free_memory) for the extraction: the work area and
  /// two buffers of a slice each, as on DOS.
  int64_t TakenBytes = 0;
};

/// The state of the extraction engine. The per-fetch part is set up by
/// FetchFiles; the directory marks (in the catalogue and InstalledDirectory
/// here) and the memory persist across fetches.
struct ExtractionState {
  // Per fetch.
  bool Thermometer = false;
  bool Quiet = false;
  bool OnePerLine = false;
  uint32_t QueueTotal = 0;
  uint32_t QueueDone = 0;
  std::array<bool, 26> DriveChecked{};
  int CurrentArchive = -1;  // -1 = none open; 0 = the installer itself
  dos::DosFile Archive;
  int64_t ArchiveSize = 0;         // of the open archive
  int64_t ArchivePosition = 0;     // where the next slice of the open archive begins
  int64_t InputStart = 0;          // archive position of Memory.Input[0]
  size_t InputLength = 0;          // archive bytes held in Memory.Input
  uint64_t ArchiveGeneration = 0;  // changes whenever an archive is opened
  size_t CurrentFile = 0;          // index in the catalogue of the file being fetched
  size_t AheadScan = 0;            // the next file to look at for decoding ahead
  size_t OutputLength = 0;         // bytes in Memory.Output waiting to be written
  /// Where those bytes are while they are stored bytes still in the input
  /// buffer (they are copied to Memory.Output before it is read anew).
  const uint8_t* OutputInInput = nullptr;
  size_t BehindLength = 0;  // bytes of Memory.Behind being written (0: no write begun)
  ui::Window ProgressWindow = 0;
  bool FileListOpened = false;  // this fetch opened the copy window

  // Per file: the bars of the progress window.
  uint32_t FileWritten = 0;
  uint32_t FileTotal = 0;
  int FileBarDrawn = -1;  // characters of each bar as last drawn (-1: none)
  int QueueBarDrawn = -1;

  /// SETREPLACEMENTINQUIRY: the handling code counts only while this is on.
  bool ReplacementInquiry = true;
  /// The installation directory as it was last made sure to exist; a new
  /// [InstallationDirectory] is made again by the next fetch that uses it.
  std::string InstalledDirectory;
  /// By directory number: the completed path that directory was made sure to
  /// exist as (its mark holds for that path only).
  std::vector<std::string> MadeDirectories;
  /// Counter behind the temporary file names.
  uint16_t TemporaryCounter = 0;

  ExtractionMemory Memory;

  void Reset() { *this = ExtractionState{}; }
};

extern ExtractionState Extraction;

/// Operations of other modules that the fetch calls; each left empty is
/// skipped. They survive ResetExtraction.
struct ExtractionHooks {
  /// When [InstallationDirectory] is no full path: choose the installation
  /// drive and directory (SelectAutomatically and SetInstallationDirectory
  /// of the drive and directory selection, while DirectoryInquiry is on).
  std::function<void()> ChooseInstallationDirectory;
};

extern ExtractionHooks ExtractHooks;

/// Everything as at program start (closes an open archive without asking).
void ResetExtraction();

// ---- the fetch ----

/// The fetch that GETQUEDFILES (and QUEFILES when memory runs short) runs:
/// chooses the installation directory first when none is set, then FetchFiles.
/// The caller empties the queue afterwards.
void FetchQueuedFiles(bool thermometer, bool quiet, bool one_per_line);

/// The whole fetch over the catalogue with the thermometer, quiet and
/// one-per-line flags.
void FetchFiles(bool thermometer, bool quiet, bool one_per_line);

/// Opens archive n (0 = the installer) for reading, closing the open one
/// first. Fatal "missing file archives" / "opening archive file".
void OpenArchive(int number);

/// The insert-media prompt for medium m, repeated until the medium is in
/// the source drive or the user quits.
void AskForMedium(int medium);

/// How far ExtractOne got with a file.
struct ExtractResult {
  format::StreamEnd End = format::StreamEnd::kNotYet;  // how the stream ended against the record
  uint32_t Written = 0;    // bytes written to the target (at most the unpacked size)
  uint16_t Crc = 0;        // over the decoded (stored: the stored) bytes
  bool Abandoned = false;  // the user chose to go on without this file
};

/// Decodes one file from the current position of the open archive into the
/// open `target` with the slice loop, asking for the next medium when the
/// data runs on into the next archive.
ExtractResult ExtractOne(const format::FileRecord& record, dos::DosFile& target);

// ---- extraction memory ----

/// Takes the work area and the two 4096-byte buffers if not yet taken
/// (fatal or quitting with its notices when memory is short).
void ReserveExtractionMemory();
/// Gives them back; the next fetch takes them again.
void ReleaseExtractionMemory();
/// The largest free memory block the program sees now.
int64_t LargestFreeBlock();

// ---- pieces, usable on their own ----

/// The kind text of the DOS error question for a DosErrorWord value.
std::string DosErrorKind(uint16_t dos_error_word);
/// kind + " " + what + ". Try again?", asked yes/no; true for "Y".
bool AskDosErrorQuestion(std::string_view what);

/// Characters of a bar: done / total * 50 rounded half away from zero, 50
/// when the total is 0.
int ThermometerLength(uint32_t done, uint32_t total);

/// A target directory made complete: variables substituted, a leading "\"
/// prefixed with the installation drive, a relative path put below the
/// installation directory, doubled backslashes reduced.
std::string CompleteTargetDirectory(std::string_view path);

/// The replacement code 1 test: the library's stamp is strictly newer.
bool LibraryStampIsNewer(uint16_t library_date, uint16_t library_time, uint16_t existing_date,
                         uint16_t existing_time);

/// SETREPLACEMENTINQUIRY ON|OFF.
void HandleSETREPLACEMENTINQUIRY(const common::Instruction& instruction);

}  // namespace install
