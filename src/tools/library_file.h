// Reading any library on the host for list, verify and extract: finding the
// trailer of an installer or archive .001, reading its catalogue with the
// installer's reader, finding the other archives of a set, and decoding a
// file's stored bytes across archives the way the installer's extraction
// reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "format/catalogue.h"
#include "format/script_section.h"

namespace tools {

struct ArchiveHandle {
  int fd = -1;
  int64_t size = 0;
  std::string path;
};

/// An opened library file and its catalogue. Archives are opened on demand
/// and closed with the object.
struct LibraryFileSet {
  std::string path;  // the file named on the command line
  int64_t file_size = 0;
  int64_t trailer_at = 0;  // file offset of the trailer's marker field
  int64_t bytes_after_trailer = 0;
  format::TrailerPositions positions;
  bool internal = false;
  bool script_attached = false;
  std::vector<std::string> script_lines;  // the attached script, as the installer loads it
  std::string script_problem;             // why the attached script cannot be read
  format::LibraryState catalogue;
  std::map<int, ArchiveHandle> archives;

  LibraryFileSet() = default;
  LibraryFileSet(const LibraryFileSet&) = delete;
  LibraryFileSet& operator=(const LibraryFileSet&) = delete;
  ~LibraryFileSet();
};

/// Opens `path` (an installer with an attached library, or archive .001 of
/// a set) and reads its catalogue. False with a message naming the file and
/// the fault. A file with a script but no library opens with an empty
/// catalogue (catalogue.Present false).
bool OpenLibrary(const std::string& path, LibraryFileSet& library, std::string& error);

/// Archive `number` of the set (0 = the file itself): opened on first use.
/// Looks beside the file, then in the sibling directories of its directory
/// (the DISK1, DISK2, ... layout that pack writes). Null with `error`.
const ArchiveHandle* OpenArchive(LibraryFileSet& library, int number, std::string& error);

/// Receives decoded bytes; false with `error` stops the decoding.
using OutputSink = std::function<bool(const uint8_t* data, size_t count, std::string& error)>;

struct FileDecodeResult {
  bool ok = false;
  std::string problem;  // what is wrong, when not ok
  int64_t stored_read = 0;
  int64_t written = 0;
  uint16_t crc = 0;
  bool crc_checked = false;
  std::vector<int> archives;  // the archives the stored bytes came from
};

/// Decodes one library file: the checks of the installer's extraction
/// (marker, media and archive numbers, data offset, packing type) and the
/// slice loop across archives, then the size and CRC checks.
FileDecodeResult DecodeLibraryFile(LibraryFileSet& library, const format::LibraryFile& file,
                                   const OutputSink& sink);

/// "stored", "dictionary", "window" or "0xNN" for a packing type.
std::string PackingTypeName(uint8_t type);

}  // namespace tools
