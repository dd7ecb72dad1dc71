/*
 * Translates the library catalogue between its packed byte form and the lists of a LibraryState,
 * and looks up, extends and names the parts of those lists. ParseCatalogue wraps a byte source in
 * a CatalogueReader and lets ParseOpened read headers, file records, product and archive blocks,
 * directories and media strictly in that order; EncodeCatalogue writes the same order from the
 * "[PVM]" header on. Both rest on the record codecs, whose byte offsets must agree in each Encode
 * and Decode pair. File, directory and medium numbers are list positions plus one, so the look-ups
 * index directly and the lists may only grow at their end.
 */
#include "format/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "common/text.h"

namespace format {

namespace {

// Numbers are stored low byte first and one byte at a time, so they can sit at odd offsets such as
// byte 1 of a file record and do not depend on the byte order of the host.
void PutUint16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

void PutInt32(uint8_t* bytes, int32_t value) {
  // The shifts work on the unsigned form, so a negative value keeps its bit pattern: -2 is stored
  // as FE FF FF FF and GetInt32 gives -2 again.
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutUint32(uint8_t* bytes, uint32_t value) {
  PutInt32(bytes, static_cast<int32_t>(value));
}

uint16_t GetUint16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t GetUint32(const uint8_t* bytes) {
  uint32_t v = 0;
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return v;
}

int32_t GetInt32(const uint8_t* bytes) {
  return static_cast<int32_t>(GetUint32(bytes));
}

}  // namespace

// ---- Texts and records ----

std::string DecodeText(const uint8_t* bytes, size_t width) {
  // Cutting the length byte to the width keeps a damaged record from pulling the next field into
  // this text: 200 in a Text[80] gives 80 characters.
  const size_t length = std::min<size_t>(bytes[0], width);
  return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

void EncodeText(std::string_view text, size_t width, uint8_t* bytes) {
  const size_t length = std::min(text.size(), width);
  bytes[0] = static_cast<uint8_t>(length);
  // Clearing the whole room before copying makes the bytes after a short text zero, so equal
  // records encode to equal bytes. The width must stay at or below 255 because the length has one
  // byte; the widths used here are 80, 13 and 12.
  std::memset(bytes + 1, 0, width);
  std::memcpy(bytes + 1, text.data(), length);
}

std::string RecordFileName(const FileRecord& record) {
  const auto* begin = reinterpret_cast<const char*>(record.NameField.data());
  const size_t room = record.NameField.size();
  // The search for the zero byte stops at the end of the field, since a stored name may fill all
  // 13 bytes without one.
  const size_t length = strnlen(begin, room);
  return std::string(begin, length);
}

void SetRecordFileName(FileRecord& record, std::string_view name) {
  record.NameField.fill(0);
  // One byte of the 13 is held back, so a longer name is cut to 12 characters and the zero set by
  // the fill above remains as its end.
  const size_t length = std::min<size_t>(name.size(), record.NameField.size() - 1);
  std::memcpy(record.NameField.data(), name.data(), length);
}

// The fields are packed without gaps: the name takes bytes 6 to 18, the attributes follow at 19,
// and the queue state at 46 is the last of the 47 bytes. The whole name field is copied, so bytes
// behind its zero survive a decode and encode unchanged.
std::array<uint8_t, kFileRecordSize> EncodeFileRecord(const FileRecord& r) {
  std::array<uint8_t, kFileRecordSize> b{};
  b[0] = r.Marker;
  PutInt32(&b[1], r.DataOffset);
  b[5] = r.StorageFlags;
  std::memcpy(&b[6], r.NameField.data(), r.NameField.size());
  b[19] = r.Attributes;
  PutInt32(&b[20], r.StoredSize);
  PutUint16(&b[24], r.Date);
  PutUint16(&b[26], r.Time);
  PutUint16(&b[28], r.Crc);
  b[30] = r.ArchiveNumber;
  b[31] = r.MediaNumber;
  b[32] = r.Reserved32;
  PutInt32(&b[33], r.UnpackedSize);
  std::memcpy(&b[37], r.Reserved37.data(), 3);
  std::memcpy(&b[40], r.Groups.data(), 3);
  PutUint16(&b[43], r.DirectoryNumber);
  b[45] = r.DefaultHandlingCode;
  b[46] = r.QueueState;
  return b;
}

FileRecord DecodeFileRecord(const uint8_t* b) {
  FileRecord r;
  r.Marker = b[0];
  r.DataOffset = GetInt32(&b[1]);
  r.StorageFlags = b[5];
  std::memcpy(r.NameField.data(), &b[6], r.NameField.size());
  r.Attributes = b[19];
  r.StoredSize = GetInt32(&b[20]);
  r.Date = GetUint16(&b[24]);
  r.Time = GetUint16(&b[26]);
  r.Crc = GetUint16(&b[28]);
  r.ArchiveNumber = b[30];
  r.MediaNumber = b[31];
  r.Reserved32 = b[32];
  r.UnpackedSize = GetInt32(&b[33]);
  std::memcpy(r.Reserved37.data(), &b[37], 3);
  std::memcpy(r.Groups.data(), &b[40], 3);
  r.DirectoryNumber = GetUint16(&b[43]);
  r.DefaultHandlingCode = b[45];
  r.QueueState = b[46];
  return r;
}

// A Text[n] takes n + 1 bytes because of its length byte, which gives the offsets: the texts start
// at 0, 81 and 162, the next free byte is 243, and the Text[13] at 249 ends the block at 263.
std::array<uint8_t, kProductInformationSize> EncodeProductInformation(const ProductInformation& p) {
  std::array<uint8_t, kProductInformationSize> b{};
  EncodeText(p.ProductName, 80, &b[0]);
  EncodeText(p.Version, 80, &b[81]);
  EncodeText(p.ScriptName, 80, &b[162]);
  b[243] = p.MediaCheckByDiskId;
  b[244] = p.DriveRequirement;
  PutInt32(&b[245], p.SpaceRequired);
  EncodeText(p.DefaultDirectoryName, 13, &b[249]);
  return b;
}

ProductInformation DecodeProductInformation(const uint8_t* b) {
  ProductInformation p;
  p.ProductName = DecodeText(&b[0], 80);
  p.Version = DecodeText(&b[81], 80);
  p.ScriptName = DecodeText(&b[162], 80);
  p.MediaCheckByDiskId = b[243];
  p.DriveRequirement = b[244];
  p.SpaceRequired = GetInt32(&b[245]);
  p.DefaultDirectoryName = DecodeText(&b[249], 13);
  return p;
}

std::array<uint8_t, kArchiveInformationSize> EncodeArchiveInformation(const ArchiveInformation& a) {
  std::array<uint8_t, kArchiveInformationSize> b{};
  EncodeText(a.ReservedText, 80, &b[0]);
  EncodeText(a.BaseName, 12, &b[81]);
  EncodeText(a.ReservedText2, 12, &b[94]);
  return b;
}

ArchiveInformation DecodeArchiveInformation(const uint8_t* b) {
  ArchiveInformation a;
  a.ReservedText = DecodeText(&b[0], 80);
  a.BaseName = DecodeText(&b[81], 12);
  a.ReservedText2 = DecodeText(&b[94], 12);
  return a;
}

// Number and creation flag are written although ParseOpened takes just the path from a directory
// record and numbers the list itself.
std::array<uint8_t, kDirectoryRecordSize> EncodeDirectoryRecord(const DirectoryRecord& d) {
  std::array<uint8_t, kDirectoryRecordSize> b{};
  EncodeText(d.Path, 80, &b[0]);
  PutUint16(&b[81], d.Number);
  b[83] = d.CreationFlag;
  PutUint32(&b[84], d.Reserved);
  return b;
}

DirectoryRecord DecodeDirectoryRecord(const uint8_t* b) {
  DirectoryRecord d;
  d.Path = DecodeText(&b[0], 80);
  d.Number = GetUint16(&b[81]);
  d.CreationFlag = b[83];
  d.Reserved = GetUint32(&b[84]);
  return d;
}

std::array<uint8_t, kMediaRecordSize> EncodeMediaRecord(const MediaRecord& m) {
  std::array<uint8_t, kMediaRecordSize> b{};
  EncodeText(m.DiskName, 80, &b[0]);
  PutUint16(&b[81], m.Number);
  EncodeText(m.VolumeLabel, 12, &b[83]);
  EncodeText(m.MarkerFile, 12, &b[96]);
  PutUint32(&b[109], m.Reserved1);
  PutUint32(&b[113], m.Reserved2);
  return b;
}

MediaRecord DecodeMediaRecord(const uint8_t* b) {
  MediaRecord m;
  m.DiskName = DecodeText(&b[0], 80);
  m.Number = GetUint16(&b[81]);
  m.VolumeLabel = DecodeText(&b[83], 12);
  m.MarkerFile = DecodeText(&b[96], 12);
  m.Reserved1 = GetUint32(&b[109]);
  m.Reserved2 = GetUint32(&b[113]);
  return m;
}

// ---- The in-memory lists ----

LibraryFile* FileByNumber(LibraryState& library, uint32_t number) {
  // Number 0 must be refused before the subtraction, which would otherwise wrap around to a huge
  // index.
  if (number < 1 || number > library.Files.size()) return nullptr;
  return &library.Files[number - 1];
}

namespace {

// The characters of a text as SameText sees them (blanks trimmed, runs of
// blanks made one, upper-cased), -1 past the end. Allocates nothing, so the
// equal-path rule stays cheap over a list of 500 directories.
struct NormalizedCursor {
  std::string_view text;
  size_t at = 0;

  explicit NormalizedCursor(std::string_view t) : text(t) { SkipBlanks(); }
  void SkipBlanks() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  // Gives one character per call and folds a run of blanks into a single one, so " a  b " yields
  // 'A', ' ', 'B' and then -1. A blank is reported once a further character is known to follow.
  int Next() {
    if (at >= text.size()) return -1;
    if (text[at] == ' ') {
      SkipBlanks();
      return at >= text.size() ? -1 : ' ';  // trailing blanks do not count
    }
    // The cast keeps characters above 127 positive, so none of them can be mistaken for the end
    // value -1.
    return static_cast<uint8_t>(common::UpperChar(text[at++]));
  }
};

// Walks both texts in step; they are equal when both reach -1 in the same round, while a text that
// ends earlier differs from the other's next character.
bool SamePath(std::string_view a, std::string_view b) {
  NormalizedCursor x(a);
  NormalizedCursor y(b);
  while (true) {
    const int cx = x.Next();
    if (cx != y.Next()) return false;
    if (cx < 0) return true;
  }
}

}  // namespace

// Compares with the path as it stands in the list now. Once DirectoryByNumber has stored the
// substituted form, a path written with its variable names no longer finds that entry.
uint16_t DirectoryNumberByPath(const LibraryState& library, std::string_view path) {
  for (const auto& directory : library.Directories) {
    if (SamePath(directory.Path, path)) return directory.Number;
  }
  return 0;
}

uint16_t AddDirectory(LibraryState& library, std::string_view path) {
  if (const uint16_t existing = DirectoryNumberByPath(library, path); existing != 0) {
    return existing;
  }
  // The limit is tested after the search for an equal path, so a known directory still gets its
  // number when the list is full. 0 can mean failure because numbers start at 1.
  if (library.Directories.size() >= kMaxDirectories) return 0;
  LibraryDirectory directory;
  directory.Path = common::CutText(path, 80);
  directory.Number = static_cast<uint16_t>(library.Directories.size() + 1);
  library.Directories.push_back(std::move(directory));
  return library.Directories.back().Number;
}

LibraryDirectory* DirectoryNode(LibraryState& library, uint32_t number) {
  if (number < 1 || number > library.Directories.size()) return nullptr;
  return &library.Directories[number - 1];
}

std::string DirectoryByNumber(LibraryState& library, uint32_t number,
                              const Substituter& substitute) {
  LibraryDirectory* directory = DirectoryNode(library, number);
  if (directory == nullptr) return "none";
  if (!directory->Substituted) {
    // An empty substitute function is allowed: the path then just has its backslashes reduced. It
    // is still marked as substituted, so a later call with a real function leaves it as it is.
    const std::string substituted = substitute ? substitute(directory->Path) : directory->Path;
    directory->Path = common::CollapseBackslashes(substituted);
    directory->Substituted = true;
  }
  return directory->Path;
}

const LibraryMedium* MediumByNumber(const LibraryState& library, uint32_t number) {
  if (number < 1 || number > library.Media.size()) return nullptr;
  return &library.Media[number - 1];
}

bool AddMedium(LibraryState& library, const MediaRecord& record) {
  for (const auto& medium : library.Media) {
    if (SamePath(medium.Record.DiskName, record.DiskName)) return false;
  }
  // The media count takes one byte in the catalogue, so a 256th medium could not be written.
  if (library.Media.size() >= kMaxMedia) return false;
  LibraryMedium medium;
  medium.Record = record;
  // The list number goes into the LibraryMedium; the number inside the record stays as given until
  // EncodeCatalogue replaces it in its copy.
  medium.Number = static_cast<uint16_t>(library.Media.size() + 1);
  library.Media.push_back(std::move(medium));
  return true;
}

// ---- Archive names and the search ----

std::string InstallerDirectory(std::string_view installer_path) {
  // The backslash stays part of the result, so a file name can be appended directly:
  // "C:\SETUP\X.EXE" gives "C:\SETUP\".
  const size_t slash = installer_path.rfind('\\');
  if (slash == std::string_view::npos) {
    // A drive-relative name such as "A:VANTIDOR.EXE" keeps its drive.
    if (installer_path.size() >= 2 && installer_path[1] == ':') {
      return std::string(installer_path.substr(0, 2));
    }
    return {};
  }
  return std::string(installer_path.substr(0, slash + 1));
}

std::string ArchiveFileName(std::string_view installer_path, std::string_view base_name,
                            int number) {
  if (number == 0) return common::CollapseBackslashes(installer_path);
  char extension[8];
  // The remainder keeps the extension at three digits: 7 gives ".007", and 1000 comes round to
  // ".000".
  std::snprintf(extension, sizeof extension, ".%03d", number % 1000);
  std::string name = InstallerDirectory(installer_path);
  // No backslash may follow a bare drive such as "A:", because "A:\" means the root of the drive
  // and not its current directory.
  if (!name.empty() && name.back() != '\\' && name.back() != ':') name += '\\';
  name += base_name;
  name += extension;
  return common::CollapseBackslashes(name);
}

std::string LibrarySearchPattern(std::string_view installer_path) {
  // The directory already ends in a backslash or a colon, or is empty, so the pattern becomes
  // "C:\SETUP\*.001", "A:*.001" or just "*.001".
  return common::CollapseBackslashes(InstallerDirectory(installer_path) + "*.001");
}

LibrarySearchResult ChooseLibrarySet(const std::vector<std::string>& found_names) {
  LibrarySearchResult result;
  if (found_names.empty()) return result;
  result.Found = true;
  result.FirstName = found_names.front();
  // The first name is used even when several sets exist; the flag merely lets the caller show the
  // notice.
  result.Multiple = found_names.size() > 1;
  return result;
}

// ---- Reading ----

CatalogueSource MemoryCatalogueSource(std::string_view bytes) {
  // Read and Seek are separate function objects that must move one common position, hence the
  // shared pointer. Copies of the source share that position as well.
  auto position = std::make_shared<int64_t>(0);
  CatalogueSource source;
  source.Read = [bytes, position](uint8_t* buffer, size_t count, size_t& got) {
    const auto size = static_cast<int64_t>(bytes.size());
    const int64_t available = *position < size ? size - *position : 0;
    // A read near the end gives what is left and still succeeds: with 10 bytes, position 8 and a
    // count of 5, it gets 2. At the end it gets 0.
    got = static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(count)));
    if (got > 0) std::memcpy(buffer, bytes.data() + *position, got);
    *position += static_cast<int64_t>(got);
    return true;
  };
  source.Seek = [bytes, position](int64_t to) {
    // The position just behind the last byte is accepted, so a successful seek does not prove that
    // there is something to read.
    if (to < 0 || to > static_cast<int64_t>(bytes.size())) return false;
    *position = to;
    return true;
  };
  source.Size = [bytes](int64_t& size) {
    size = static_cast<int64_t>(bytes.size());
    return true;
  };
  return source;
}

namespace {

// Tracks the file position itself, so the end-of-file tests need no call.
struct CatalogueReader {
  // Held by reference, so the source must outlive the reader.
  CatalogueSource& source;
  // Stays 0 until ParseOpened has asked the source for it; AtEnd means nothing before that.
  int64_t size = 0;
  int64_t position = 0;

  bool Seek(int64_t to) {
    if (!source.Seek(to)) return false;
    position = to;
    return true;
  }

  // Reads `count` bytes; the part beyond the end of the file stays zero.
  bool Read(uint8_t* buffer, size_t count, size_t& got) {
    std::memset(buffer, 0, count);
    got = 0;
    if (!source.Read(buffer, count, got)) return false;
    // Position must never run ahead of the bytes asked for, even if a source reports more than
    // `count`.
    got = std::min(got, count);
    position += static_cast<int64_t>(got);
    return true;
  }

  // For callers that accept a short read: the missing part is zero and the result is still true,
  // so the end of the file has to be tested separately with AtEnd.
  bool Read(uint8_t* buffer, size_t count) {
    size_t got = 0;
    return Read(buffer, count, got);
  }

  bool AtEnd() const { return position >= size; }
};

// Gives equal keys to names that differ in case or in blanks. The key serves the duplicate test
// alone; the list keeps the text as it was read.
std::string SameTextKey(std::string_view text) {
  return common::UpperCase(common::NormalizeBlanks(text));
}

bool IsHeader(const uint8_t* bytes, std::string_view text) {
  return common::SameText(DecodeText(bytes, 5), text);
}

// Reads from one section to the next without further seeks, so each read must consume exactly its
// record size. It returns at the first fault and may leave `into` partly filled; ParseCatalogue
// clears it then.
std::string ParseOpened(CatalogueReader& reader, const TrailerPositions& positions, bool internal,
                        LibraryState& into) {
  if (!reader.source.Size(reader.size)) return "seeking past end of file";
  uint8_t header[kSectionHeaderSize];
  if (internal) {
    if (positions.PvlPosition >= reader.size) return "invalid PVL header position";
    if (!reader.Seek(positions.PvlPosition)) return "seeking past end of file";
    if (!reader.Read(header, sizeof header)) return "reading PVL header";
    if (!IsHeader(header, kPvlHeaderText)) return "invalid PVL header";
  }
  // A header position equal to the file size is refused here because the seek itself may succeed
  // there, as it does in the memory source.
  if (positions.PvmPosition >= reader.size) return "seeking past end of file";
  if (!reader.Seek(positions.PvmPosition)) return "seeking PVM header";
  if (!reader.Read(header, sizeof header)) return "reading PVM header";
  if (!IsHeader(header, kPvmHeaderText)) return "invalid PVM header";

  uint8_t record[kFileRecordSize];
  // The catalogue holds no file count; the trailer position ends the list. With the header at 1000
  // and an end at 1100, records are read at 1006 and 1053, and then the position is 1100.
  while (reader.position < positions.EndOfFileRecords) {
    size_t got = 0;
    // A read that yields nothing cannot move towards the end of the records.
    if (!reader.Read(record, sizeof record, got) || got == 0) return "reading PVM record";
    // Tested before the number is formed, so that the count plus one still fits into 16 bits.
    if (into.Files.size() >= kMaxFiles) return "unable to read entire PVM";
    LibraryFile file;
    file.Record = DecodeFileRecord(record);
    file.Number = static_cast<uint16_t>(into.Files.size() + 1);
    into.Files.push_back(file);
  }

  uint8_t product[kProductInformationSize];
  uint8_t archive[kArchiveInformationSize];
  uint8_t count_bytes[2];
  // The three blocks lie one behind the other, and || evaluates from left to right, so the order
  // of these calls is the order in the file.
  if (!reader.Read(product, sizeof product) || !reader.Read(archive, sizeof archive) ||
      !reader.Read(count_bytes, sizeof count_bytes)) {
    return "reading product information";
  }
  into.Product = DecodeProductInformation(product);
  into.Archive = DecodeArchiveInformation(archive);
  const uint16_t directory_count = GetUint16(count_bytes);
  // 500 directories pass and 501 are refused before any is read. The media count needs no such
  // test, since one byte cannot exceed 255.
  if (directory_count > kMaxDirectories) return "invalid directory information";

  // Equal paths (and media names) are found through their SameText form,
  // so a full list is read without comparing every pair.
  std::unordered_set<std::string> seen_paths;
  uint8_t directory[kDirectoryRecordSize];
  for (int i = 0; i < directory_count; ++i) {
    if (!reader.Read(directory, sizeof directory)) return "reading directory information";
    // The media count must still follow the last directory, so reaching the end of the file here
    // means that the catalogue is cut off.
    if (reader.AtEnd()) return "invalid information";
    LibraryDirectory node;
    // Just the path is taken; the creation flag keeps its default, so each directory starts the
    // run as not yet made.
    node.Path = DecodeDirectoryRecord(directory).Path;
    // A repeated path uses up no number: "A", "B", "a", "C" gives the list A, B, C with the
    // numbers 1, 2, 3.
    if (!seen_paths.insert(SameTextKey(node.Path)).second) continue;
    node.Number = static_cast<uint16_t>(into.Directories.size() + 1);
    into.Directories.push_back(std::move(node));
  }

  uint8_t media_count = 0;
  if (!reader.Read(&media_count, 1)) return "reading media count";
  uint8_t medium[kMediaRecordSize];
  std::unordered_set<std::string> seen_media;
  for (int i = 0; i < media_count; ++i) {
    if (!reader.Read(medium, sizeof medium)) return "reading media information";
    // At least one byte must follow each medium, the last one included. Output of EncodeCatalogue
    // that holds media therefore needs something behind it, such as the trailer, before it can be
    // read back.
    if (reader.AtEnd()) return "invalid media information";
    LibraryMedium node;
    node.Record = DecodeMediaRecord(medium);
    // A medium whose name is already in the list is not added again.
    if (!seen_media.insert(SameTextKey(node.Record.DiskName)).second) continue;
    node.Number = static_cast<uint16_t>(into.Media.size() + 1);
    into.Media.push_back(std::move(node));
  }
  return {};
}

}  // namespace

std::string ParseCatalogue(CatalogueSource& source, const TrailerPositions& positions,
                           bool internal, LibraryState& into) {
  into.Reset();
  if (source.Open && !source.Open()) return "unable to open source";
  CatalogueReader reader{source};
  std::string problem = ParseOpened(reader, positions, internal, into);
  // A failed close counts as a failed read, although the lists are complete by then.
  if (problem.empty() && source.Close && !source.Close()) problem = "unable to close source";
  if (!problem.empty()) {
    // Partly read lists are dropped, so after a fault the caller holds the empty state of a run
    // without a library.
    into.Reset();
    return problem;
  }
  // Set last, so Present is true only for a catalogue that was read to its end.
  into.Present = true;
  into.Internal = internal;
  into.Positions = positions;
  return {};
}

// ---- Writing ----

std::string EncodeCatalogue(const LibraryState& library) {
  std::string out;
  // The size is exact: no files, directories or media give 379 bytes, and one of each gives 631.
  // CatalogueSize must follow any change of the layout below.
  out.reserve(
      CatalogueSize(library.Files.size(), library.Directories.size(), library.Media.size()));
  auto append = [&out](const auto& bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  out += static_cast<char>(kPvmHeaderText.size());
  out += kPvmHeaderText;
  // No file count is written, so whoever writes the trailer has to record where these records end;
  // the reader relies on it.
  for (const auto& file : library.Files) append(EncodeFileRecord(file.Record));
  append(EncodeProductInformation(library.Product));
  append(EncodeArchiveInformation(library.Archive));
  const auto directory_count = static_cast<uint16_t>(library.Directories.size());
  out += static_cast<char>(directory_count & 0xFF);
  out += static_cast<char>(directory_count >> 8);
  for (const auto& directory : library.Directories) {
    DirectoryRecord record;
    // The path goes out as the list holds it, substituted if DirectoryByNumber has been called for
    // it, and cut to 80 characters.
    record.Path = directory.Path;
    record.Number = directory.Number;
    record.CreationFlag = directory.CreationFlag;
    append(EncodeDirectoryRecord(record));
  }
  out += static_cast<char>(static_cast<uint8_t>(library.Media.size()));
  for (const auto& medium : library.Media) {
    MediaRecord record = medium.Record;
    record.Number = medium.Number;
    append(EncodeMediaRecord(record));
  }
  return out;
}

}  // namespace format
