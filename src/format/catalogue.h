// The library catalogue: the on-disk records of the file library, the
// in-memory lists read from them (files, directories, media), and the codec
// between the two over a byte source. The installer and vantidor-build read
// and write the same records through these functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/script_section.h"

namespace format {

constexpr size_t kFileRecordSize = 47;
constexpr size_t kProductInformationSize = 263;
constexpr size_t kArchiveInformationSize = 107;
constexpr size_t kDirectoryRecordSize = 88;
constexpr size_t kMediaRecordSize = 117;
constexpr size_t kSectionHeaderSize = 6;  // Text[5] "[PVL]" or "[PVM]"

constexpr int kMaxDirectories = 500;
constexpr int kMaxMedia = 255;
constexpr int kMaxFiles = 65535;  // file numbers are 16-bit

constexpr uint8_t kFileRecordMarker = 0x1A;
constexpr uint8_t kStorageValidFlag = 0x80;  // set in every valid record
constexpr uint8_t kStorageCrcFlag = 0x40;    // the CRC field is checked
constexpr uint8_t kPackingTypeMask = 0xB8;   // flags AND mask = packing type

// Replacement code (low nibble) and handling code (high nibble) of a file.
constexpr uint8_t kReplaceIfNewer = 0x01;
constexpr uint8_t kReplaceAlways = 0x02;
constexpr uint8_t kNeverReplace = 0x04;
constexpr uint8_t kAskBeforeReplacing = 0x80;

// Creation flag of a directory node: not yet made sure to exist in this run.
constexpr uint8_t kDirectoryNotYetMade = 2;

constexpr std::string_view kPvlHeaderText = "[PVL]";
constexpr std::string_view kPvmHeaderText = "[PVM]";

/// Shown (acknowledge prompt) when the library search finds two sets.
constexpr std::string_view kMultipleLibrarySetsNotice = "Directory contains multiple library sets!";

/// One library file, the 47-byte record field by field.
struct FileRecord {
  uint8_t Marker = kFileRecordMarker;
  int32_t DataOffset = 0;
  uint8_t StorageFlags = 0;
  std::array<uint8_t, 13> NameField{};  // 8.3 name, zero-terminated; rest not interpreted
  uint8_t Attributes = 0;
  int32_t StoredSize = 0;
  uint16_t Date = 0;
  uint16_t Time = 0;
  uint16_t Crc = 0;
  uint8_t ArchiveNumber = 0;
  uint8_t MediaNumber = 0;
  uint8_t Reserved32 = 1;
  int32_t UnpackedSize = 0;
  std::array<uint8_t, 3> Reserved37{};
  std::array<uint8_t, 3> Groups{};
  uint16_t DirectoryNumber = 0;
  uint8_t DefaultHandlingCode = 0;
  uint8_t QueueState = 0;  // in memory: 0 = not queued, else the handling code queued with

  bool operator==(const FileRecord&) const = default;
};

/// The name up to its zero byte (at most 13 characters when none is there).
std::string RecordFileName(const FileRecord& record);
/// Puts `name` (at most 12 characters) and a zero byte into the name field.
void SetRecordFileName(FileRecord& record, std::string_view name);
/// The packing type: storage flags AND 0xB8 (0x88, 0x90, 0xA0 are known).
inline uint8_t RecordPackingType(const FileRecord& r) {
  return r.StorageFlags & kPackingTypeMask;
}
/// The file's 32-bit DOS time stamp: date * 65536 + time.
inline uint32_t RecordTimeStamp(const FileRecord& r) {
  return (static_cast<uint32_t>(r.Date) << 16) | r.Time;
}

std::array<uint8_t, kFileRecordSize> EncodeFileRecord(const FileRecord& record);
FileRecord DecodeFileRecord(const uint8_t* bytes);

/// The product block. Texts are held as their characters (CP437).
struct ProductInformation {
  std::string ProductName;           // Text[80]
  std::string Version;               // Text[80]
  std::string ScriptName;            // Text[80], not interpreted
  uint8_t MediaCheckByDiskId = 0;    // nonzero: media carry DISK.ID
  uint8_t DriveRequirement = 1;      // 3 fixed disk required, 2 recommended
  int32_t SpaceRequired = 0;         // bytes the installation needs
  std::string DefaultDirectoryName;  // Text[13]

  bool operator==(const ProductInformation&) const = default;
};

std::array<uint8_t, kProductInformationSize> EncodeProductInformation(const ProductInformation& p);
ProductInformation DecodeProductInformation(const uint8_t* bytes);

struct ArchiveInformation {
  std::string ReservedText;   // Text[80], not interpreted
  std::string BaseName;       // Text[12]: <base> of <base>.001 ...
  std::string ReservedText2;  // Text[12], not interpreted

  bool operator==(const ArchiveInformation&) const = default;
};

std::array<uint8_t, kArchiveInformationSize> EncodeArchiveInformation(const ArchiveInformation& a);
ArchiveInformation DecodeArchiveInformation(const uint8_t* bytes);

/// A target directory as stored (number and flag are ignored on reading).
struct DirectoryRecord {
  std::string Path;  // Text[80]; may hold script variables
  uint16_t Number = 0;
  uint8_t CreationFlag = 0;
  uint32_t Reserved = 0;
};

std::array<uint8_t, kDirectoryRecordSize> EncodeDirectoryRecord(const DirectoryRecord& d);
DirectoryRecord DecodeDirectoryRecord(const uint8_t* bytes);

/// An installation medium.
struct MediaRecord {
  std::string DiskName;     // Text[80]
  uint16_t Number = 0;      // ignored on reading
  std::string VolumeLabel;  // Text[12]; blank = not checked
  std::string MarkerFile;   // Text[12]; blank = not checked
  uint32_t Reserved1 = 0;
  uint32_t Reserved2 = 0;

  bool operator==(const MediaRecord&) const = default;
};

std::array<uint8_t, kMediaRecordSize> EncodeMediaRecord(const MediaRecord& m);
MediaRecord DecodeMediaRecord(const uint8_t* bytes);

/// Length-prefixed text Text[width] at `bytes` (width + 1 bytes); a length
/// byte above the width reads as the width.
std::string DecodeText(const uint8_t* bytes, size_t width);
/// Writes Text[width]: the text cut to the width, the rest of the room zero.
void EncodeText(std::string_view text, size_t width, uint8_t* bytes);

// ---- The in-memory catalogue ----

struct LibraryFile {
  FileRecord Record;
  uint16_t Number = 0;             // 1, 2, ... in read order
  uint16_t DirectoryOverride = 0;  // 0 = none; set by queueing with TO
};

struct LibraryDirectory {
  std::string Path;  // as read or added; replaced by its substituted form on first use
  uint16_t Number = 0;
  uint8_t CreationFlag = kDirectoryNotYetMade;
  bool Substituted = false;  // variables in Path have been replaced
};

struct LibraryMedium {
  MediaRecord Record;
  uint16_t Number = 0;
};

/// The catalogue of the run, read once and kept. Reset gives the empty
/// catalogue of a run without a library.
struct LibraryState {
  bool Present = false;        // a catalogue has been read
  bool Internal = false;       // the library lies inside the installer
  TrailerPositions Positions;  // of the file the catalogue came from
  ProductInformation Product;
  ArchiveInformation Archive;
  std::vector<LibraryFile> Files;
  std::vector<LibraryDirectory> Directories;
  std::vector<LibraryMedium> Media;

  void Reset() { *this = LibraryState{}; }
};

/// File by number 1..count; nullptr outside.
LibraryFile* FileByNumber(LibraryState& library, uint32_t number);

/// Directory number of a path already in the list (SameText), 0 when absent.
uint16_t DirectoryNumberByPath(const LibraryState& library, std::string_view path);

/// Adds a directory unless an equal path is in the list; returns its number,
/// or 0 when the list already holds 500 directories.
uint16_t AddDirectory(LibraryState& library, std::string_view path);

/// Directory node by number; nullptr when there is none.
LibraryDirectory* DirectoryNode(LibraryState& library, uint32_t number);

/// Replaces the script variables of a directory path (the engine's lenient
/// substitution is what the installer passes).
using Substituter = std::function<std::string(const std::string&)>;

/// The path of directory `number` with its variables substituted and doubled
/// backslashes reduced, or "none" when there is no such directory. The first
/// call substitutes and stores the result in the list, so a later change of
/// a variable no longer moves that directory.
std::string DirectoryByNumber(LibraryState& library, uint32_t number,
                              const Substituter& substitute);

/// Medium by number 1..count; nullptr outside.
const LibraryMedium* MediumByNumber(const LibraryState& library, uint32_t number);

/// Adds a medium unless one of an equal name is in the list; false when the
/// name is a duplicate or the list is full.
bool AddMedium(LibraryState& library, const MediaRecord& record);

// ---- Archive names and the library search ----

/// The directory part of a DOS path up to and including its last backslash;
/// empty for a bare name (the current directory).
std::string InstallerDirectory(std::string_view installer_path);

/// Archive n's file: 0 = the installer itself, otherwise the installer's
/// directory + base + "." + n in three digits, doubled backslashes reduced.
std::string ArchiveFileName(std::string_view installer_path, std::string_view base_name,
                            int number);

/// The search pattern for an external set: the installer's directory + "*.001".
std::string LibrarySearchPattern(std::string_view installer_path);

struct LibrarySearchResult {
  bool Found = false;
  std::string FirstName;  // the first match, as found
  bool Multiple = false;  // a second match exists: show kMultipleLibrarySetsNotice
};

/// Chooses the external set from the names that a find-first/next over
/// LibrarySearchPattern returned, in the order found.
LibrarySearchResult ChooseLibrarySet(const std::vector<std::string>& found_names);

// ---- Reading ----

/// How the reader reaches the file that holds the catalogue. The installer
/// binds these to the guarded DOS operations; tools bind them to a host file
/// or a buffer. Each returns false when the operation failed after its
/// retries. Open and Close may be left empty when the caller handles them.
struct CatalogueSource {
  std::function<bool()> Open;
  /// Reads up to `count` bytes at the current position; `got` = bytes read
  /// (fewer at the end of the file, which is not a failure).
  std::function<bool(uint8_t* buffer, size_t count, size_t& got)> Read;
  std::function<bool(int64_t position)> Seek;
  std::function<bool(int64_t& size)> Size;
  std::function<bool()> Close;
};

/// A source over bytes in memory (the bytes must outlive the source).
CatalogueSource MemoryCatalogueSource(std::string_view bytes);

/// Reads the catalogue through `source` into `into` (reset first). Returns
/// the fatal message of the first fault, or an empty text when all is read.
/// `internal`: the library lies in the installer ("[PVL]" header checked).
std::string ParseCatalogue(CatalogueSource& source, const TrailerPositions& positions,
                           bool internal, LibraryState& into);

// ---- Writing (the library builder) ----

/// The complete catalogue from its "[PVM]" header to the last media record
/// (the trailer is not included). Directory and medium numbers are written
/// 1, 2, ... in list order; creation flags as stored in `library`.
std::string EncodeCatalogue(const LibraryState& library);

/// Size in bytes of such a catalogue for the given counts.
constexpr size_t CatalogueSize(size_t files, size_t directories, size_t media) {
  return kSectionHeaderSize + files * kFileRecordSize + kProductInformationSize +
         kArchiveInformationSize + 2 + directories * kDirectoryRecordSize + 1 +
         media * kMediaRecordSize;
}

}  // namespace format
