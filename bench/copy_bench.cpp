// COPYFILES of 2,000 files of mixed sizes (100 MB in all, 20 directories of
// 100 files) from drive A to drive C, the installer run headless, against
// cp -r of the same tree on the same file system. One run of each.
//
//   copy_bench [--work DIR] [--files N] [--megabytes N] [benchmark options]
//
// With --benchmark_repetitions=N the ratio is that of the medians.
//
// The goal: the copy within 1.3 x of cp -r.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_harness.h"

namespace {

using bench::Quoted;
using bench::Shell;
namespace fs = bench::fs;

fs::path work_dir;
uint64_t wanted_files = 2000;
uint64_t wanted_bytes = 100ull << 20;
constexpr size_t kFilesPerDirectory = 100;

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
    bench::Record(state, "copyfiles", std::chrono::steady_clock::now() - start);
    if (!ok) state.SkipWithError("the installer failed");
  }
}

// Every file arrived whole: the copy is compared with the tree cp made.
bool CopiesMatch() {
  return Shell("diff -r " + Quoted(work_dir / "a/SRC") + " " + Quoted(work_dir / "c/BENCH") +
               " > /dev/null");
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options options =
      bench::ReadOptions(argc, argv, "vantidor-copy-bench", {{"--files", &wanted_files}});
  work_dir = options.work_dir;
  wanted_bytes = options.wanted_bytes;
  fs::create_directories(work_dir);
  const uint64_t bytes = PrepareDriveA();
  bench::RegisterOnce("copyfiles", CopyFiles);
  bench::RegisterOnce("cp_r", [](benchmark::State& state) {
    bench::CopyRecursive(state, work_dir / "a", work_dir / "cp_out");
  });
  bench::RunBenchmarks(options);

  const double copy = bench::Median("copyfiles");
  const double cp = bench::Median("cp_r");
  std::printf("\n%zu files, %.1f MB, in %s\n", static_cast<size_t>(wanted_files),
              static_cast<double>(bytes) / 1e6, work_dir.c_str());
  std::printf("  COPYFILES A: to C:    %8.3f s%s\n", copy,
              CopiesMatch() ? "" : "  (copies differ!)");
  std::printf("  cp -r                 %8.3f s\n", cp);
  if (cp > 0) std::printf("  COPYFILES / cp -r     %8.3f  (goal <= 1.30)\n", copy / cp);
  return 0;
}
