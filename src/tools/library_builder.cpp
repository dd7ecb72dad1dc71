#include "tools/library_builder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <thread>

#include "format/crc16.h"
#include "format/encode.h"
#include "tools/host_files.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
constexpr int64_t kTrailerBytes = static_cast<int64_t>(format::kTrailerSize);

std::string Grouped(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string ArchiveName(const Manifest& manifest, int number) {
  char extension[8];
  std::snprintf(extension, sizeof extension, ".%03d", number);
  return manifest.base_name + extension;
}

std::string MediumDirectoryName(int number) {
  return "DISK" + std::to_string(number);
}

bool PrepareOne(const ManifestFile& entry, PreparedFile& prepared, std::string& error) {
  std::vector<uint8_t> data;
  if (!ReadHostFile(entry.source, data, error)) return false;
  if (data.size() > static_cast<size_t>(kMaxPosition)) {
    error = entry.source + ": larger than a library file can be (2 GB)";
    return false;
  }
  SourceStamp stamp;
  if (!ReadSourceStamp(entry.source, stamp, error)) return false;
  const format::PackedFile packed = format::PackFile(std::span<const uint8_t>(data), entry.method);
  format::FileRecord& r = prepared.record;
  r = format::FileRecord{};
  format::SetRecordFileName(r, entry.dos_name);
  r.StorageFlags = static_cast<uint8_t>(static_cast<uint8_t>(packed.type) |
                                        (entry.crc ? format::kStorageCrcFlag : 0));
  r.Attributes = entry.attributes.value_or(stamp.attributes);
  r.StoredSize = static_cast<int32_t>(packed.bytes.size());
  r.UnpackedSize = static_cast<int32_t>(data.size());
  r.Date = stamp.date;
  r.Time = stamp.time;
  r.Crc = format::Crc16Update(0, data.data(), data.size());
  r.Groups = entry.groups;
  r.DirectoryNumber = entry.directory;
  r.DefaultHandlingCode = entry.handling;
  r.Reserved32 = 1;
  prepared.stored = packed.bytes;
  return true;
}

// A byte count as a library position, which never exceeds kMaxPosition.
int64_t ClampedPosition(uint64_t bytes) {
  return static_cast<int64_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(kMaxPosition)));
}

// What a medium of fixed capacity leaves for files once its reserve and
// DISK.ID are taken off; false when they take all of it. Each is compared
// with what is left before it is taken, so that no sum wraps round.
bool RoomForFiles(const Manifest& manifest, const ManifestMedium& medium, uint64_t& room) {
  const uint64_t disk_id =
      manifest.disk_id ? ClusterRounded(DiskIdText(manifest, medium).size(), medium.cluster) : 0;
  if (medium.reserve >= medium.capacity || disk_id >= medium.capacity - medium.reserve)
    return false;
  room = medium.capacity - medium.reserve - disk_id;
  return true;
}

// Data capacity of every archive of an external set: what each medium holds
// once its DISK.ID, marker file and reserve are taken off, in whole
// clusters, less the catalogue and trailer on medium 1.
bool ArchiveCapacities(const Manifest& manifest, size_t catalogue_size,
                       std::vector<int64_t>& capacities, std::string& error) {
  capacities.clear();
  const int64_t catalogue = static_cast<int64_t>(catalogue_size) + kTrailerBytes;
  if (manifest.media.empty()) {
    capacities.push_back(kMaxPosition - catalogue);
    return true;
  }
  for (size_t i = 0; i < manifest.media.size(); ++i) {
    const ManifestMedium& medium = manifest.media[i];
    const std::string label = "medium " + std::to_string(i + 1) + " (" + medium.name + ")";
    int64_t archive_room = kMaxPosition;
    if (medium.capacity != 0) {
      uint64_t budget = 0;
      if (!RoomForFiles(manifest, medium, budget)) {
        error = label + " is too small: its DISK.ID and reserve take all of its " +
                Grouped(ClampedPosition(medium.capacity)) + " bytes";
        return false;
      }
      archive_room = ClampedPosition(budget / medium.cluster * medium.cluster);
    }
    if (i == 0) {
      // Archive 1 keeps at least one data byte before its catalogue.
      archive_room -= catalogue;
      if (archive_room < 1) {
        error = label + " is too small for the catalogue (" + Grouped(catalogue) + " bytes)";
        return false;
      }
    }
    capacities.push_back(archive_room);
  }
  return true;
}

void PlaceRecords(std::vector<PreparedFile>& files, const Layout& layout, bool internal, bool media,
                  format::LibraryState& library) {
  for (size_t i = 0; i < files.size(); ++i) {
    format::LibraryFile file;
    file.Record = files[i].record;
    file.Record.DataOffset = static_cast<int32_t>(layout.files[i].offset);
    const int archive = layout.files[i].archive + 1;
    file.Record.ArchiveNumber = internal ? 0 : static_cast<uint8_t>(archive);
    file.Record.MediaNumber = static_cast<uint8_t>(media ? archive : 1);
    file.Number = static_cast<uint16_t>(i + 1);
    library.Files.push_back(file);
  }
}

// The data bytes of every archive, in layout order.
std::vector<std::string> ArchiveData(const std::vector<PreparedFile>& files, const Layout& layout) {
  std::vector<std::string> data(layout.data_sizes.size());
  for (size_t a = 0; a < data.size(); ++a)
    data[a].reserve(static_cast<size_t>(layout.data_sizes[a]));
  for (size_t i = 0; i < files.size(); ++i) {
    size_t archive = static_cast<size_t>(layout.files[i].archive);
    const auto& bytes = files[i].stored;
    size_t done = 0;
    while (done < bytes.size()) {
      std::string& target = data[archive];
      const size_t room = static_cast<size_t>(layout.data_sizes[archive]) - target.size();
      const size_t take = std::min(room, bytes.size() - done);
      target.append(reinterpret_cast<const char*>(bytes.data() + done), take);
      done += take;
      if (done < bytes.size()) ++archive;
    }
  }
  if (layout.padding > 0) data[0].append(static_cast<size_t>(layout.padding), '\0');
  return data;
}

int64_t TotalUnpacked(const std::vector<PreparedFile>& files) {
  int64_t total = 0;
  for (const auto& f : files) total += f.record.UnpackedSize;
  return total;
}

bool FitError(const Layout& layout, const Manifest& manifest, std::string& error) {
  error = "the files do not fit the " + std::to_string(std::max<size_t>(manifest.media.size(), 1)) +
          " media of the manifest: " + Grouped(layout.shortfall) +
          " more bytes are needed (add a [medium] or use a larger capacity)";
  return false;
}

}  // namespace

uint64_t ClusterRounded(uint64_t size, uint32_t cluster) {
  if (cluster <= 1) return size;
  return (size + cluster - 1) / cluster * cluster;
}

std::string DiskIdText(const Manifest& manifest, const ManifestMedium& medium) {
  return manifest.product_name + "\r\n" + manifest.version + "\r\n" + medium.name + "\r\n";
}

bool PrepareFiles(const Manifest& manifest, std::vector<PreparedFile>& files, std::string& error) {
  const size_t count = manifest.files.size();
  files.assign(count, PreparedFile{});
  std::vector<std::string> errors(count);
  std::vector<char> failed(count, 0);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      if (!PrepareOne(manifest.files[i], files[i], errors[i])) failed[i] = 1;
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t thread_count = std::min<size_t>(cores, count);
  std::vector<std::thread> threads;
  for (size_t t = 1; t < thread_count; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < count; ++i) {
    if (failed[i]) {
      error = manifest.path + ":" + std::to_string(manifest.files[i].line) + ": " + errors[i];
      return false;
    }
  }
  return true;
}

bool LayOutFiles(const std::vector<int64_t>& stored_sizes, const std::vector<int64_t>& capacities,
                 Layout& layout) {
  layout = Layout{};
  layout.files.assign(stored_sizes.size(), Placement{});
  layout.data_sizes.assign(capacities.size(), 0);
  if (capacities.empty()) return false;
  size_t archive = 0;
  int64_t position = 0;
  std::vector<size_t> waiting_empty;
  bool any_data = false;
  for (size_t i = 0; i < stored_sizes.size(); ++i) {
    int64_t left = stored_sizes[i];
    if (left == 0) {
      // It takes the place of the next byte written, which will exist.
      waiting_empty.push_back(i);
      continue;
    }
    while (capacities[archive] - position <= 0) {
      if (++archive == capacities.size()) {
        for (size_t j = i; j < stored_sizes.size(); ++j) layout.shortfall += stored_sizes[j];
        return false;
      }
      position = 0;
    }
    layout.files[i] = {static_cast<int>(archive), position};
    for (size_t e : waiting_empty) layout.files[e] = layout.files[i];
    waiting_empty.clear();
    any_data = true;
    while (left > 0) {
      const int64_t take = std::min(left, capacities[archive] - position);
      position += take;
      left -= take;
      layout.data_sizes[archive] = position;
      if (left == 0) break;
      if (++archive == capacities.size()) {
        layout.shortfall = left;
        for (size_t j = i + 1; j < stored_sizes.size(); ++j) layout.shortfall += stored_sizes[j];
        return false;
      }
      position = 0;
    }
  }
  if (!waiting_empty.empty()) {
    Placement at{static_cast<int>(archive), position - 1};
    if (!any_data) {
      if (capacities[0] < 1) {
        layout.shortfall = 1;
        return false;
      }
      layout.padding = 1;
      layout.data_sizes[0] = 1;
      at = {0, 0};
    }
    for (size_t e : waiting_empty) layout.files[e] = at;
  }
  // Archives after the last one used hold nothing.
  size_t used = 1;
  for (size_t a = 0; a < layout.data_sizes.size(); ++a) {
    if (layout.data_sizes[a] > 0) used = a + 1;
  }
  layout.data_sizes.resize(used);
  return true;
}

format::LibraryState CatalogueFromManifest(const Manifest& manifest, int64_t total_unpacked) {
  format::LibraryState library;
  library.Product.ProductName = manifest.product_name;
  library.Product.Version = manifest.version;
  library.Product.ScriptName = manifest.script_name;
  library.Product.MediaCheckByDiskId = manifest.disk_id && !manifest.media.empty() ? 1 : 0;
  library.Product.DriveRequirement = manifest.drive_requirement;
  library.Product.SpaceRequired = manifest.space_required.value_or(
      static_cast<int32_t>(std::min<int64_t>(total_unpacked, kMaxPosition)));
  library.Product.DefaultDirectoryName = manifest.default_directory;
  library.Archive.BaseName = manifest.base_name;
  for (const auto& directory : manifest.directories) {
    format::LibraryDirectory node;
    node.Path = directory.path;
    node.Number = static_cast<uint16_t>(library.Directories.size() + 1);
    node.CreationFlag = format::kDirectoryNotYetMade;
    library.Directories.push_back(node);
  }
  for (const auto& medium : manifest.media) {
    format::MediaRecord record;
    record.DiskName = medium.name;
    record.VolumeLabel = medium.label;
    record.MarkerFile = medium.marker;
    format::AddMedium(library, record);
  }
  return library;
}

bool PackLibrarySet(const Manifest& manifest, const std::string& out_dir, std::ostream& out,
                    std::string& error) {
  std::vector<PreparedFile> files;
  if (!PrepareFiles(manifest, files, error)) return false;
  const size_t catalogue_size =
      format::CatalogueSize(files.size(), manifest.directories.size(), manifest.media.size());
  std::vector<int64_t> capacities;
  if (!ArchiveCapacities(manifest, catalogue_size, capacities, error)) return false;
  std::vector<int64_t> sizes;
  for (const auto& f : files) sizes.push_back(static_cast<int64_t>(f.stored.size()));
  Layout layout;
  if (!LayOutFiles(sizes, capacities, layout)) return FitError(layout, manifest, error);

  format::LibraryState library = CatalogueFromManifest(manifest, TotalUnpacked(files));
  PlaceRecords(files, layout, false, !manifest.media.empty(), library);
  std::vector<std::string> data = ArchiveData(files, layout);

  format::TrailerPositions positions;
  positions.PvmPosition = static_cast<int32_t>(data[0].size());
  positions.EndOfFileRecords = static_cast<int32_t>(data[0].size() + format::kSectionHeaderSize +
                                                    files.size() * format::kFileRecordSize);
  data[0] += format::EncodeCatalogue(library);
  const auto trailer = format::EncodeTrailer(positions);
  data[0].append(trailer.begin(), trailer.end());

  const size_t medium_count = std::max<size_t>(manifest.media.size(), 1);
  std::error_code ec;
  for (size_t m = 0; m < medium_count; ++m) {
    const fs::path dir = fs::path(out_dir) / MediumDirectoryName(static_cast<int>(m + 1));
    fs::create_directories(dir, ec);
    if (ec) {
      error = dir.string() + ": cannot be created (" + ec.message() + ")";
      return false;
    }
    if (m < data.size()) {
      const fs::path archive = dir / ArchiveName(manifest, static_cast<int>(m + 1));
      if (!WriteHostFile(archive.string(), data[m], error)) return false;
    }
    if (m < manifest.media.size()) {
      const ManifestMedium& medium = manifest.media[m];
      if (manifest.disk_id &&
          !WriteHostFile((dir / "DISK.ID").string(), DiskIdText(manifest, medium), error)) {
        return false;
      }
      if (!medium.marker.empty() && !WriteHostFile((dir / medium.marker).string(), "", error)) {
        return false;
      }
    }
  }

  out << "Packed " << files.size() << (files.size() == 1 ? " file (" : " files (")
      << Grouped(TotalUnpacked(files)) << " bytes) into " << data.size()
      << (data.size() == 1 ? " archive" : " archives") << " of " << manifest.base_name << ":\n";
  for (size_t m = 0; m < medium_count; ++m) {
    const std::string where = MediumDirectoryName(static_cast<int>(m + 1)) + "/";
    if (m < data.size()) {
      out << "  " << where << ArchiveName(manifest, static_cast<int>(m + 1)) << "  "
          << Grouped(static_cast<int64_t>(data[m].size())) << " bytes";
    } else {
      out << "  " << where << "  (no data)";
    }
    if (m < manifest.media.size()) {
      const ManifestMedium& medium = manifest.media[m];
      out << "  " << medium.name;
      if (medium.capacity != 0) {
        const int64_t room = capacities[m] - (m < data.size() ? layout.data_sizes[m] : 0);
        out << ", " << Grouped(room) << " bytes to spare";
      }
    }
    out << "\n";
  }
  // Archives that an earlier pack left where this set has none.
  for (size_t m = data.size(); m < 255; ++m) {
    const fs::path stale = fs::path(out_dir) / MediumDirectoryName(static_cast<int>(m + 1)) /
                           ArchiveName(manifest, static_cast<int>(m + 1));
    if (fs::exists(stale, ec)) {
      out << "Note: " << stale.string()
          << " is left from an earlier pack; it is not part of this set\n";
    }
  }
  const bool floppy = !manifest.media.empty();
  out << "Try it with:\n  vantidor";
  for (size_t m = 0; m < medium_count; ++m) {
    out << " --drive A="
        << (fs::path(out_dir) / MediumDirectoryName(static_cast<int>(m + 1))).string();
    if (floppy) out << ",floppy";
    if (m < manifest.media.size() && !manifest.media[m].label.empty()) {
      std::string label = manifest.media[m].label;
      label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
      out << ",label=" << label;
    }
  }
  out << "\n(with the installer and its script on " << MediumDirectoryName(1) << ")\n";
  return true;
}

bool BuildInternalLibrary(const Manifest& manifest, int64_t pvl_position, std::string& bytes,
                          format::TrailerPositions& positions, std::string& error) {
  if (manifest.media.size() > 1) {
    error = manifest.path +
            ": a library inside the installer lies on one medium; the manifest "
            "names " +
            std::to_string(manifest.media.size()) + " (use pack for a set of media)";
    return false;
  }
  std::vector<PreparedFile> files;
  if (!PrepareFiles(manifest, files, error)) return false;
  const int64_t catalogue = static_cast<int64_t>(format::CatalogueSize(
                                files.size(), manifest.directories.size(), manifest.media.size())) +
                            kTrailerBytes;
  const int64_t data_start = pvl_position + static_cast<int64_t>(format::kSectionHeaderSize);
  int64_t room = kMaxPosition - data_start - catalogue;
  if (!manifest.media.empty() && manifest.media[0].capacity != 0) {
    const ManifestMedium& medium = manifest.media[0];
    uint64_t budget = 0;
    const int64_t file_room = RoomForFiles(manifest, medium, budget)
                                  ? ClampedPosition(budget / medium.cluster * medium.cluster)
                                  : 0;
    room = std::min(room, file_room - data_start - catalogue);
  }
  std::vector<int64_t> sizes;
  for (const auto& f : files) sizes.push_back(static_cast<int64_t>(f.stored.size()));
  Layout layout;
  // When the installer and the catalogue alone overflow the medium, every
  // stored byte is wanting as well as the overflow.
  if (room < 0 || !LayOutFiles(sizes, {room}, layout)) {
    int64_t shortfall = layout.shortfall;
    if (room < 0) {
      shortfall = -room;
      for (int64_t size : sizes) shortfall += size;
    }
    error = "the installer with its script and library does not fit " +
            (manifest.media.empty() ? std::string("a library file")
                                    : "the medium " + manifest.media[0].name) +
            ": " + Grouped(shortfall) + " more bytes are needed";
    return false;
  }
  format::LibraryState library = CatalogueFromManifest(manifest, TotalUnpacked(files));
  PlaceRecords(files, layout, true, !manifest.media.empty(), library);
  const std::vector<std::string> data = ArchiveData(files, layout);

  bytes.clear();
  bytes += static_cast<char>(format::kPvlHeaderText.size());
  bytes += format::kPvlHeaderText;
  bytes += data[0];
  positions.PvlPosition = static_cast<int32_t>(pvl_position);
  positions.PvmPosition = static_cast<int32_t>(pvl_position + static_cast<int64_t>(bytes.size()));
  positions.EndOfFileRecords = static_cast<int32_t>(
      positions.PvmPosition +
      static_cast<int64_t>(format::kSectionHeaderSize + files.size() * format::kFileRecordSize));
  bytes += format::EncodeCatalogue(library);
  return true;
}

}  // namespace tools
