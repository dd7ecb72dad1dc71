// What the benchmarks that time whole runs of commands share: shell command
// lines, the time of every run kept by benchmark name and their medians,
// cp -r as the yardstick, runs registered to be timed once each, and the
// options --work DIR and --megabytes N beside those of the benchmark library.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

/// Every run's seconds, by benchmark name.
inline std::map<std::string, std::vector<double>> seconds;

/// Runs a command line through /bin/sh; false unless it exits with 0.
inline bool Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// A path quoted for the shell.
inline std::string Quoted(const fs::path& path) {
  std::string text = "'";
  for (const char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

/// Keeps a run's time under `name` and gives it to the benchmark library.
inline void Record(benchmark::State& state, const std::string& name,
                   std::chrono::steady_clock::duration elapsed) {
  const double s = std::chrono::duration<double>(elapsed).count();
  seconds[name].push_back(s);
  state.SetIterationTime(s);
}

/// The median of the runs kept under `name`; 0 when there are none.
inline double Median(const std::string& name) {
  const auto it = seconds.find(name);
  if (it == seconds.end() || it->second.empty()) return 0.0;
  std::vector<double> runs = it->second;
  std::sort(runs.begin(), runs.end());
  const size_t middle = runs.size() / 2;
  return runs.size() % 2 == 1 ? runs[middle] : (runs[middle - 1] + runs[middle]) / 2;
}

/// cp -r of `from` to `out`, which is removed first, kept as "cp_r".
inline void CopyRecursive(benchmark::State& state, const fs::path& from, const fs::path& out) {
  for (auto _ : state) {
    fs::remove_all(out);
    Shell("sync");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Shell("cp -r " + Quoted(from) + " " + Quoted(out));
    Record(state, "cp_r", std::chrono::steady_clock::now() - start);
    if (!ok) state.SkipWithError("cp failed");
  }
}

/// Registers a benchmark that is one run, timed by the benchmark itself.
template <typename Run>
void RegisterOnce(const char* name, Run run) {
  benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseManualTime()->Unit(
      benchmark::kMillisecond);
}

struct Options {
  fs::path work_dir;
  uint64_t wanted_bytes = 100ull << 20;
  std::vector<char*> rest;  // the program's name and the benchmark library's options
};

/// --work DIR (default: `work_name` in the temporary directory), --megabytes
/// N, and the options of a number in `more` (by name); the rest is for the
/// benchmark library.
inline Options ReadOptions(int argc, char** argv, const char* work_name,
                           const std::map<std::string, uint64_t*>& more = {}) {
  Options options;
  options.work_dir = fs::temp_directory_path() / work_name;
  options.rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto number = more.find(arg);
    if (arg == "--work" && i + 1 < argc) {
      options.work_dir = argv[++i];
    } else if (arg == "--megabytes" && i + 1 < argc) {
      options.wanted_bytes = std::strtoull(argv[++i], nullptr, 10) << 20;
    } else if (number != more.end() && i + 1 < argc) {
      *number->second = std::strtoull(argv[++i], nullptr, 10);
    } else {
      options.rest.push_back(argv[i]);
    }
  }
  return options;
}

/// Runs the registered benchmarks with the benchmark library's options.
inline void RunBenchmarks(Options& options) {
  int count = static_cast<int>(options.rest.size());
  benchmark::Initialize(&count, options.rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

}  // namespace bench
