// The library builder: packs the files of a manifest, lays their stored
// bytes out over the media, and writes an archive set (pack) or the library
// part of a single installer file (bundle).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "format/catalogue.h"
#include "format/script_section.h"
#include "tools/manifest.h"

namespace tools {

/// One file ready for the layout: its record (all but the placement) and
/// its stored bytes.
struct PreparedFile {
  format::FileRecord record;
  std::vector<uint8_t> stored;
};

/// Reads, stamps and packs every file of the manifest, on several threads.
bool PrepareFiles(const Manifest& manifest, std::vector<PreparedFile>& files, std::string& error);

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

/// pack: writes DIR/DISK1/<base>.001 ... and each medium's DISK.ID and
/// marker file; prints a summary and the vantidor --drive options to `out`.
bool PackLibrarySet(const Manifest& manifest, const std::string& out_dir, std::ostream& out,
                    std::string& error);

/// The library inside an installer: "[PVL]", data and catalogue, starting
/// at file position `pvl_position` (everything before it is installer and
/// script). At most one medium: the whole installer file, with the trailer,
/// must fit it when it has a capacity. Fills the trailer's positions (all
/// but the script position).
bool BuildInternalLibrary(const Manifest& manifest, int64_t pvl_position, std::string& bytes,
                          format::TrailerPositions& positions, std::string& error);

}  // namespace tools
