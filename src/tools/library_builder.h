// The library builder: packs the files of a manifest, lays their stored
// bytes out over the media, and writes an archive set (pack) or the library
// part of a single installer file (bundle).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "format/catalogue.h"
#include "format/script_section.h"
#include "tools/host_files.h"
#include "tools/manifest.h"

namespace tools {

/// Packed streams wait in an unnamed file beside the output until they are
/// laid out, not in memory.
struct Spool {
  int fd = -1;
  std::mutex mutex;
  int64_t end = 0;
  Spool() = default;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();
};

/// Opens the spool in `directory`.
bool OpenSpool(const std::string& directory, Spool& spool, std::string& error);

/// One file ready for the layout: its record (all but the placement) and
/// where its stored bytes are: the source itself when the file is stored,
/// else a range of the spool.
struct PreparedFile {
  format::FileRecord record;
  std::string source;
  bool from_source = false;
  int64_t spool_offset = 0;
};

/// Runs work(i) for every i below `count` on all cores. An exception in any
/// thread keeps the others from starting more and is rethrown here, so that
/// it ends the run as one in the calling thread does.
void ForEachOnCores(size_t count, const std::function<void(size_t)>& work);

/// Reads, stamps and packs every file of the manifest, on several threads.
/// A source's size is checked before it is read; stored files are never
/// held in memory, and the files packed at once stay within a memory budget
/// (a larger file is packed alone).
bool PrepareFiles(const Manifest& manifest, Spool& spool, std::vector<PreparedFile>& files,
                  std::string& error);

/// Where a file's first stored byte goes: archive index (0-based) and the
/// offset in that archive's data area.
struct Placement {
  int archive = 0;
  int64_t offset = 0;
  bool operator==(const Placement&) const = default;
};

struct Layout {
  std::vector<Placement> files;
  std::vector<int64_t> data_sizes;  // bytes of data per archive (index 0 = archive 1)
  int64_t padding = 0;              // zero bytes added to archive 1 (see LayOutFiles)
  int64_t shortfall = 0;            // bytes that did not fit, when LayOutFiles fails
};

/// Lays the stored bytes out in file order over archives of the given data
/// capacities: each archive is filled to its capacity before a file goes on
/// at the start of the next one, because that is the only way the installer
/// follows a file into the next archive. A file never starts at the very end
/// of an archive, and an empty file is placed on a byte that exists (the
/// installer rejects an offset at the end of an archive); a library of only
/// empty files gets one padding byte. False when the capacities do not suffice.
bool LayOutFiles(const std::vector<int64_t>& stored_sizes, const std::vector<int64_t>& capacities,
                 Layout& layout);

/// The catalogue lists of a manifest (product, archive, directories, media)
/// without the files.
format::LibraryState CatalogueFromManifest(const Manifest& manifest, int64_t total_unpacked);

/// The contents of a medium's DISK.ID file.
std::string DiskIdText(const Manifest& manifest, const ManifestMedium& medium);

/// Bytes a file of `size` bytes occupies on a medium of that cluster size.
uint64_t ClusterRounded(uint64_t size, uint32_t cluster);

struct PackOptions {
  bool force = false;  // write over an earlier set in the directory
};

/// pack: writes DIR/DISK1/<base>.001 ... and each medium's DISK.ID and
/// marker file; prints a summary, the DOS names it made and how to try the
/// set to `out`. A directory that holds an earlier set (archive n or a
/// DISK.ID in any DISKn) is refused unless `force`; then the earlier set's
/// archives and DISK.ID files that the new set does not replace are
/// removed once it stands whole, and every other file stays.
bool PackLibrarySet(const Manifest& manifest, const std::string& out_dir,
                    const PackOptions& options, std::ostream& out, std::string& error);

/// The library inside an installer, ready to be written: "[PVL]", data and
/// catalogue.
struct InternalLibrary {
  Spool spool;
  std::vector<PreparedFile> files;
  Layout layout;
  std::string catalogue;
  int64_t size = 0;  // bytes from the "[PVL]" header to the end of the catalogue
};

/// Lays out the library inside an installer, starting at file position
/// `pvl_position` (everything before it is installer and script); the
/// packed streams wait in `spool_directory`. At most one medium: the whole
/// installer file, with the trailer, must fit it when it has a capacity.
/// Fills the trailer's positions (all but the script position).
bool BuildInternalLibrary(const Manifest& manifest, int64_t pvl_position,
                          const std::string& spool_directory, InternalLibrary& library,
                          format::TrailerPositions& positions, std::string& error);

/// Writes the library at the current end of `fd`.
bool WriteInternalLibrary(InternalLibrary& library, int fd, std::string& error);

/// The files a command reads, so that it never writes over one of them.
struct InputFiles {
  std::vector<std::pair<FileIdentity, std::string>> files;  // and what each is
  void Add(const std::string& path, const std::string& what);
};

/// The manifest and every source it names.
void AddManifestInputs(const Manifest& manifest, InputFiles& inputs);

/// False with `error` when `path` names one of the inputs; `written_as`
/// says what the command would write there.
bool CheckNotAnInput(const InputFiles& inputs, const std::string& path,
                     const std::string& written_as, std::string& error);

/// False with `error` ("MANIFEST:LINE: ...") when the marker file of medium
/// `medium` (0-based) has the name of another file the medium gets:
/// `taken` pairs each such name (upper case) with what it is.
bool CheckMarkerName(const Manifest& manifest, size_t medium,
                     const std::vector<std::pair<std::string, std::string>>& taken,
                     std::string& error);

}  // namespace tools
