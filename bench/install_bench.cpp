// Installing a library of about 100 MB of mixed files (programs, libraries,
// headers and documents taken from this machine) against the same work done
// without the installer: the installer run headless on a packed library and
// on a library of stored files, decoding the packed library in memory, cp -r
// of the unpacked files and tar -xzf of a gzip archive of them. One run of
// each, on the same files, all output to the same file system.
//
//   install_bench [--work DIR] [--megabytes N] [benchmark options]
//
// With --benchmark_repetitions=N (and --benchmark_enable_random_interleaving
// to take the measurements in turn) the ratios are those of the medians.
//
// The goals: the installer adds at most 10 % to decoding in memory, a stored
// library installs within 1.5 x of cp -r, a packed library installs faster
// than tar -xzf.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "format/crc16.h"
#include "format/decode.h"
#include "format/script_section.h"
#include "format/slice_decoder.h"
#include "install/catalogue.h"

namespace {

using bench::Quoted;
using bench::Record;
using bench::Shell;
namespace fs = bench::fs;

fs::path work_dir;
uint64_t wanted_bytes = 100ull << 20;

// ---- the library's sources ----

// Regular files from system directories in name order, taken in turn from
// each so that programs, libraries and texts mix, up to the wanted size.
std::vector<fs::path> ChooseSources() {
  const std::vector<fs::path> roots = {
      "/usr/lib/x86_64-linux-gnu", "/usr/include", "/usr/share/doc", "/usr/bin",
      "/usr/share/locale",         "/usr/lib"};
  std::vector<std::vector<fs::path>> lists;
  for (const fs::path& root : roots) {
    std::vector<fs::path> list;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         it != end; it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      const uintmax_t size = it->file_size(ec);
      if (ec || size > (8u << 20) || access(it->path().c_str(), R_OK) != 0) continue;
      list.push_back(it->path());
    }
    std::sort(list.begin(), list.end());
    lists.push_back(std::move(list));
  }
  std::vector<fs::path> chosen;
  uint64_t total = 0;
  std::vector<size_t> next(lists.size(), 0);
  for (bool any = true; any && total < wanted_bytes;) {
    any = false;
    for (size_t i = 0; i < lists.size() && total < wanted_bytes; ++i) {
      if (next[i] >= lists[i].size()) continue;
      any = true;
      const fs::path& path = lists[i][next[i]++];
      std::error_code ec;
      total += fs::file_size(path, ec);
      chosen.push_back(path);
    }
  }
  return chosen;
}

struct Prepared {
  size_t files = 0;
  uint64_t bytes = 0;
};

// Copies the sources into work/src as D00/F00000.EXT ... (100 files to a
// directory, 8.3 names that DOS sees) and writes the two manifests.
Prepared PrepareSources() {
  Prepared prepared;
  const fs::path src = work_dir / "src";
  fs::remove_all(src);
  std::ostringstream files;
  std::ostringstream directories;
  const std::vector<fs::path> sources = ChooseSources();
  for (size_t i = 0; i < sources.size(); ++i) {
    char dir[8];
    char name[16];
    std::snprintf(dir, sizeof dir, "D%02zu", i / 100);
    std::string ext = sources[i].extension().string();
    std::string dos_ext;
    for (const char c : ext.substr(std::min<size_t>(1, ext.size())))
      if (std::isalnum(static_cast<unsigned char>(c)) && dos_ext.size() < 3)
        dos_ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::snprintf(name, sizeof name, "F%05zu.%s", i, dos_ext.empty() ? "DAT" : dos_ext.c_str());
    fs::create_directories(src / dir);
    fs::copy_file(sources[i], src / dir / name, fs::copy_options::overwrite_existing);
    fs::permissions(src / dir / name, fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
    if (i % 100 == 0) directories << "d" << i / 100 << " = " << dir << "\n";
    files << "src/" << dir << "/" << name << " dir=d" << i / 100 << "\n";
    prepared.files++;
    prepared.bytes += fs::file_size(src / dir / name);
  }
  for (const char* method : {"auto", "stored"}) {
    std::ofstream manifest(work_dir / (std::string(method) + ".manifest"));
    manifest << "[product]\nname = Bench\nversion = 1\nbase = BENCH\nmethod = " << method
             << "\n\n[directories]\n"
             << directories.str() << "\n[files]\n"
             << files.str();
  }
  std::ofstream(work_dir / "SETUP.INF", std::ios::binary)
      << "[InstallationDirectory] := C:\\BENCH\r\nQUEALLFILES\r\nGETQUEDFILES\r\nEndScript\r\n";
  return prepared;
}

bool PackLibraries() {
  for (const char* method : {"auto", "stored"}) {
    const fs::path out = work_dir / method;
    fs::remove_all(out);
    if (!Shell("cd " + Quoted(work_dir) + " && " + Quoted(VANTIDOR_BUILD_BINARY) + " pack " +
               method + ".manifest -o " + method + " > /dev/null"))
      return false;
    fs::copy_file(work_dir / "SETUP.INF", out / "DISK1/SETUP.INF");
    fs::copy_file(VANTIDOR_BINARY, out / "DISK1/SETUP.EXE");
  }
  return Shell("cd " + Quoted(work_dir / "src") + " && tar -czf ../src.tar.gz .");
}

// ---- the measurements ----

void Install(benchmark::State& state, const std::string& method) {
  const fs::path drive_c = work_dir / ("c_" + method);
  const fs::path disk = work_dir / method / "DISK1";
  for (auto _ : state) {
    fs::remove_all(drive_c);
    fs::create_directories(drive_c);
    Shell("sync");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Shell("cd " + Quoted(disk) + " && " + Quoted(VANTIDOR_BINARY) +
                          " --headless --installer SETUP.EXE --drive A=" + Quoted(disk) +
                          " --drive C=" + Quoted(drive_c) + " > /dev/null");
    Record(state, "install_" + method, std::chrono::steady_clock::now() - start);
    if (!ok) state.SkipWithError("the installer failed");
  }
}

void TarGzip(benchmark::State& state) {
  const fs::path out = work_dir / "tar_out";
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    Shell("sync");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Shell("tar -xzf " + Quoted(work_dir / "src.tar.gz") + " -C " + Quoted(out));
    Record(state, "tar_xzf", std::chrono::steady_clock::now() - start);
    if (!ok) state.SkipWithError("tar failed");
  }
}

// Decodes every file of the packed library from memory in the installer's
// slices (4096 stored bytes in, 4096 bytes of room out), with the CRC.
void DecodeInMemory(benchmark::State& state) {
  std::ifstream in(work_dir / "auto/DISK1/BENCH.001", std::ios::binary);
  const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  const format::TrailerPositions positions =
      format::DecodeTrailerPositions(bytes + archive.size() - format::kTrailerSize +
                                     (format::kTrailerSize - format::kEmptyTrailerSize));
  format::CatalogueSource source = format::MemoryCatalogueSource(archive);
  format::LibraryState library;
  if (!format::ParseCatalogue(source, positions, false, library).empty()) {
    state.SkipWithError("the catalogue does not read");
    return;
  }
  std::vector<uint8_t> work(format::kExtractionWorkAreaSize);
  std::vector<uint8_t> out(format::kSliceSize);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    size_t bad = 0;
    uint64_t produced = 0;
    for (const format::LibraryFile& file : library.Files) {
      const format::FileRecord& r = file.Record;
      const auto type = static_cast<format::PackingType>(format::RecordPackingType(r));
      format::SliceDecoder decoder;
      format::StartSliceDecoder(decoder, type, work.data(), static_cast<uint64_t>(r.StoredSize),
                                static_cast<uint64_t>(r.UnpackedSize));
      const uint8_t* data = bytes + r.DataOffset;
      uint16_t crc = 0;
      size_t read = 0;
      bool ended = decoder.end != format::StreamEnd::kNotYet;
      while (!ended) {
        const size_t length =
            std::min<size_t>(format::kSliceSize, static_cast<size_t>(r.StoredSize) - read);
        size_t offset = 0;
        do {
          const format::SliceStep step = format::DecodeSlice(
              decoder, data + read + offset, length - offset, out.data(), out.size());
          const uint8_t* piece =
              type == format::PackingType::Stored ? data + read + offset : out.data();
          offset += step.consumed;
          ended = step.ended;
          crc = format::Crc16Update(crc, piece, step.produced);
          produced += step.produced;
        } while (offset < length && !ended);
        read += length;
      }
      benchmark::DoNotOptimize(crc);
      if (crc != r.Crc || decoder.end != format::StreamEnd::kWhole) ++bad;
    }
    Record(state, "decode_in_memory", std::chrono::steady_clock::now() - start);
    state.counters["bytes"] = static_cast<double>(produced);
    if (bad != 0) state.SkipWithError("CRC or size errors while decoding");
  }
}

void PrintRatios(const Prepared& prepared) {
  // With --benchmark_repetitions the figures are the medians of the runs.
  const auto at = [](const char* name) { return bench::Median(name); };
  const double install_packed = at("install_auto");
  const double install_stored = at("install_stored");
  const double decode = at("decode_in_memory");
  const double cp = at("cp_r");
  const double tar = at("tar_xzf");
  std::uintmax_t packed_size = 0;
  std::error_code ec;
  packed_size = fs::file_size(work_dir / "auto/DISK1/BENCH.001", ec);
  std::printf("\n%zu files, %.1f MB unpacked, %.1f MB packed, in %s\n", prepared.files,
              static_cast<double>(prepared.bytes) / 1e6, static_cast<double>(packed_size) / 1e6,
              work_dir.c_str());
  std::printf("  install packed library   %8.3f s\n", install_packed);
  std::printf("  decode it in memory      %8.3f s\n", decode);
  std::printf("  install stored library   %8.3f s\n", install_stored);
  std::printf("  cp -r                    %8.3f s\n", cp);
  std::printf("  tar -xzf                 %8.3f s\n", tar);
  if (decode > 0 && cp > 0 && tar > 0) {
    std::printf("  installer over decoding  %8.3f  (goal <= 1.10)\n", install_packed / decode);
    std::printf("  stored install / cp -r   %8.3f  (goal <= 1.50)\n", install_stored / cp);
    std::printf("  packed install / tar     %8.3f  (goal <  1.00)\n", install_packed / tar);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options options = bench::ReadOptions(argc, argv, "vantidor-install-bench");
  work_dir = options.work_dir;
  wanted_bytes = options.wanted_bytes;
  fs::create_directories(work_dir);
  const Prepared prepared = PrepareSources();
  if (!PackLibraries()) {
    std::fprintf(stderr, "install_bench: packing the libraries failed\n");
    return 1;
  }
  bench::RegisterOnce("decode_in_memory", DecodeInMemory);
  bench::RegisterOnce("install_packed", [](benchmark::State& s) { Install(s, "auto"); });
  bench::RegisterOnce("install_stored", [](benchmark::State& s) { Install(s, "stored"); });
  bench::RegisterOnce("cp_r", [](benchmark::State& s) {
    bench::CopyRecursive(s, work_dir / "src", work_dir / "cp_out");
  });
  bench::RegisterOnce("tar_xzf", TarGzip);
  bench::RunBenchmarks(options);
  PrintRatios(prepared);
  return 0;
}
