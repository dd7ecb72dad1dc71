// The DOS file services under extraction-shaped loads: 4096-byte slices
// written and read through DOS handles, against the same slices written with
// plain host calls, and many small files created in one directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/drives.h"

namespace {

namespace fs = std::filesystem;

// Divides a megabyte evenly, so the loops below write exactly the size asked for: 100 MB is 25600
// slices.
constexpr size_t kSlice = 4096;

// Puts a fresh host directory behind drive C for one benchmark. The drive table is shared by the
// whole process, so it is reset on both ends and only one such object may live at a time.
struct ScratchDrive {
  fs::path dir;
  ScratchDrive() {
    std::string pattern = (fs::temp_directory_path() / "vantidor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // mkdtemp writes the final name into `pattern` itself, so the path is taken after the call.
    dir = pattern;
    platform::ResetDrives();
    std::string error;
    if (!platform::ParseDriveOption("C=" + dir.string(), error)) std::abort();
  }
  ~ScratchDrive() {
    platform::ResetDrives();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// Creating, closing and erasing are timed with the writes; the erase lets each iteration begin
// without the file.
void BM_DosWriteSlices(benchmark::State& state) {
  ScratchDrive drive;
  const size_t total = static_cast<size_t>(state.range(0)) << 20;
  std::vector<char> slice(kSlice, 'x');
  for (auto _ : state) {
    int handle = platform::DosCreate("C:\\OUT.BIN");
    for (size_t done = 0; done < total; done += kSlice) {
      benchmark::DoNotOptimize(platform::DosWrite(handle, slice.data(), kSlice));
    }
    platform::DosClose(handle);
    platform::DosErase("C:\\OUT.BIN");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_DosWriteSlices)->Arg(100)->Unit(benchmark::kMillisecond);

// The floor: the same slices written straight to the host.
void BM_HostWriteSlices(benchmark::State& state) {
  // Only its directory is used here, so that both write benchmarks work on the same file system.
  ScratchDrive drive;
  const size_t total = static_cast<size_t>(state.range(0)) << 20;
  std::vector<char> slice(kSlice, 'x');
  std::string path = (drive.dir / "OUT.BIN").string();
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (size_t done = 0; done < total; done += kSlice) {
      benchmark::DoNotOptimize(write(fd, slice.data(), kSlice));
    }
    close(fd);
    unlink(path.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_HostWriteSlices)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DosReadSlices(benchmark::State& state) {
  ScratchDrive drive;
  const size_t total = static_cast<size_t>(state.range(0)) << 20;
  std::vector<char> slice(kSlice, 'x');
  // The file is written once before the timing starts.
  int handle = platform::DosCreate("C:\\IN.BIN");
  for (size_t done = 0; done < total; done += kSlice)
    platform::DosWrite(handle, slice.data(), kSlice);
  platform::DosClose(handle);
  for (auto _ : state) {
    handle = platform::DosOpen("C:\\IN.BIN", platform::OpenMode::kRead);
    // The size is a multiple of the slice, so the end shows only in one further read after the
    // 25600 full ones.
    while (platform::DosRead(handle, slice.data(), kSlice) == kSlice) {
    }
    platform::DosClose(handle);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_DosReadSlices)->Arg(100)->Unit(benchmark::kMillisecond);

// Creating files one after another in one directory: each new name is looked
// up without case, which must not read the whole directory every time.
void BM_DosCreateManyFiles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ScratchDrive drive;
  int round = 0;
  for (auto _ : state) {
    // Each round gets a new, empty directory, made outside the timing. The earlier ones stay until
    // the drive is taken down, so no removal is timed either.
    state.PauseTiming();
    std::string dir = "C:\\D" + std::to_string(round++);
    platform::DosMakeDir(dir);
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) {
      std::string name = dir + "\\F" + std::to_string(i) + ".DAT";
      int handle = platform::DosCreate(name);
      platform::DosWrite(handle, "x", 1);
      platform::DosClose(handle);
    }
  }
  // Reported as files per second: if the rate for 5000 files is near that for 1000, the cost of a
  // file does not grow with its directory.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DosCreateManyFiles)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
