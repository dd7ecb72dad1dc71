// The library side of vantidor-build and the installer: reading a large
// catalogue, packing a product (all cores), and verifying a packed set.
//   VANTIDOR_BENCH_PRODUCT_MB  megabytes of the packed product (default 8)
// and the peak memory of the program packing large files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "format/script_section.h"
#include "install/catalogue.h"
#include "tools/build_tool.h"

namespace {

namespace fs = std::filesystem;

// An unset or empty variable gives 8. Text that does not begin with a number reads as 0, which
// leaves the product's files empty.
size_t ProductMegabytes() {
  const char* value = std::getenv("VANTIDOR_BENCH_PRODUCT_MB");
  return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : 8;
}

// A catalogue at the format's limits: 5000 files, 500 directories, 255 media.
std::string LargeCatalogueFile(format::TrailerPositions& positions) {
  format::LibraryState library;
  for (int i = 0; i < 500; ++i) format::AddDirectory(library, "DIR\\SUB" + std::to_string(i));
  for (int i = 0; i < 255; ++i) {
    format::MediaRecord medium;
    medium.DiskName = "Disk " + std::to_string(i + 1);
    format::AddMedium(library, medium);
  }
  for (int i = 0; i < 5000; ++i) {
    format::LibraryFile file;
    format::SetRecordFileName(file.Record, "F" + std::to_string(i) + ".DAT");
    file.Record.StorageFlags = 0xC8;
    library.Files.push_back(file);
  }
  // The catalogue starts at offset 1, behind the single X put before it below, so that prefix and
  // both positions must change together. With 5000 files the second position is 1 + 6 + 47 * 5000
  // = 235007; it is computed from the list's size, so the files must be added first.
  positions.PvmPosition = 1;
  positions.EndOfFileRecords = static_cast<int32_t>(1 + 6 + 47 * library.Files.size());
  std::string bytes = "X" + format::EncodeCatalogue(library);
  const auto trailer = format::EncodeTrailer(positions);
  bytes.append(trailer.begin(), trailer.end());
  return bytes;
}

void BM_ReadLargeCatalogue(benchmark::State& state) {
  format::TrailerPositions positions;
  const std::string bytes = LargeCatalogueFile(positions);
  for (auto _ : state) {
    format::LibraryState library;
    format::CatalogueSource source = format::MemoryCatalogueSource(bytes);
    benchmark::DoNotOptimize(format::ParseCatalogue(source, positions, false, library));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadLargeCatalogue)->Unit(benchmark::kMillisecond);

// A product of text-like and binary files in a scratch directory.
struct Product {
  // Named after the process id, so two programs running at once keep apart. Two Products alive
  // together in one process would share the directory, and the first one destroyed would delete it
  // for both.
  fs::path dir;
  Product() {
    dir = fs::temp_directory_path() / ("library-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "src");
    std::mt19937 random(5);
    std::ostringstream manifest;
    manifest << "[product]\nname = Bench\nbase = BENCH\n[files]\n";
    const size_t files = 40;
    // Integer division drops the remainder: 8 MB over 40 files is 209715 bytes each, 8388600 in
    // all, 8 bytes short of the nominal size.
    const size_t each = ProductMegabytes() * 1024 * 1024 / files;
    for (size_t f = 0; f < files; ++f) {
      std::string data(each, '\0');
      for (size_t i = 0; i < each; ++i) {
        // Even files draw from the 39 characters of the literal, and an index of at most 37 stays
        // inside it. Odd files get byte values 0 to 63.
        data[i] = f % 2 == 0 ? "PATH C:\\DOS;C:\\UTIL\r\nDEVICE=HIMEM.SYS\r\n"[random() % 38]
                             : static_cast<char>(random() % 64);
      }
      const std::string name = "F" + std::to_string(f) + ".DAT";
      std::ofstream(dir / "src" / name, std::ios::binary) << data;
      manifest << "src/" << name << "\n";
    }
    std::ofstream(dir / "bench.man") << manifest.str();
  }
  ~Product() { fs::remove_all(dir); }
};

int Run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  return tools::RunBuildTool(args, out, err);
}

void BM_PackProduct(benchmark::State& state) {
  Product product;
  for (auto _ : state) {
    if (Run({"pack", (product.dir / "bench.man").string(), "-o", (product.dir / "set").string()}) !=
        0) {
      state.SkipWithError("pack failed");
    }
  }
  // The multiplication binds tighter than the shift: 2 passes of 8 MB give 16 << 20 = 16777216
  // bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ProductMegabytes() << 20));
}
BENCHMARK(BM_PackProduct)->Unit(benchmark::kMillisecond)->Iterations(2);

// Packing happens before the loop, so only verify is timed. The benchmark library may call this
// function several times to settle on an iteration count, and each call builds and packs a product
// again.
void BM_VerifyProduct(benchmark::State& state) {
  Product product;
  Run({"pack", (product.dir / "bench.man").string(), "-o", (product.dir / "set").string()});
  // The file name follows from base = BENCH in the manifest that Product writes; a change there
  // must be made here too.
  const std::string archive = (product.dir / "set" / "DISK1" / "BENCH.001").string();
  for (auto _ : state) {
    if (Run({"verify", archive}) != 0) state.SkipWithError("verify failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ProductMegabytes() << 20));
}
BENCHMARK(BM_VerifyProduct)->Unit(benchmark::kMillisecond);

// Peak memory of the vantidor-build program packing a product of large
// files: stored files are streamed, packed ones stay within the budget.
//   VANTIDOR_BENCH_LARGE_MB  megabytes of the product (default 256)
void BM_PackPeakMemory(benchmark::State& state) {
  const char* method = state.range(0) == 0 ? "stored" : "window";
  const char* value = std::getenv("VANTIDOR_BENCH_LARGE_MB");
  // The window run takes an eighth of the size: by default 256 MB are stored in files of 64 MB,
  // and 32 MB are packed in files of 8 MB.
  const size_t megabytes =
      (value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : 256) /
      (state.range(0) == 0 ? 1 : 8);
  const fs::path dir = fs::temp_directory_path() / ("pack-memory-" + std::to_string(getpid()));
  fs::create_directories(dir / "src");
  std::string manifest = "[product]\nname = Large\n[files]\n";
  std::mt19937 random(9);
  for (int f = 0; f < 4; ++f) {
    std::string data((megabytes << 20) / 4, '\0');
    for (char& c : data) c = static_cast<char>(random() % 64);
    const std::string name = "L" + std::to_string(f) + ".DAT";
    std::ofstream(dir / "src" / name, std::ios::binary) << data;
    manifest += "src/" + name + " method=" + method + "\n";
  }
  std::ofstream(dir / "large.man") << manifest;
  long peak_kb = 0;
  for (auto _ : state) {
    fs::remove_all(dir / "set");
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(VANTIDOR_BUILD_BINARY, "vantidor-build", "pack", (dir / "large.man").c_str(), "-o",
            (dir / "set").c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves without flushing the stdio buffers copied from
      // the parent, and 127 makes the status check below report a failure.
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 returns the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest of all children waited for so far, so the window run could show the peak of the
    // stored run before it.
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("pack failed");
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["input_MB"] = static_cast<double>(megabytes);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
  fs::remove_all(dir);
}
BENCHMARK(BM_PackPeakMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
