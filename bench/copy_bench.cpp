// COPYFILES of 2,000 files of mixed sizes (100 MB in all, 20 directories of
// 100 files) from drive A to drive C, the installer run headless, against
// cp -r of the same tree on the same file system. One run of each.
//
//   copy_bench [--work DIR] [--files N] [--megabytes N] [benchmark options]
//
// With --benchmark_repetitions=N the ratio is that of the medians.
//
// The goal: the copy within 1.3 x of cp -r.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path work_dir;
size_t wanted_files = 2000;
uint64_t wanted_bytes = 100ull << 20;
constexpr size_t kFilesPerDirectory = 100;
std::map<std::string, std::vector<double>> seconds;

bool Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quoted(const fs::path& path) {
  std::string text = "'";
  for (const char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// Sizes spread over five orders of magnitude, as programs, libraries, data
// and small texts are, scaled so that they add up to the wanted total.
std::vector<uint64_t> MixedSizes() {
  std::mt19937_64 random(14);
  std::uniform_real_distribution<double> exponent(std::log(64.0), std::log(4.0 * 1024 * 1024));
  std::vector<double> raw(wanted_files);
  double sum = 0;
  for (double& size : raw) sum += size = std::exp(exponent(random));
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const double size : raw) {
    sizes.push_back(std::max<uint64_t>(1, static_cast<uint64_t>(size / sum * wanted_bytes)));
    total += sizes.back();
  }
  sizes.back() += wanted_bytes > total ? wanted_bytes - total : 0;
  return sizes;
}

// Drive A: SRC\D00 ... with the files F0000.DAT ..., and the script that
// copies each directory to C:\BENCH.
uint64_t PrepareDriveA() {
  const fs::path a = work_dir / "a";
  fs::remove_all(a);
  std::mt19937_64 random(41);
  std::vector<uint64_t> words(1 << 16);
  uint64_t total = 0;
  std::string script;
  const std::vector<uint64_t> sizes = MixedSizes();
  for (size_t i = 0; i < sizes.size(); ++i) {
    char dir[8];
    char name[16];
    std::snprintf(dir, sizeof dir, "D%02zu", i / kFilesPerDirectory);
    std::snprintf(name, sizeof name, "F%04zu.DAT", i);
    if (i % kFilesPerDirectory == 0) {
      fs::create_directories(a / "SRC" / dir);
      script += std::string("COPYFILES FROM A:\\SRC\\") + dir + " TO C:\\BENCH\\" + dir +
                "\r\n*.*\r\nENDCOPYFILES\r\n";
    }
    std::ofstream out(a / "SRC" / dir / name, std::ios::binary);
    for (uint64_t left = sizes[i]; left > 0;) {
      for (uint64_t& word : words) word = random();
      const auto chunk = static_cast<std::streamsize>(std::min<uint64_t>(left, words.size() * 8));
      out.write(reinterpret_cast<const char*>(words.data()), chunk);
      left -= static_cast<uint64_t>(chunk);
    }
    total += sizes[i];
  }
  std::ofstream(a / "SETUP.INF", std::ios::binary) << script << "EndScript\r\n";
  return total;
}

void Record(benchmark::State& state, const std::string& name,
            std::chrono::steady_clock::duration elapsed) {
  const double s = std::chrono::duration<double>(elapsed).count();
  seconds[name].push_back(s);
  state.SetIterationTime(s);
}

void CopyFiles(benchmark::State& state) {
  const fs::path a = work_dir / "a";
  const fs::path c = work_dir / "c";
  for (auto _ : state) {
    fs::remove_all(c);
    fs::create_directories(c);
    Shell("sync");
    const auto start = std::chrono::steady_clock::now();
    const bool ok =
        Shell("cd " + Quoted(a) + " && " + Quoted(VANTIDOR_BINARY) +
              " --headless --drive A=" + Quoted(a) + " --drive C=" + Quoted(c) + " > /dev/null");
    Record(state, "copyfiles", std::chrono::steady_clock::now() - start);
    if (!ok) state.SkipWithError("the installer failed");
  }
}

void CopyRecursive(benchmark::State& state) {
  const fs::path out = work_dir / "cp_out";
  for (auto _ : state) {
    fs::remove_all(out);
    Shell("sync");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Shell("cp -r " + Quoted(work_dir / "a") + " " + Quoted(out));
    Record(state, "cp_r", std::chrono::steady_clock::now() - start);
    if (!ok) state.SkipWithError("cp failed");
  }
}

double Median(const char* name) {
  const auto it = seconds.find(name);
  if (it == seconds.end() || it->second.empty()) return 0.0;
  std::vector<double> runs = it->second;
  std::sort(runs.begin(), runs.end());
  const size_t middle = runs.size() / 2;
  return runs.size() % 2 == 1 ? runs[middle] : (runs[middle - 1] + runs[middle]) / 2;
}

// Every file arrived whole: the copy is compared with the tree cp made.
bool CopiesMatch() {
  return Shell("diff -r " + Quoted(work_dir / "a/SRC") + " " + Quoted(work_dir / "c/BENCH") +
               " > /dev/null");
}

}  // namespace

int main(int argc, char** argv) {
  work_dir = fs::temp_directory_path() / "vantidor-copy-bench";
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--work" && i + 1 < argc) {
      work_dir = argv[++i];
    } else if (arg == "--files" && i + 1 < argc) {
      wanted_files = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--megabytes" && i + 1 < argc) {
      wanted_bytes = std::strtoull(argv[++i], nullptr, 10) << 20;
    } else {
      rest.push_back(argv[i]);
    }
  }
  fs::create_directories(work_dir);
  const uint64_t bytes = PrepareDriveA();
  auto once = [](benchmark::internal::Benchmark* b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  once(benchmark::RegisterBenchmark("copyfiles", CopyFiles));
  once(benchmark::RegisterBenchmark("cp_r", CopyRecursive));
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double copy = Median("copyfiles");
  const double cp = Median("cp_r");
  std::printf("\n%zu files, %.1f MB, in %s\n", wanted_files, static_cast<double>(bytes) / 1e6,
              work_dir.c_str());
  std::printf("  COPYFILES A: to C:    %8.3f s%s\n", copy,
              CopiesMatch() ? "" : "  (copies differ!)");
  std::printf("  cp -r                 %8.3f s\n", cp);
  if (cp > 0) std::printf("  COPYFILES / cp -r     %8.3f  (goal <= 1.30)\n", copy / cp);
  return 0;
}
