/*
 * Packs the files a manifest names into a library, either as a set of DISKn directories
 * (PackLibrarySet) or as a section inside an installer file (BuildInternalLibrary, then
 * WriteInternalLibrary). PrepareFiles reads and compresses the sources on several threads and
 * keeps packed bytes in a shared spool file; LayOutFiles gives each file an archive and an offset;
 * DataWriter then copies the bytes. The catalogue's offsets come from the layout, so records,
 * placements and written bytes must all keep the order of manifest.files. PackLibrarySet checks
 * its output names first, writes under temporary names and renames at the end.
 */
#include "tools/library_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

#include "common/cp437.h"
#include "common/text.h"
#include "format/crc16.h"
#include "format/encode.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// 2,147,483,647: offsets, sizes and trailer positions are stored as int32_t, so no library file
// may reach beyond it.
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
constexpr int64_t kTrailerBytes = static_cast<int64_t>(format::kTrailerSize);

// The host name of archive `number`: the base name's Unicode form, as the
// installer's drives show a code page 437 name.
std::string ArchiveName(const Manifest& manifest, int number) {
  char extension[8];
  std::snprintf(extension, sizeof extension, ".%03d", number);
  return common::Cp437ToUtf8(manifest.base_name) + extension;
}

// The sizes are compared first because std::equal reads `b` as far as `a` goes. The casts are
// needed since toupper is undefined for negative values.
bool SameHostText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string MediumDirectoryName(int number) {
  return "DISK" + std::to_string(number);
}

constexpr size_t kCopyBlock = 64 * 1024;

// What packing a file holds in memory besides fixed buffers: its bytes and
// the encoder's tables (the window encoder's are some 25 bytes per byte).
int64_t PackingMemory(int64_t size, format::PackMethod method) {
  switch (method) {
    case format::PackMethod::Stored:
      return 0;
    case format::PackMethod::Dictionary:
      return 6 * size;
    case format::PackMethod::Window:
    // Auto is charged like the window encoder, the dearer of the two.
    case format::PackMethod::Auto:
      break;
  }
  return 32 * size;
}

// Files packed at once keep their estimated memory within this; a file that
// needs more on its own is packed alone.
constexpr int64_t kPackingBudget = int64_t{2} << 30;

// `in_use` is read and changed under `mutex`; `freed` wakes the waiting threads whenever a share
// is given back.
struct MemoryBudget {
  std::mutex mutex;
  std::condition_variable freed;
  int64_t in_use = 0;
};

// Holds a share of the budget for as long as it lives.
class BudgetShare {
 public:
  BudgetShare(MemoryBudget& budget, int64_t amount) : budget_(budget), amount_(amount) {
    std::unique_lock<std::mutex> lock(budget_.mutex);
    // Blocks until the amount fits. The test for 0 lets a file through that exceeds the budget by
    // itself and would otherwise wait for ever: 100 MB for the window encoder counts as 3,200 MB
    // and runs once nothing else holds a share.
    budget_.freed.wait(
        lock, [&] { return budget_.in_use == 0 || budget_.in_use + amount_ <= kPackingBudget; });
    budget_.in_use += amount_;
  }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  ~BudgetShare() {
    {
      std::lock_guard<std::mutex> lock(budget_.mutex);
      budget_.in_use -= amount_;
    }
    // All waiters are woken because they want different amounts; a single wake-up could reach one
    // that still does not fit while a smaller one could go on.
    budget_.freed.notify_all();
  }

 private:
  MemoryBudget& budget_;
  int64_t amount_;
};

bool SpoolBytes(Spool& spool, const std::vector<uint8_t>& bytes, int64_t& offset,
                std::string& error) {
  {
    // The lock covers just the reservation of a range. The writing itself runs in parallel, since
    // no two ranges overlap and pwrite takes its own position.
    std::lock_guard<std::mutex> lock(spool.mutex);
    offset = spool.end;
    spool.end += static_cast<int64_t>(bytes.size());
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(spool.fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno and is reported as a full disk.
    if (n <= 0) {
      error = "the packed data cannot be kept in a temporary file (" +
              std::string(std::strerror(n < 0 ? errno : ENOSPC)) + ")";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The CRC of a stored source, read in blocks; false when it cannot be read
// whole.
bool StreamCrc(const InputFile& in, uint16_t& crc, std::string& error) {
  // One block at a time, so a stored file needs no memory in proportion to its size, which is why
  // PackingMemory counts it as 0.
  std::vector<uint8_t> block(kCopyBlock);
  crc = 0;
  int64_t position = 0;
  while (position < in.size) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kCopyBlock, in.size - position));
    size_t got = 0;
    // in.size was taken when the file was opened, so a short read means that the file has shrunk
    // since.
    if (!ReadAt(in.fd, position, block.data(), want, got) || got != want) {
      error = in.path + ": read failed" + (got != want ? " (it became shorter)" : "");
      return false;
    }
    crc = format::Crc16Update(crc, block.data(), got);
    position += static_cast<int64_t>(got);
  }
  return true;
}

// Handles one manifest entry on a worker thread. It writes to its own `prepared` and `error` and
// shares only the budget and the spool, which have their own locks.
bool PrepareOne(const ManifestFile& entry, MemoryBudget& budget, Spool& spool,
                PreparedFile& prepared, std::string& error) {
  InputFile in;
  if (!OpenInputFile(entry.source, in, error)) return false;
  // Keeps the casts of sizes to int32_t further down within range.
  if (in.size > kMaxPosition) {
    error = entry.source + ": larger than a library file can be (2 GB)";
    return false;
  }
  const SourceStamp stamp = SourceStampOf(in.fd);
  format::FileRecord& r = prepared.record;
  r = format::FileRecord{};
  prepared.source = entry.source;
  format::PackingType type = format::PackingType::Stored;
  if (entry.method == format::PackMethod::Stored) {
    // The source is read for its CRC and not kept; DataWriter reads it again when the archive is
    // written.
    if (!StreamCrc(in, r.Crc, error)) return false;
    prepared.from_source = true;
    r.StoredSize = static_cast<int32_t>(in.size);
  } else {
    // Taken before the buffer is allocated and held to the end of this block, so it covers
    // reading, packing and spooling.
    const BudgetShare share(budget, PackingMemory(in.size, entry.method));
    std::vector<uint8_t> data(static_cast<size_t>(in.size));
    size_t got = 0;
    if (!ReadAt(in.fd, 0, data.data(), data.size(), got) || got != data.size()) {
      error = entry.source + ": read failed" + (got != data.size() ? " (it became shorter)" : "");
      return false;
    }
    r.Crc = format::Crc16Update(0, data.data(), data.size());
    format::PackedFile packed = format::PackFile(std::span<const uint8_t>(data), entry.method);
    type = packed.type;
    // The packer may decide to store the file after all. Nothing is spooled then, and the file is
    // handled like one the manifest wants stored.
    if (type == format::PackingType::Stored) {
      prepared.from_source = true;
      r.StoredSize = static_cast<int32_t>(data.size());
    } else {
      data = {};
      if (!SpoolBytes(spool, packed.bytes, prepared.spool_offset, error)) return false;
      r.StoredSize = static_cast<int32_t>(packed.bytes.size());
    }
  }
  format::SetRecordFileName(r, entry.dos_name);
  // The packing type and the CRC flag share one byte. r.Crc is filled even without the flag,
  // because DataWriter checks stored sources against it.
  r.StorageFlags =
      static_cast<uint8_t>(static_cast<uint8_t>(type) | (entry.crc ? format::kStorageCrcFlag : 0));
  // Attributes given in the manifest win over those of the source file.
  r.Attributes = entry.attributes.value_or(stamp.attributes);
  r.UnpackedSize = static_cast<int32_t>(in.size);
  r.Date = stamp.date;
  r.Time = stamp.time;
  r.Groups = entry.groups;
  r.DirectoryNumber = entry.directory;
  r.DefaultHandlingCode = entry.handling;
  r.Reserved32 = 1;
  return true;
}

// A byte count as a library position, which never exceeds kMaxPosition.
int64_t ClampedPosition(uint64_t bytes) {
  // Compared as unsigned before the cast, so a huge capacity gives the limit and not a negative
  // number.
  return static_cast<int64_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(kMaxPosition)));
}

// What a medium of fixed capacity leaves for files once its reserve and
// DISK.ID are taken off; false when they take all of it. Each is compared
// with what is left before it is taken, so that no sum wraps round.
bool RoomForFiles(const Manifest& manifest, const ManifestMedium& medium, uint64_t& room) {
  // DISK.ID takes whole clusters: 40 bytes of text on a medium with 512-byte clusters cost 512,
  // and a capacity of 1,457,664 without a reserve leaves 1,457,152.
  const uint64_t disk_id =
      manifest.disk_id ? ClusterRounded(DiskIdText(manifest, medium).size(), medium.cluster) : 0;
  // Equality also counts as full, so `room` is at least 1 when the result is true.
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
  // Without listed media there is one archive, bounded only by the range of a position.
  if (manifest.media.empty()) {
    capacities.push_back(kMaxPosition - catalogue);
    return true;
  }
  for (size_t i = 0; i < manifest.media.size(); ++i) {
    const ManifestMedium& medium = manifest.media[i];
    const std::string label = "medium " + std::to_string(i + 1) + " (" + medium.name + ")";
    int64_t archive_room = kMaxPosition;
    // A capacity of 0 means no fixed size, and kMaxPosition stays the limit.
    if (medium.capacity != 0) {
      uint64_t budget = 0;
      if (!RoomForFiles(manifest, medium, budget)) {
        error = label + " is too small: its DISK.ID and reserve take all of its " +
                common::GroupThousands(ClampedPosition(medium.capacity)) + " bytes";
        return false;
      }
      // Rounded down to whole clusters: 1,000,000 bytes at 512 a cluster leave 1,953 clusters or
      // 999,936 bytes.
      archive_room = ClampedPosition(budget / medium.cluster * medium.cluster);
    }
    // Catalogue and trailer follow the data in the same file, so they come off after the rounding:
    // the clusters have to hold that file as a whole.
    if (i == 0) {
      // Archive 1 keeps at least one data byte before its catalogue.
      archive_room -= catalogue;
      if (archive_room < 1) {
        error = label + " is too small for the catalogue (" + common::GroupThousands(catalogue) +
                " bytes)";
        return false;
      }
    }
    capacities.push_back(archive_room);
  }
  return true;
}

// Turns layout entries, which count archives from 0, into records, which count from 1: layout
// archive 2 becomes archive 3 on medium 3. An internal library has archive number 0, and without
// listed media the medium is 1. `files` and `layout.files` must have the same order.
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

// A run of one file's stored bytes inside one archive.
struct Piece {
  // Index into the prepared files.
  size_t file;
  int64_t from;  // offset in the file's stored bytes
  int64_t count;
};

// The pieces of every archive, in layout order: each archive is filled to
// its data size before a file goes on in the next.
std::vector<std::vector<Piece>> ArchivePieces(const std::vector<PreparedFile>& files,
                                              const Layout& layout) {
  // With data sizes 100 and 50 and files of 80 and 70 bytes, archive 0 gets {0, 0, 80} and {1, 0,
  // 20}, and archive 1 gets {1, 20, 50}. Empty files get no piece.
  std::vector<std::vector<Piece>> pieces(layout.data_sizes.size());
  std::vector<int64_t> filled(layout.data_sizes.size(), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    size_t archive = static_cast<size_t>(layout.files[i].archive);
    const int64_t size = files[i].record.StoredSize;
    int64_t done = 0;
    while (done < size) {
      // Is 0 when earlier files have filled this archive; the loop then moves on. The data sizes
      // add up to at least the stored sizes, so a file finds its end before the archives run out.
      const int64_t take = std::min(layout.data_sizes[archive] - filled[archive], size - done);
      if (take > 0) pieces[archive].push_back({i, done, take});
      filled[archive] += take;
      done += take;
      if (done < size) ++archive;
    }
  }
  return pieces;
}

// Copies the stored bytes of the files into archives. A stored file is read
// from its source again, and its CRC and size are checked against its record
// as its last piece is written, so that a source changed since it was
// packed cannot give a set that fails when installed.
struct DataWriter {
  // References, so the prepared files and the spool must outlive the writer.
  const std::vector<PreparedFile>& files;
  const Spool& spool;
  // The running CRC of each stored source. It outlasts a call of Write because a file may go on in
  // the next archive; one writer must therefore write all archives of a set, in ascending order.
  std::vector<uint16_t> source_crc;
  std::vector<uint8_t> block = std::vector<uint8_t>(kCopyBlock);

  DataWriter(const std::vector<PreparedFile>& f, const Spool& s)
      : files(f), spool(s), source_crc(f.size(), 0) {}

  bool Write(const std::vector<Piece>& pieces, int fd, std::string& error) {
    for (const Piece& piece : pieces) {
      if (!WritePiece(piece, fd, error)) return false;
    }
    return true;
  }

  bool WritePiece(const Piece& piece, int fd, std::string& error) {
    const PreparedFile& file = files[piece.file];
    InputFile source;
    // Packed bytes come from the spool at the file's offset there; a stored file replaces both
    // values with its source and 0.
    int in_fd = spool.fd;
    int64_t base = file.spool_offset;
    if (file.from_source) {
      if (!OpenInputFile(file.source, source, error)) return false;
      // Found early, before any byte of this piece is written. A change that keeps the size shows
      // up in the CRC below.
      if (source.size != file.record.UnpackedSize) return Changed(file, error);
      in_fd = source.fd;
      base = 0;
    }
    for (int64_t done = 0; done < piece.count;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(kCopyBlock, piece.count - done));
      size_t got = 0;
      if (!ReadAt(in_fd, base + piece.from + done, block.data(), want, got) || got != want) {
        if (file.from_source) return Changed(file, error);
        error = "the temporary file of the packed data cannot be read back";
        return false;
      }
      if (file.from_source) {
        source_crc[piece.file] = format::Crc16Update(source_crc[piece.file], block.data(), got);
      }
      if (!WriteAll(fd, block.data(), got, error)) return false;
      done += static_cast<int64_t>(got);
    }
    // The CRC is complete only when the piece reaches the end of the file, so earlier pieces are
    // not compared.
    const bool last = piece.from + piece.count == file.record.StoredSize;
    if (file.from_source && last && source_crc[piece.file] != file.record.Crc) {
      return Changed(file, error);
    }
    return true;
  }

  // Returns false in every case, so that callers can set the message and leave in one statement.
  static bool Changed(const PreparedFile& file, std::string& error) {
    error = file.source + ": changed while the set was being written; pack again";
    return false;
  }
};

int64_t TotalUnpacked(const std::vector<PreparedFile>& files) {
  // 64 bits, since the sum of many int32_t sizes can pass 2 GB.
  int64_t total = 0;
  for (const auto& f : files) total += f.record.UnpackedSize;
  return total;
}

// Reports the shortfall of the last layout tried and returns false for the caller to pass on.
bool FitError(const Layout& layout, const Manifest& manifest, std::string& error) {
  const size_t media = std::max<size_t>(manifest.media.size(), 1);
  error = "the files do not fit the " + std::to_string(media) +
          " media of the manifest: " + common::GroupThousands(layout.shortfall) +
          " more bytes are needed " +
          (manifest.media_count == MediaCount::kAuto
               ? std::string("(255 media are the most a set has; use a larger capacity)")
               : std::string("(add a [medium] or use a larger capacity)"));
  return false;
}

}  // namespace

uint64_t ClusterRounded(uint64_t size, uint32_t cluster) {
  // Covers a cluster size of 0, which must not reach the division. Otherwise sizes go up to the
  // next multiple: 513 at 512 gives 1,024, and 0 stays 0.
  if (cluster <= 1) return size;
  return (size + cluster - 1) / cluster * cluster;
}

// Serves both RoomForFiles, which measures the text, and PackLibrarySet, which writes it, so the
// room set aside matches the file.
std::string DiskIdText(const Manifest& manifest, const ManifestMedium& medium) {
  return manifest.product_name + "\r\n" + manifest.version + "\r\n" + medium.name + "\r\n";
}

Spool::~Spool() {
  if (fd >= 0) close(fd);
}

bool OpenSpool(const std::string& directory, Spool& spool, std::string& error) {
#if defined(__linux__) && defined(O_TMPFILE)
  // A file without a name disappears when its descriptor is closed, even if the program is killed.
  // Where the file system does not support this, the open fails and the named file below is tried.
  spool.fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (spool.fd >= 0) return true;
#endif
  // Where the host has no unnamed files: a named one, removed at once.
  std::string pattern = (fs::path(directory) / ".vantidor-build-spool-XXXXXX").string();
  // mkstemp replaces the X's in place, so `pattern` holds the real name for the unlink.
  spool.fd = mkstemp(pattern.data());
  if (spool.fd < 0) {
    error = directory + ": no temporary file can be made there (" + std::strerror(errno) + ")";
    return false;
  }
  unlink(pattern.c_str());
  return true;
}

// Hands out each index once through an atomic counter, in no fixed order, so `work` must bear
// being called from several threads at a time. The calling thread takes part, and the function
// returns after all threads have ended.
void ForEachOnCores(size_t count, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr first_failure;
  std::mutex failure_mutex;
  auto run = [&] {
    try {
      // After a failure the others finish the item they are on and take no more.
      for (size_t i = next++; i < count && !stop; i = next++) work(i);
    } catch (...) {
      // An exception that left a thread's function would end the program, so the first one is kept
      // and thrown again in the caller.
      stop = true;
      const std::lock_guard<std::mutex> lock(failure_mutex);
      if (!first_failure) first_failure = std::current_exception();
    }
  };
  // hardware_concurrency may return 0 when the number is unknown.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t thread_count = std::min<size_t>(cores, count);
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread is the first worker; a count of 0 or 1 starts no
  // thread.
  for (size_t t = 1; t < thread_count; ++t) {
    try {
      threads.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // the host gives no more threads: the ones there do the work
    }
  }
  run();
  // The threads use this function's locals, and destroying an unjoined thread ends the program, so
  // all are joined before anything is thrown.
  for (auto& t : threads) t.join();
  if (first_failure) std::rethrow_exception(first_failure);
}

bool PrepareFiles(const Manifest& manifest, Spool& spool, std::vector<PreparedFile>& files,
                  std::string& error) {
  const size_t count = manifest.files.size();
  // Sized before the threads start, so each can fill its own element without the vector moving.
  files.assign(count, PreparedFile{});
  std::vector<std::string> errors(count);
  // char and not bool: vector<bool> packs several flags into a word, and threads setting
  // neighbouring ones would interfere.
  std::vector<char> failed(count, 0);
  MemoryBudget budget;
  ForEachOnCores(count, [&](size_t i) {
    if (!PrepareOne(manifest.files[i], budget, spool, files[i], errors[i])) failed[i] = 1;
  });
  // Looks in manifest order, so the message names the first bad line, whichever thread failed
  // first.
  for (size_t i = 0; i < count; ++i) {
    if (failed[i]) {
      error = manifest.path + ":" + std::to_string(manifest.files[i].line) + ": " + errors[i];
      return false;
    }
  }
  return true;
}

// Fills the archives in turn and splits files that cross a boundary. Sizes {80, 0, 70} with
// capacities {100, 100} place file 0 at archive 0 offset 0 and file 2 at archive 0 offset 80; file
// 1 shares that place, and the data sizes become {100, 50}. When the room runs out, `shortfall`
// holds the bytes left over and the result is false.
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
    // Moves past full archives and past any that have no room at all. Every file thus starts where
    // at least one of its bytes fits.
    while (capacities[archive] - position <= 0) {
      if (++archive == capacities.size()) {
        for (size_t j = i; j < stored_sizes.size(); ++j) layout.shortfall += stored_sizes[j];
        return false;
      }
      position = 0;
    }
    layout.files[i] = {static_cast<int>(archive), position};
    // The empty files collected so far share the start of this one.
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
        // The rest of this file, and below it all later files, are what is wanting.
        layout.shortfall = left;
        for (size_t j = i + 1; j < stored_sizes.size(); ++j) layout.shortfall += stored_sizes[j];
        return false;
      }
      position = 0;
    }
  }
  if (!waiting_empty.empty()) {
    // No byte follows these empty files, so they point at the last one written. After any data
    // `position` is at least 1; without data this value is replaced below.
    Placement at{static_cast<int>(archive), position - 1};
    if (!any_data) {
      if (capacities[0] < 1) {
        layout.shortfall = 1;
        return false;
      }
      // With nothing but empty files, one byte of padding is made for them to point at. It counts
      // in data_sizes[0], so the catalogue starts behind it.
      layout.padding = 1;
      layout.data_sizes[0] = 1;
      at = {0, 0};
    }
    for (size_t e : waiting_empty) layout.files[e] = at;
  }
  // Archives after the last one used hold nothing.
  size_t used = 1;
  // The first archive stays even without any file, because the catalogue goes there.
  for (size_t a = 0; a < layout.data_sizes.size(); ++a) {
    if (layout.data_sizes[a] > 0) used = a + 1;
  }
  layout.data_sizes.resize(used);
  return true;
}

// Fills in everything but the file records, which PlaceRecords adds once the layout is known.
format::LibraryState CatalogueFromManifest(const Manifest& manifest, int64_t total_unpacked) {
  format::LibraryState library;
  library.Product.ProductName = manifest.product_name;
  library.Product.Version = manifest.version;
  library.Product.ScriptName = manifest.script_name;
  // Set only when media are listed, as PackLibrarySet writes no DISK.ID without them.
  library.Product.MediaCheckByDiskId = manifest.disk_id && !manifest.media.empty() ? 1 : 0;
  library.Product.DriveRequirement = manifest.drive_requirement;
  // A value in the manifest wins; otherwise the total size is used, held to what an int32_t can
  // take.
  library.Product.SpaceRequired = manifest.space_required.value_or(
      static_cast<int32_t>(std::min<int64_t>(total_unpacked, kMaxPosition)));
  library.Product.DefaultDirectoryName = manifest.default_directory;
  library.Archive.BaseName = manifest.base_name;
  for (const auto& directory : manifest.directories) {
    format::LibraryDirectory node;
    node.Path = directory.path;
    // Numbered from 1 in manifest order.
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

void InputFiles::Add(const std::string& path, const std::string& what) {
  FileIdentity identity;
  // A path that does not exist is left out: it cannot be overwritten.
  if (IdentityOf(path, identity)) files.emplace_back(identity, what);
}

void AddManifestInputs(const Manifest& manifest, InputFiles& inputs) {
  inputs.Add(manifest.path, "the manifest");
  for (const auto& file : manifest.files) {
    inputs.Add(file.source,
               "the source on line " + std::to_string(file.line) + " of " + manifest.path);
  }
}

bool CheckNotAnInput(const InputFiles& inputs, const std::string& path,
                     const std::string& written_as, std::string& error) {
  FileIdentity identity;
  // Nothing of that name exists yet, so it cannot be an input. Comparing identities also finds an
  // input reached through a link or another spelling of its path.
  if (!IdentityOf(path, identity)) return true;
  for (const auto& [input, what] : inputs.files) {
    if (input == identity) {
      error = path + ": is " + what + "; it cannot also be written as " + written_as;
      return false;
    }
  }
  return true;
}

bool CheckMarkerName(const Manifest& manifest, size_t medium,
                     const std::vector<std::pair<std::string, std::string>>& taken,
                     std::string& error) {
  const ManifestMedium& m = manifest.media[medium];
  for (const auto& [name, what] : taken) {
    // `taken` is upper-cased for the comparison, but the marker is used as it stands and must
    // already be in upper case. Both are in code page 437.
    if (common::UpperCase(name) == m.marker) {
      error = manifest.path + ":" + std::to_string(m.marker_line) + ": the marker file " +
              common::Cp437ToUtf8(m.marker) + " of medium " + std::to_string(medium + 1) +
              " has the name of " + what + "; give it a name of its own";
      return false;
    }
  }
  return true;
}

namespace {

// Before anything is written: no marker file takes the name of another file
// of its medium or of the set, and nothing written is an input.
bool CheckSetOutputs(const Manifest& manifest, size_t archive_count, const fs::path& out_dir,
                     std::string& error) {
  InputFiles inputs;
  AddManifestInputs(manifest, inputs);
  std::vector<std::pair<std::string, std::string>> set_names;
  for (size_t a = 0; a < archive_count; ++a) {
    const std::string name = ArchiveName(manifest, static_cast<int>(a + 1));
    // Built from the base name in code page 437, as the marker names are; ArchiveName gives UTF-8
    // and would not compare equal for accented letters.
    set_names.emplace_back(manifest.base_name + name.substr(name.size() - 4),
                           "archive " + name + " of the set");
  }
  const size_t medium_count = std::max<size_t>(manifest.media.size(), 1);
  for (size_t m = 0; m < medium_count; ++m) {
    const fs::path dir = out_dir / MediumDirectoryName(static_cast<int>(m + 1));
    // There may be more media than archives when the data ends early; those have no archive to
    // check.
    if (m < archive_count) {
      const std::string archive = ArchiveName(manifest, static_cast<int>(m + 1));
      if (!CheckNotAnInput(inputs, (dir / archive).string(), "archive " + archive, error)) {
        return false;
      }
    }
    // Without listed media the loop runs once, for archive 1, and there is neither a DISK.ID nor a
    // marker.
    if (m >= manifest.media.size()) continue;
    std::vector<std::pair<std::string, std::string>> taken = set_names;
    if (manifest.disk_id) {
      taken.emplace_back("DISK.ID", "the medium's DISK.ID file");
      if (!CheckNotAnInput(inputs, (dir / "DISK.ID").string(), "a DISK.ID file", error)) {
        return false;
      }
    }
    const std::string& marker = manifest.media[m].marker;
    if (marker.empty()) continue;
    if (!CheckMarkerName(manifest, m, taken, error)) return false;
    if (!CheckNotAnInput(inputs, (dir / common::Cp437ToUtf8(marker)).string(), "a marker file",
                         error)) {
      return false;
    }
  }
  return true;
}

// Directories kept open while the files in them are pending.
struct OpenDirectories {
  std::vector<int> fds;
  OpenDirectories() = default;
  OpenDirectories(const OpenDirectories&) = delete;
  OpenDirectories& operator=(const OpenDirectories&) = delete;
  ~OpenDirectories() {
    for (int fd : fds) close(fd);
  }
};

int OpenDirectory(const fs::path& dir, OpenDirectories& open_dirs, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // A directory that already exists is no error for create_directories.
  const int fd = ec ? -1 : open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = dir.string() + ": cannot be created (" +
            (ec ? ec.message() : std::string(std::strerror(errno))) + ")";
    return -1;
  }
  // From here `open_dirs` owns the descriptor; the caller must not close it.
  open_dirs.fds.push_back(fd);
  return fd;
}

struct PendingOutput {
  PendingFile file;
  std::string shown;
};

// Creates a pending file, filled by `fill`.
bool WritePending(int dir_fd, const fs::path& path, const std::function<bool(int)>& fill,
                  std::vector<PendingOutput>& pending, std::string& error) {
  // Local until the end, so every early return destroys it and removes the temporary file.
  PendingOutput output;
  output.shown = path.string();
  // Renamed over a directory it would fail after the others took their names.
  struct stat st {};
  if (fstatat(dir_fd, path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode)) {
    error = output.shown + ": is a directory";
    return false;
  }
  if (!CreatePendingFile(dir_fd, path.filename().string(), output.shown, output.file, error)) {
    return false;
  }
  if (!fill(output.file.fd)) {
    // `fill` reports through the same `error`. A message such as that of a changed source already
    // names its file and stays; a bare "write failed" gets the path put before it.
    if (error.rfind(output.shown, 0) != 0 && error.find(": ") == std::string::npos) {
      error = output.shown + ": " + error;
    }
    return false;
  }
  // Still under its temporary name; the caller commits it later.
  pending.push_back(std::move(output));
  return true;
}

bool WriteText(int fd, const std::string& text, std::string& error) {
  return WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

bool WriteZeros(int fd, int64_t count, std::string& error) {
  const std::string zeros(static_cast<size_t>(count), '\0');
  return WriteText(fd, zeros, error);
}

}  // namespace

// Lays the files out over the media: those the manifest lists, or as
// many numbered media as they need for `count = auto` (the catalogue on
// the first grows with the number of media, so each count is tried anew).
bool LayOutOverMedia(Manifest& manifest, const std::vector<PreparedFile>& files,
                     std::vector<int64_t>& capacities, Layout& layout, std::string& error) {
  std::vector<int64_t> sizes;
  for (const auto& f : files) sizes.push_back(f.record.StoredSize);
  // Media listed in the manifest allow a single try.
  const size_t most = manifest.media_count == MediaCount::kAuto ? format::kMaxMedia : 1;
  for (size_t count = 1; count <= most; ++count) {
    // Puts `count` numbered media in place of those of the last round, which is why PackLibrarySet
    // works on a copy of the manifest.
    if (manifest.media_count == MediaCount::kAuto &&
        !NumberedMedia(manifest, count, manifest.media, error)) {
      return false;
    }
    const size_t catalogue_size =
        format::CatalogueSize(files.size(), manifest.directories.size(), manifest.media.size());
    // Ends the search at once: a medium too small for its own overhead does not improve with a
    // larger count.
    if (!ArchiveCapacities(manifest, catalogue_size, capacities, error)) return false;
    if (LayOutFiles(sizes, capacities, layout)) return true;
  }
  return FitError(layout, manifest, error);
}

// Accepts DISK followed by a number without leading zeros, in any case: disk12 gives 12, while
// DISK0, DISK01 and DISK1A are refused. `number` may have been changed even when the result is
// false.
bool IsMediumDirectoryName(const std::string& name, int& number) {
  if (name.size() < 5 || name.size() > 7 || !SameHostText(name.substr(0, 4), "DISK") ||
      name[4] == '0') {
    return false;
  }
  number = 0;
  for (size_t i = 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  return number >= 1 && number <= static_cast<int>(format::kMaxMedia);
}

// The files of an earlier set in `out_dir`, as pack lays one out: in each
// DISKn directory, archive n of any base name and the DISK.ID file.
std::vector<fs::path> EarlierSetFiles(const fs::path& out_dir) {
  std::vector<fs::path> found;
  std::vector<fs::path> disk_ids;
  std::error_code ec;
  for (fs::directory_iterator dirs(out_dir, ec), end; !ec && dirs != end; dirs.increment(ec)) {
    int number = 0;
    std::error_code type_ec;
    // A link to a directory is passed over, so nothing outside `out_dir` is listed through one.
    if (!IsMediumDirectoryName(dirs->path().filename().string(), number) ||
        !dirs->is_directory(type_ec) || dirs->is_symlink(type_ec)) {
      continue;
    }
    char extension[8];
    std::snprintf(extension, sizeof extension, ".%03d", number);
    std::error_code file_ec;
    for (fs::directory_iterator it(dirs->path(), file_ec), files_end; !file_ec && it != files_end;
         it.increment(file_ec)) {
      const std::string name = it->path().filename().string();
      std::error_code kind_ec;
      if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) continue;
      // The extension must match the directory: in DISK2, X.002 counts and X.001 does not. The
      // size test leaves out a file named .002 with no base name.
      const bool archive = name.size() > 4 && name.compare(name.size() - 4, 4, extension) == 0;
      if (archive) found.push_back(it->path());
      if (SameHostText(name, "DISK.ID")) disk_ids.push_back(it->path());
    }
  }
  // The archives first, so that a message names one.
  std::sort(found.begin(), found.end());
  std::sort(disk_ids.begin(), disk_ids.end());
  found.insert(found.end(), disk_ids.begin(), disk_ids.end());
  return found;
}

// `earlier` must not be empty, since its first entry is named in the message.
std::string EarlierSetMessage(const fs::path& out_dir, const std::vector<fs::path>& earlier) {
  std::string more;
  if (earlier.size() > 1) {
    more = " and " + std::to_string(earlier.size() - 1) + " more " +
           (earlier.size() == 2 ? "file" : "files") + " of it";
  }
  return out_dir.string() + ": holds an earlier set (" + earlier.front().string() + more +
         "); pack writes a set over it only when given --force, which replaces the earlier "
         "set's archives and DISK.ID files and leaves every other file; or pack into another "
         "directory";
}

// After the new set stands whole: the earlier set's files that it did not
// write over go, and so do the medium directories this left empty.
bool RemoveEarlierSet(const std::vector<fs::path>& earlier, const std::vector<fs::path>& written,
                      size_t medium_count, std::string& error) {
  // Identities and not names, because on a host that ignores case an old name may now lead to a
  // new file.
  std::vector<FileIdentity> kept;
  for (const fs::path& path : written) {
    FileIdentity identity;
    if (IdentityOf(path.string(), identity)) kept.push_back(identity);
  }
  for (const fs::path& path : earlier) {
    FileIdentity identity;
    if (!IdentityOf(path.string(), identity) ||
        std::find(kept.begin(), kept.end(), identity) != kept.end()) {
      continue;  // a name of the new set (on a host that ignores case, say)
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = path.string() + ": of the earlier set, cannot be removed (" + std::strerror(errno) +
              "); the new set is whole beside it";
      return false;
    }
    int number = 0;
    const fs::path dir = path.parent_path();
    // Only directories beyond the new set's last medium: when five media shrink to three, DISK4
    // and DISK5 go. rmdir refuses a directory that still holds something, and that refusal is
    // ignored on purpose.
    if (IsMediumDirectoryName(dir.filename().string(), number) &&
        static_cast<size_t>(number) > medium_count) {
      rmdir(dir.c_str());  // only when nothing else is in it
    }
  }
  return true;
}

// A word the shell takes as it is: quoted when it holds anything else.
std::string ShellWord(const std::string& word) {
  // An empty word is quoted too, as it would otherwise vanish from the command line.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_./=,:+@%-").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each ' closes the quotes, adds \' and opens
  // them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The path of a program installed beside this one (the build directory
// and an installation keep vantidor and vantidor-build together), else
// its name for the shell to find.
std::string ProgramBesideThisOne(const std::string& name) {
  char buffer[4096];
  // Where /proc is missing this fails and the plain name is returned. readlink adds no terminating
  // zero, hence the length below.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    const fs::path beside =
        fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path() / name;
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return name;
}

// The script that goes with the set: the manifest's `script` beside the
// manifest, or SETUP.INF there.
std::string ScriptBesideManifest(const Manifest& manifest, bool& found) {
  const std::string name =
      manifest.script_name.empty() ? "SETUP.INF" : common::Cp437ToUtf8(manifest.script_name);
  const fs::path path = fs::path(manifest.path).parent_path() / name;
  std::error_code ec;
  // The path is returned either way; PrintTryIt asks for the user's own script when the file is
  // missing.
  found = fs::is_regular_file(path, ec);
  return path.string();
}

void PrintTryIt(const Manifest& manifest, const std::string& out_dir, std::ostream& out) {
  const size_t medium_count = std::max<size_t>(manifest.media.size(), 1);
  const fs::path first = fs::path(out_dir) / MediumDirectoryName(1);
  const std::string installer = (first / "SETUP.EXE").string();
  const std::string drive_c = (fs::path(out_dir) / "drive_c").string();
  bool labels = false;
  // One label is enough to have every medium passed with --drive A instead of being taken from the
  // neighbouring directories.
  for (const auto& medium : manifest.media) labels = labels || !medium.label.empty();
  bool script_found = false;
  const std::string script = ScriptBesideManifest(manifest, script_found);

  out << "The installer and its script go on " << MediumDirectoryName(1) << ".\n";
  if (medium_count > 1 && !labels) {
    out << "Started from there, the installer takes "
        << (medium_count == 2 ? std::string("DISK2 beside it as the\nsecond diskette")
                              : "DISK2 to " + MediumDirectoryName(static_cast<int>(medium_count)) +
                                    " beside it as the\nfurther diskettes")
        << " of drive A; Ctrl-F4 changes the diskette.\n";
  }
  if (labels) {
    out << "The diskettes carry volume labels, which a directory cannot hold: the\n"
           "--drive A options below give them.\n";
  }
  out << "Try it as the end user would, with drive C in " << drive_c;
  if (!script_found) out << " (your script in place of " << script << ")";
  out << ":\n  " << ShellWord(ProgramBesideThisOne("vantidor-build")) << " bundle --installer "
      << ShellWord(ProgramBesideThisOne("vantidor")) << " --script " << ShellWord(script) << " -o "
      << ShellWord(installer) << "\n  mkdir -p " << ShellWord(drive_c) << " && "
      << ShellWord(installer);
  if (labels) {
    for (size_t m = 0; m < medium_count; ++m) {
      std::string option =
          "A=" + (fs::path(out_dir) / MediumDirectoryName(static_cast<int>(m + 1))).string();
      if (m < manifest.media.size() && !manifest.media[m].label.empty()) {
        std::string label = manifest.media[m].label;
        // The dot is removed: GAMEDISK.ONE is given as GAMEDISKONE.
        label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
        option += ",label=" + common::Cp437ToUtf8(label);
      }
      out << " --drive " << ShellWord(option);
    }
  }
  out << " --drive " << ShellWord("C=" + drive_c) << "\n";
}

void PrintPackSummary(const Manifest& manifest, const std::vector<PreparedFile>& files,
                      const Layout& layout, const std::vector<int64_t>& capacities,
                      size_t first_tail_size, const std::string& out_dir, std::ostream& out) {
  const size_t archive_count = layout.data_sizes.size();
  const size_t medium_count = std::max<size_t>(manifest.media.size(), 1);
  out << "Packed " << files.size() << (files.size() == 1 ? " file (" : " files (")
      << common::GroupThousands(TotalUnpacked(files)) << " bytes) into " << archive_count
      << (archive_count == 1 ? " archive" : " archives") << " of "
      << common::Cp437ToUtf8(manifest.base_name) << ":\n";
  for (size_t m = 0; m < medium_count; ++m) {
    const std::string where = MediumDirectoryName(static_cast<int>(m + 1)) + "/";
    if (m < archive_count) {
      // Archive 1 is shown at its full file size, with the catalogue and trailer behind its data.
      const int64_t bytes =
          layout.data_sizes[m] + (m == 0 ? static_cast<int64_t>(first_tail_size) : 0);
      out << "  " << where << ArchiveName(manifest, static_cast<int>(m + 1)) << "  "
          << common::GroupThousands(bytes) << " bytes";
    } else {
      out << "  " << where << "  (no data)";
    }
    if (m < manifest.media.size()) {
      const ManifestMedium& medium = manifest.media[m];
      out << "  " << common::Cp437ToUtf8(medium.name);
      if (medium.capacity != 0) {
        // The capacities already have the catalogue, DISK.ID and reserve taken off, so only the
        // data is subtracted.
        const int64_t room = capacities[m] - (m < archive_count ? layout.data_sizes[m] : 0);
        out << ", " << common::GroupThousands(room) << " bytes to spare";
      }
    }
    out << "\n";
  }
  if (!manifest.made_names.empty()) {
    out << "DOS names made for names that do not fit 8.3:\n";
    for (const MadeName& made : manifest.made_names)
      out << "  " << made.source << "  ->  " << common::Cp437ToUtf8(made.dos_path) << "\n";
  }
  PrintTryIt(manifest, out_dir, out);
}

bool PackLibrarySet(const Manifest& given, const std::string& out_dir, const PackOptions& options,
                    std::ostream& out, std::string& error) {
  // Looked for before anything is created, so a refusal leaves the directory untouched.
  const std::vector<fs::path> earlier = EarlierSetFiles(out_dir);
  if (!earlier.empty() && !options.force) {
    error = EarlierSetMessage(out_dir, earlier);
    return false;
  }
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) {
    error = out_dir + ": cannot be created (" + ec.message() + ")";
    return false;
  }
  Manifest manifest = given;  // with its media counted for count = auto
  Spool spool;
  // In the output directory, so packed data takes its room on the file system that will hold the
  // set.
  if (!OpenSpool(out_dir, spool, error)) return false;
  std::vector<PreparedFile> files;
  if (!PrepareFiles(manifest, spool, files, error)) return false;
  std::vector<int64_t> capacities;
  Layout layout;
  if (!LayOutOverMedia(manifest, files, capacities, layout, error)) return false;

  format::LibraryState library = CatalogueFromManifest(manifest, TotalUnpacked(files));
  PlaceRecords(files, layout, false, !manifest.media.empty(), library);
  format::TrailerPositions positions;
  // The catalogue begins right after the data of archive 1, padding included.
  positions.PvmPosition = static_cast<int32_t>(layout.data_sizes[0]);
  positions.EndOfFileRecords = static_cast<int32_t>(
      layout.data_sizes[0] +
      static_cast<int64_t>(format::kSectionHeaderSize + files.size() * format::kFileRecordSize));
  std::string first_tail = format::EncodeCatalogue(library);
  const auto trailer = format::EncodeTrailer(positions);
  // Catalogue and trailer form one block that is written last into archive 1.
  first_tail.append(trailer.begin(), trailer.end());

  const size_t archive_count = layout.data_sizes.size();
  if (!CheckSetOutputs(manifest, archive_count, out_dir, error)) return false;
  // Earlier files are removed even when no new file takes their name, so a source among them would
  // be lost; CheckSetOutputs looks at the new names only.
  if (options.force) {
    InputFiles inputs;
    AddManifestInputs(manifest, inputs);
    for (const fs::path& path : earlier) {
      if (!CheckNotAnInput(inputs, path.string(), "a file of the earlier set that --force replaces",
                           error)) {
        return false;
      }
    }
  }

  // Every file of the set is written under a temporary name first; only
  // when all of them are whole do they take their names, archive 1 (the
  // catalogue) last. A pack that fails leaves the earlier set as it was.
  const size_t medium_count = std::max<size_t>(manifest.media.size(), 1);
  const std::vector<std::vector<Piece>> pieces = ArchivePieces(files, layout);
  // One writer for all media, as it carries the CRC of a split file from one archive to the next.
  DataWriter writer(files, spool);
  // Declared before `pending` so that it is destroyed after it: removing the temporary files still
  // needs these descriptors.
  OpenDirectories open_dirs;
  std::vector<PendingOutput> pending;
  std::vector<fs::path> written;
  for (size_t m = 0; m < medium_count; ++m) {
    const fs::path dir = fs::path(out_dir) / MediumDirectoryName(static_cast<int>(m + 1));
    const int dir_fd = OpenDirectory(dir, open_dirs, error);
    if (dir_fd < 0) return false;
    if (m < archive_count) {
      const auto fill = [&](int fd) {
        if (!writer.Write(pieces[m], fd, error)) return false;
        if (m != 0) return true;
        // The padding comes between data and catalogue, where PvmPosition expects it to have been
        // counted.
        return WriteZeros(fd, layout.padding, error) && WriteText(fd, first_tail, error);
      };
      written.push_back(dir / ArchiveName(manifest, static_cast<int>(m + 1)));
      if (!WritePending(dir_fd, written.back(), fill, pending, error)) return false;
    }
    if (m < manifest.media.size() && manifest.disk_id) {
      const std::string text = DiskIdText(manifest, manifest.media[m]);
      const auto fill = [&](int fd) { return WriteText(fd, text, error); };
      written.push_back(dir / "DISK.ID");
      if (!WritePending(dir_fd, written.back(), fill, pending, error)) return false;
    }
  }
  // Archive 1 is at index 0. With three files the order is 1, 2, 0; with one, 1 % 1 gives 0.
  // `pending` holds at least archive 1.
  for (size_t i = 1; i <= pending.size(); ++i) {
    PendingOutput& output = pending[i % pending.size()];  // archive 1 comes last
    if (!CommitPendingFile(output.file, output.shown, error)) return false;
  }
  if (!RemoveEarlierSet(earlier, written, medium_count, error)) return false;
  // Markers come after the removal: one may have the name of an earlier set's file, and made
  // before it, the marker would be removed as well.
  for (size_t m = 0; m < manifest.media.size(); ++m) {
    const std::string& marker = manifest.media[m].marker;
    if (marker.empty()) continue;
    const fs::path path = fs::path(out_dir) / MediumDirectoryName(static_cast<int>(m + 1)) /
                          common::Cp437ToUtf8(marker);
    if (!MakeMarkerFile(path.string(), error)) return false;
  }
  PrintPackSummary(manifest, files, layout, capacities, first_tail.size(), out_dir, out);
  return true;
}

// Prepares a library that begins at `pvl_position` of the installer file and fixes its positions
// and size. The only file it makes is the spool, which `internal` keeps open for
// WriteInternalLibrary.
bool BuildInternalLibrary(const Manifest& manifest, int64_t pvl_position,
                          const std::string& spool_directory, InternalLibrary& internal,
                          format::TrailerPositions& positions, std::string& error) {
  if (manifest.media.size() > 1) {
    error = manifest.path +
            ": a library inside the installer lies on one medium; the manifest "
            "names " +
            std::to_string(manifest.media.size()) + " (use pack for a set of media)";
    return false;
  }
  if (!OpenSpool(spool_directory, internal.spool, error)) return false;
  std::vector<PreparedFile>& files = internal.files;
  if (!PrepareFiles(manifest, internal.spool, files, error)) return false;
  const int64_t catalogue = static_cast<int64_t>(format::CatalogueSize(
                                files.size(), manifest.directories.size(), manifest.media.size())) +
                            kTrailerBytes;
  const int64_t data_start = pvl_position + static_cast<int64_t>(format::kSectionHeaderSize);
  // The header, data, catalogue and trailer all have to end below the highest position.
  int64_t room = kMaxPosition - data_start - catalogue;
  // The installer and script lie on the same medium, so everything before the data counts against
  // its capacity as well.
  if (!manifest.media.empty() && manifest.media[0].capacity != 0) {
    const ManifestMedium& medium = manifest.media[0];
    uint64_t budget = 0;
    const int64_t file_room = RoomForFiles(manifest, medium, budget)
                                  ? ClampedPosition(budget / medium.cluster * medium.cluster)
                                  : 0;
    room = std::min(room, file_room - data_start - catalogue);
  }
  std::vector<int64_t> sizes;
  for (const auto& f : files) sizes.push_back(f.record.StoredSize);
  Layout& layout = internal.layout;
  // When the installer and the catalogue alone overflow the medium, every
  // stored byte is wanting as well as the overflow.
  if (room < 0 || !LayOutFiles(sizes, {room}, layout)) {
    int64_t shortfall = layout.shortfall;
    // LayOutFiles was not called in this case, so the shortfall is worked out here: a room of -500
    // and files of 1,000 and 2,000 bytes give 3,500.
    if (room < 0) {
      shortfall = -room;
      for (int64_t size : sizes) shortfall += size;
    }
    error = "the installer with its script and library does not fit " +
            (manifest.media.empty() ? std::string("a library file")
                                    : "the medium " + manifest.media[0].name) +
            ": " + common::GroupThousands(shortfall) + " more bytes are needed";
    return false;
  }
  format::LibraryState library = CatalogueFromManifest(manifest, TotalUnpacked(files));
  // Data offsets count from the start of the library's data, not from the start of the installer
  // file.
  PlaceRecords(files, layout, true, !manifest.media.empty(), library);
  internal.catalogue = format::EncodeCatalogue(library);
  const int64_t header = static_cast<int64_t>(format::kSectionHeaderSize);
  positions.PvlPosition = static_cast<int32_t>(pvl_position);
  positions.PvmPosition = static_cast<int32_t>(pvl_position + header + layout.data_sizes[0]);
  positions.EndOfFileRecords = static_cast<int32_t>(
      positions.PvmPosition +
      static_cast<int64_t>(format::kSectionHeaderSize + files.size() * format::kFileRecordSize));
  // Leaves out the trailer, which is not part of `catalogue`; its values go back in `positions`.
  internal.size = header + layout.data_sizes[0] + static_cast<int64_t>(internal.catalogue.size());
  return true;
}

// Writes at the descriptor's current offset, which must be the `pvl_position` given to
// BuildInternalLibrary, or the positions worked out there do not match.
bool WriteInternalLibrary(InternalLibrary& internal, int fd, std::string& error) {
  // The header text is preceded by its length in one byte.
  std::string header(1, static_cast<char>(format::kPvlHeaderText.size()));
  header += format::kPvlHeaderText;
  DataWriter writer(internal.files, internal.spool);
  // The parts follow in the order the positions were counted, and the first failure stops the
  // rest. An internal library has a single archive, hence index 0.
  return WriteText(fd, header, error) &&
         writer.Write(ArchivePieces(internal.files, internal.layout)[0], fd, error) &&
         WriteZeros(fd, internal.layout.padding, error) && WriteText(fd, internal.catalogue, error);
}

}  // namespace tools
