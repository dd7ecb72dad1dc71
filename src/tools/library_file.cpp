/*
 * Opens a library from its end and decodes single files out of it. OpenLibrary finds the trailer,
 * reads the script if there is one, then hands the trailer's positions to the catalogue parser.
 * DecodeLibraryFile takes a record from that catalogue, follows its stored bytes from archive to
 * archive through OpenArchive, and feeds them slice by slice to the decoder while it counts and
 * checksums the output. The open descriptors live in the LibraryFileSet, which closes them at the
 * end, so it must outlive the handles and sources made from it.
 */
#include "tools/library_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "common/cp437.h"
#include "common/text.h"
#include "format/crc16.h"
#include "format/decode.h"
#include "format/slice_decoder.h"
#include "tools/host_files.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// The trailer is looked for in this much of the end of a file; bytes added
// after it by a transfer that fills up its last block are far fewer.
constexpr int64_t kTrailerSearchSpan = 1 << 20;

// `digits` is a minimum width: Hex(0x1A, 2) gives "0x1A" and Hex(0x1A, 4) gives "0x001A". A wider
// value is not cut, and eight digits still fit the buffer.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Opens a regular file for reading and records its size and path. On success the descriptor
// belongs to whoever keeps the handle; on failure it is closed and set to -1.
bool OpenHostFile(const std::string& path, ArchiveHandle& handle, std::string& error) {
  // The open must not wait for the writer of a FIFO: it is refused below.
  handle.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (handle.fd < 0 || fstat(handle.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // The message is built before close, which could change errno.
    error = path + ": cannot be opened (" +
            (handle.fd < 0 ? std::string(std::strerror(errno))
                           : std::string(NonRegularKind(st.st_mode)) + ", not a regular file") +
            ")";
    if (handle.fd >= 0) close(handle.fd);
    handle.fd = -1;
    return false;
  }
  // Non-blocking mode served the open alone, so it is taken off again for the reads.
  const int flags = fcntl(handle.fd, F_GETFL);
  if (flags >= 0) fcntl(handle.fd, F_SETFL, flags & ~O_NONBLOCK);
  handle.size = static_cast<int64_t>(st.st_size);
  handle.path = path;
  return true;
}

// The extension includes its dot, so ".001" has four characters while ".1" and ".0001" do not
// match. OpenLibrary uses the same test to tell an archive of a set from an installer.
bool HasThreeDigitExtension(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  return ext.size() == 4 &&
         std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lengths must be compared first: std::equal walks `b` with no end of its own and would run
// past a shorter one.
bool SameHostName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return common::AsciiUpper(x) == common::AsciiUpper(y);
         });
}

// A file of that name in `directory`, matched without regard to case.
std::string FindInDirectory(const fs::path& directory, const std::string& name) {
  // The exact name is tried before the scan, so it wins where names differ only in case. An
  // unreadable directory gives the same empty result as a missing file.
  std::error_code ec;
  if (fs::is_regular_file(directory / name, ec)) return (directory / name).string();
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameHostName(it->path().filename().string(), name) && it->is_regular_file(ec)) {
      return it->path().string();
    }
  }
  return {};
}

// Finds the trailer: normally the last 29 bytes; otherwise the last marker
// field with room for the four positions after it.
bool FindTrailer(const ArchiveHandle& file, LibraryFileSet& library, std::string& error) {
  // A file shorter than the search span is read whole; a longer one gives up only its last
  // 1,048,576 bytes.
  const int64_t span = std::min(file.size, kTrailerSearchSpan);
  std::vector<uint8_t> tail(static_cast<size_t>(span));
  size_t got = 0;
  if (!ReadAt(file.fd, file.size - span, tail.data(), tail.size(), got) || got != tail.size()) {
    error = file.path + ": read failed";
    return false;
  }
  if (tail.size() >= format::kTrailerSize) {
    // Walks back from the last position that leaves room for a whole trailer, so the marker
    // nearest the end wins. With 100 bytes and a trailer of 29 it tries 71 first and 0 last; the
    // decrement inside the condition lets the unsigned index stop after 0.
    for (size_t at = tail.size() - format::kTrailerSize + 1; at-- > 0;) {
      // The field starts with a length byte, a cheap test that passes over most positions before
      // the full comparison.
      if (tail[at] == format::kTrailerMarker.size() && format::IsTrailerMarkerField(&tail[at])) {
        // Turns the index in the tail into a file position: in a file of 3,000,000 bytes the tail
        // starts at 1,951,424, so index 10 is position 1,951,434.
        library.trailer_at = file.size - span + static_cast<int64_t>(at);
        library.bytes_after_trailer =
            file.size - library.trailer_at - static_cast<int64_t>(format::kTrailerSize);
        library.positions = format::DecodeTrailerPositions(&tail[at + format::kTrailerMarkerSize]);
        return true;
      }
    }
  }
  // Looked at only when no marker was found: zeros in place of a trailer tell an installer with
  // nothing attached from a file of another kind.
  const bool empty_trailer = tail.size() >= format::kEmptyTrailerSize &&
                             std::all_of(tail.end() - format::kEmptyTrailerSize, tail.end(),
                                         [](uint8_t b) { return b == 0; });
  error = file.path + (empty_trailer ? ": a bare installer: no script or library is attached"
                                     : ": no trailer found: not an installer or library archive");
  return false;
}

// For a later archive of a set, which holds data only: where the catalogue
// is, archive .001 beside it or in a directory beside its own. Empty for
// any other file.
std::string FirstArchiveNote(const std::string& path) {
  // The result replaces the "no trailer" error in OpenLibrary, so it must stay empty for a file
  // that is not named like a later archive.
  if (!HasThreeDigitExtension(path)) return {};
  const fs::path file(path);
  const std::string extension = file.extension().string();
  if (extension == ".001") return {};
  // Three digits always convert, and the leading zeros go: ".012" is reported as archive 12.
  const std::string number = std::to_string(std::stoi(extension.substr(1)));
  const std::string first_name = file.stem().string() + ".001";
  // Made absolute because a bare file name has no parent path, and the search needs both the
  // directory and the one above it.
  const fs::path here = fs::absolute(file).parent_path();
  std::string found = FindInDirectory(here, first_name);
  std::error_code ec;
  std::vector<fs::path> siblings;
  for (fs::directory_iterator it(here.parent_path(), ec), end; found.empty() && !ec && it != end;
       it.increment(ec)) {
    if (it->is_directory(ec) && it->path() != here) siblings.push_back(it->path());
  }
  // Directory listings come in no fixed order; sorting makes the same sibling win on every run.
  std::sort(siblings.begin(), siblings.end());
  for (const fs::path& sibling : siblings) {
    if (!found.empty()) break;
    found = FindInDirectory(sibling, first_name);
  }
  if (!found.empty()) {
    // Named as the user named this file: relative stays relative.
    const fs::path shown = file.is_absolute()
                               ? fs::path(found)
                               : fs::path(found).lexically_proximate(fs::current_path(ec));
    return path + ": archive " + number + " of a set holds data only; the catalogue is in " +
           "archive 1: use " + shown.string();
  }
  return path + ": archive " + number + " of a set holds data only; the catalogue is in " +
         first_name + " on the set's first medium";
}

// The attached script as the installer loads it: header check, then the
// section split into lines.
void ReadAttachedScript(const ArchiveHandle& file, LibraryFileSet& library) {
  // Problems are stored in `script_problem` and never fail the open, so a library with a damaged
  // script can still be listed and extracted.
  const int64_t start = library.positions.ScriptPosition;
  // With a library the script ends where the library begins; without one the section runs through
  // the marker field at the start of the trailer.
  const int64_t end = library.positions.PvlPosition != 0
                          ? library.positions.PvlPosition
                          : library.trailer_at + static_cast<int64_t>(format::kTrailerMarkerSize);
  uint8_t header[format::kScriptHeaderSize];
  size_t got = 0;
  if (start < 0 || start >= file.size || !ReadAt(file.fd, start, header, sizeof header, got) ||
      got != sizeof header ||
      std::string(reinterpret_cast<char*>(header), sizeof header) !=
          format::ScriptSectionHeader()) {
    library.script_problem =
        "no \"[SCRIPT]\" header at the script position " + std::to_string(start);
    return;
  }
  const int64_t length = end - start - static_cast<int64_t>(format::kScriptHeaderSize);
  // The length is negative when the end position lies before the end of the header. This must be
  // caught before it is used as a string size.
  if (length < 0 || length > 0xFFFF) {
    library.script_problem = "the script section is " + std::to_string(length) +
                             " bytes long; the installer reads at most 65535";
    return;
  }
  std::string text(static_cast<size_t>(length), '\0');
  if (!ReadAt(file.fd, start + static_cast<int64_t>(format::kScriptHeaderSize),
              reinterpret_cast<uint8_t*>(text.data()), text.size(), got) ||
      got != text.size()) {
    library.script_problem = "the script section is cut short";
    return;
  }
  size_t position = 0;
  bool end_reached = false;
  // The loop runs at least once, so even an empty section adds a line. DescrambleLine moves
  // `position` on and reports the end.
  while (!end_reached)
    library.script_lines.push_back(format::DescrambleLine(text, position, end_reached));
}

// Gives the catalogue parser a read, seek and size view of the file. The descriptor is borrowed,
// so the source may be used only while the handle is open.
format::CatalogueSource FileSource(const ArchiveHandle& file) {
  // Read and Seek are separate copied closures; the shared pointer makes a seek by one move the
  // next read of the other.
  auto position = std::make_shared<int64_t>(0);
  format::CatalogueSource source;
  const int fd = file.fd;
  const int64_t size = file.size;
  source.Read = [fd, position](uint8_t* buffer, size_t count, size_t& got) {
    if (!ReadAt(fd, *position, buffer, count, got)) return false;
    *position += static_cast<int64_t>(got);
    return true;
  };
  source.Seek = [size, position](int64_t to) {
    // Seeking to the very end is allowed; a position beyond it is refused and leaves the old one
    // in place.
    if (to < 0 || to > size) return false;
    *position = to;
    return true;
  };
  source.Size = [size](int64_t& out) {
    out = size;
    return true;
  };
  return source;
}

}  // namespace

LibraryFileSet::~LibraryFileSet() {
  // Archive 1 of a set is the file itself: the same descriptor twice.
  std::set<int> closed;
  for (auto& [number, handle] : archives) {
    // Closing a number twice could hit a descriptor that was opened in between, so the set lets
    // each through once.
    if (handle.fd >= 0 && closed.insert(handle.fd).second) close(handle.fd);
  }
}

// The switch has no default, so a type outside the three falls through to its hex value and a
// listing can still show the record.
std::string PackingTypeName(uint8_t type) {
  switch (static_cast<format::PackingType>(type)) {
    case format::PackingType::Stored:
      return "stored";
    case format::PackingType::Dictionary:
      return "dictionary";
    case format::PackingType::Window:
      return "window";
  }
  return Hex(type, 2);
}

// May succeed without a catalogue when the file has only a script, so callers must test
// `catalogue.Present`. On failure `error` already names the path.
bool OpenLibrary(const std::string& path, LibraryFileSet& library, std::string& error) {
  library.path = path;
  ArchiveHandle file;
  if (!OpenHostFile(path, file, error)) return false;
  library.file_size = file.size;
  // Stored before anything else can fail, so the destructor closes the file on every later return.
  library.archives[0] = file;
  if (!FindTrailer(file, library, error)) {
    if (const std::string first = FirstArchiveNote(path); !first.empty()) error = first;
    return false;
  }

  const format::TrailerPositions& p = library.positions;
  library.script_attached = p.ScriptPosition != 0;
  if (library.script_attached) ReadAttachedScript(file, library);
  if (p.PvmPosition == 0 && p.PvlPosition == 0) {
    if (library.script_attached) return true;  // a script-only installer
    error = path + ": the trailer names neither a script nor a library";
    return false;
  }
  // Archive .001 of a set holds data at absolute offsets; an installer with
  // a "[PVL]" position holds its library inside.
  library.internal = p.PvlPosition != 0 && !HasThreeDigitExtension(path);
  // Slot 0 is the opened file in both cases; a set also finds it under its real number 1, so
  // archive 1 is never searched for by name.
  if (!library.internal) library.archives[1] = file;

  format::CatalogueSource source = FileSource(file);
  const std::string problem =
      format::ParseCatalogue(source, p, library.internal, library.catalogue);
  if (!problem.empty()) {
    error = path + ": the catalogue cannot be read: " + problem;
    return false;
  }
  return true;
}

// Returns the open archive of that number, looking for it on the first request. The library owns
// the handle, and the pointer stays valid when further archives are added.
const ArchiveHandle* OpenArchive(LibraryFileSet& library, int number, std::string& error) {
  if (const auto it = library.archives.find(number); it != library.archives.end()) {
    return &it->second;
  }
  // Names have three digits, so 999 is the last archive that can exist. Slot 0 was already
  // answered by the lookup above.
  if (number <= 0 || number > 999) {
    error = "archive number " + std::to_string(number) + " is not valid";
    return nullptr;
  }
  char extension[8];
  std::snprintf(extension, sizeof extension, ".%03d", number);
  // The base name comes from the catalogue: one that is no plain name could
  // lead elsewhere, so only the file's own base name is tried then.
  const std::string& base = library.catalogue.Archive.BaseName;
  // The explicit length 4 puts the NUL character itself in the forbidden set; without it the
  // literal would end before that character.
  const bool plain_base = !base.empty() && base != "." && base != ".." &&
                          base.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
  std::vector<std::string> names;
  // A code page 437 base name is on the host in its Unicode form.
  if (plain_base) names.push_back(common::Cp437ToUtf8(base) + extension);
  // The opened file may have been renamed, so its own base name is a second candidate, left out
  // when it differs from the first in case only.
  const std::string own_base = fs::path(library.path).stem().string();
  if (!plain_base || !SameHostName(own_base, common::Cp437ToUtf8(base)))
    names.push_back(own_base + extension);

  // The media may have been copied to directories side by side: from set/DISK1/GAME.001, archive 2
  // is looked for in set/DISK1 and then in the other directories of set, in sorted order.
  const fs::path here = fs::absolute(fs::path(library.path)).parent_path();
  std::vector<fs::path> places = {here};
  std::error_code ec;
  std::vector<fs::path> siblings;
  for (fs::directory_iterator it(here.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && it->path() != here) siblings.push_back(it->path());
  }
  std::sort(siblings.begin(), siblings.end());
  places.insert(places.end(), siblings.begin(), siblings.end());
  // Names are the outer loop, so the catalogue's name is tried in every place before the file's
  // own base name is tried in any.
  for (const auto& name : names) {
    for (const auto& place : places) {
      const std::string found = FindInDirectory(place, name);
      if (found.empty()) continue;
      ArchiveHandle handle;
      // A match that cannot be opened ends the search with its own error and does not fall back to
      // another candidate.
      if (!OpenHostFile(found, handle, error)) return nullptr;
      return &(library.archives[number] = handle);
    }
  }
  error = "missing file archives: " + names.front() + " is neither beside " + library.path +
          " nor in a directory beside its own";
  return nullptr;
}

// Decodes one file, passing its unpacked bytes to `sink` if there is one. The sink gets data
// before the final checks are made, so a caller must not treat its output as good until `ok` is
// true.
FileDecodeResult DecodeLibraryFile(LibraryFileSet& library, const format::LibraryFile& file,
                                   const OutputSink& sink) {
  FileDecodeResult result;
  const format::FileRecord& r = file.Record;
  // Keeps the counts, CRC and archive list gathered so far, so a failed result still tells how far
  // decoding came.
  auto fail = [&result](std::string problem) {
    result.ok = false;
    result.problem = std::move(problem);
    return result;
  };
  if (r.Marker != format::kFileRecordMarker) {
    return fail("invalid header marker " + Hex(r.Marker, 2) + " (0x1A expected)");
  }
  const uint8_t type_bits = format::RecordPackingType(r);
  const auto type = static_cast<format::PackingType>(type_bits);
  if (type != format::PackingType::Stored && type != format::PackingType::Dictionary &&
      type != format::PackingType::Window) {
    return fail("unrecognized packing type " + Hex(type_bits, 2));
  }
  // Both sizes are cast to unsigned further down, where a negative one would become huge.
  if (r.StoredSize < 0) return fail("negative stored size " + std::to_string(r.StoredSize));
  if (r.UnpackedSize < 0) return fail("negative unpacked size " + std::to_string(r.UnpackedSize));

  // A catalogue without a media list is treated as one medium; the record's media number is then
  // ignored.
  const int media_count = static_cast<int>(library.catalogue.Media.size());
  int medium = 1;
  if (media_count > 0) {
    medium = r.MediaNumber;
    if (medium < 1 || medium > media_count) {
      return fail("unknown media number reference " + std::to_string(medium) + " (" +
                  std::to_string(media_count) + " media)");
    }
  }
  int archive_number = library.internal ? 0 : r.ArchiveNumber;
  // Has to be refused here: OpenArchive would find the opened file in slot 0 and read from the
  // wrong place.
  if (!library.internal && archive_number == 0) return fail("archive number 0 in an external set");
  std::string error;
  const ArchiveHandle* archive = OpenArchive(library, archive_number, error);
  if (archive == nullptr) return fail(error);
  const int64_t data_start =
      library.internal ? int64_t{library.catalogue.Positions.PvlPosition} + 6 : 0;
  // In an installer the offset counts from six bytes past the library position: position 50,000
  // and offset 100 give 50,106. In a set it counts from the start of the archive.
  int64_t position = data_start + r.DataOffset;
  if (r.DataOffset < 0 || position >= archive->size) {
    return fail("invalid header offset: the data at " + std::to_string(position) +
                " lies beyond the end of " + archive->path);
  }
  result.archives.push_back(archive_number);

  const int64_t stored_size = r.StoredSize;
  const bool stored = type == format::PackingType::Stored;
  // Only packed files need the work area, so a stored file does not pay for it.
  std::vector<uint8_t> work(stored ? 0 : format::kExtractionWorkAreaSize);
  format::SliceDecoder decoder;
  // A stored file is its stored bytes: they are all read before their count
  // is held against the record.
  format::StartSliceDecoder(decoder, type, work.data(), static_cast<uint64_t>(stored_size),
                            static_cast<uint64_t>(stored ? stored_size : r.UnpackedSize));
  std::vector<uint8_t> in(format::kSliceSize);
  std::vector<uint8_t> out(format::kSliceSize);
  const int64_t pvm = library.catalogue.Positions.PvmPosition;
  // If the stream is already over after the start, nothing is read and the checks below run at
  // once.
  bool end = decoder.end != format::StreamEnd::kNotYet;
  while (!end) {
    // The data ends at the catalogue on medium 1 and in the installer, and at
    // the end of the archive on every later medium; then it goes on at the
    // start of the next archive on the next medium.
    const int64_t limit = (library.internal || medium == 1) ? pvm : archive->size;
    const int64_t available = limit - position;
    // Moves on only while stored bytes are still owed. Once they are all read, the loop may go
    // round with an empty slice until the decoder ends.
    if (result.stored_read < stored_size && available <= 0) {
      if (library.internal || media_count == 0) {
        return fail("incomplete library: the stored bytes run past the end of the data area (" +
                    std::to_string(result.stored_read) + " of " + std::to_string(stored_size) +
                    " read)");
      }
      if (medium + 1 > media_count) {
        return fail("unknown media: the stored bytes run past the last medium (" +
                    std::to_string(result.stored_read) + " of " + std::to_string(stored_size) +
                    " read)");
      }
      // Medium and archive advance together. With 3,000 stored bytes and 1,000 left before the
      // catalogue of archive 1, the other 2,000 are read from the start of archive 2.
      ++medium;
      ++archive_number;
      archive = OpenArchive(library, archive_number, error);
      if (archive == nullptr) return fail(error);
      result.archives.push_back(archive_number);
      position = 0;
      // The limit is worked out again for the new archive, so one without any data is passed over
      // in the same way.
      continue;
    }
    // The smallest of buffer, bytes owed and bytes left here. The clamp to 0 matters because a
    // negative count would turn into a huge size_t.
    const size_t slice = static_cast<size_t>(
        std::min<int64_t>({static_cast<int64_t>(in.size()), stored_size - result.stored_read,
                           std::max<int64_t>(available, 0)}));
    size_t got = 0;
    if (!ReadAt(archive->fd, position, in.data(), slice, got) || got != slice) {
      return fail(archive->path + " is cut short: " + std::to_string(slice) + " bytes at " +
                  std::to_string(position) + " cannot be read");
    }
    position += static_cast<int64_t>(slice);
    result.stored_read += static_cast<int64_t>(slice);
    size_t used = 0;
    // One slice can fill the output buffer several times, so it is offered again from `used` on.
    // The body runs at least once, which lets the decoder finish on an empty slice.
    do {
      const format::SliceStep step =
          format::DecodeSlice(decoder, in.data() + used, slice - used, out.data(), out.size());
      // Stored bytes are taken straight from the input buffer; the pointer must be set before
      // `used` moves past them.
      const uint8_t* bytes = stored ? in.data() + used : out.data();
      used += step.consumed;
      end = step.ended;
      result.written += static_cast<int64_t>(step.produced);
      // The CRC covers the unpacked bytes, the same ones the sink receives, and carries on from
      // piece to piece.
      result.crc = format::Crc16Update(result.crc, bytes, step.produced);
      if (sink && step.produced > 0 && !sink(bytes, step.produced, error)) return fail(error);
    } while (used < slice && !end);
  }
  // The decoder's own reasons come before the size check, which would otherwise report them as a
  // mere difference in length.
  if (decoder.end == format::StreamEnd::kTooLong) {
    return fail("the packed data decodes to more than its unpacked size " +
                std::to_string(r.UnpackedSize));
  }
  if (decoder.end == format::StreamEnd::kStoredLeft) {
    return fail("the packed data ends after " + std::to_string(decoder.consumed) + " of " +
                std::to_string(stored_size) + " stored bytes");
  }
  // This is also where a stored file's two sizes are compared: 500 stored bytes with an unpacked
  // size of 600 are read in full and then refused.
  if (result.written != r.UnpackedSize) {
    return fail("decodes to " + std::to_string(result.written) + " bytes; the record says " +
                std::to_string(r.UnpackedSize));
  }
  // Set before the comparison, so a result that fails on its CRC also says that one was checked.
  result.crc_checked = (r.StorageFlags & format::kStorageCrcFlag) != 0;
  if (result.crc_checked && result.crc != r.Crc) {
    return fail("CRC error: the record says " + Hex(r.Crc, 4) + ", the data gives " +
                Hex(result.crc, 4));
  }
  result.ok = true;
  return result;
}

}  // namespace tools
