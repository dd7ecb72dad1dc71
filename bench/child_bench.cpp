// DOS programs inside the machine: two CPU-bound .COM programs of about half
// a billion instructions each, SIEVE.COM (a sieve of 60000 numbers run 600
// times: a memory write every few instructions) and CHECKSUM.COM (a 32 KB
// buffer added up 7000 times: reads), started through StartProgram headless
// on each CPU engine, against the same .COM in DOSBox (when installed:
// headless, cycles=max, dynamic core, its exit code through an IF ERRORLEVEL
// batch; DOSBox's own start and exit measured apart) and against the same
// loops compiled for the host; and the cost of a program start, StartProgram
// of a .COM that ends at once, which bounds the time from the start to the
// child's first instruction.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child/child.h"
#include "platform/drives.h"
#include "platform/machine_reset.h"

namespace {

namespace fs = std::filesystem;
namespace child = platform::child;

constexpr int kSieveExitCode = 0xA9;     // 6057 primes below 60000, low byte
constexpr int kChecksumExitCode = 0x98;  // the low byte of the sum

struct ProgramDrive {
  fs::path dir;
  ProgramDrive() {
    std::string pattern = (fs::temp_directory_path() / "vantidor-child-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    platform::ResetMachine();
    for (const char* name : {"SIEVE.COM", "CHECKSUM.COM", "EXIT3.COM"})
      fs::copy_file(fs::path(VANTIDOR_TEST_PROGRAMS_DIR) / name, dir / name);
    std::string error;
    if (!platform::ParseDriveOption("C=" + dir.string(), error)) std::abort();
    child::Settings.time_limit_seconds = 600;
  }
  ~ProgramDrive() {
    platform::ResetMachine();
    child::Settings.Reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

child::ProgramEnd Start(const char* program) {
  child::ProgramStart start;
  start.program = program;
  start.output = {1, 1, 80, 25};
  return child::StartProgram(start);
}

void RunProgram(benchmark::State& state, child::CpuEngine engine, const char* program,
                int exit_code) {
  ProgramDrive drive;
  child::Settings.cpu = engine;
  for (auto _ : state) {
    const child::ProgramEnd end = Start(program);
    if (end.start_result != 0 || end.exit_word != exit_code) {
      state.SkipWithError("the program did not end with its exit code");
      break;
    }
  }
}

void BM_SieveOnUnicorn(benchmark::State& state) {
  RunProgram(state, child::CpuEngine::kUnicorn, "C:\\SIEVE.COM", kSieveExitCode);
}
BENCHMARK(BM_SieveOnUnicorn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SieveOnX86emu(benchmark::State& state) {
  RunProgram(state, child::CpuEngine::kX86emu, "C:\\SIEVE.COM", kSieveExitCode);
}
BENCHMARK(BM_SieveOnX86emu)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChecksumOnUnicorn(benchmark::State& state) {
  RunProgram(state, child::CpuEngine::kUnicorn, "C:\\CHECKSUM.COM", kChecksumExitCode);
}
BENCHMARK(BM_ChecksumOnUnicorn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChecksumOnX86emu(benchmark::State& state) {
  RunProgram(state, child::CpuEngine::kX86emu, "C:\\CHECKSUM.COM", kChecksumExitCode);
}
BENCHMARK(BM_ChecksumOnX86emu)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same program in DOSBox, the whole process from start to exit.
void RunInDosbox(benchmark::State& state, const char* program, int exit_code) {
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
    state.SkipWithError("dosbox is not installed");
    return;
  }
  ProgramDrive drive;
  const fs::path result = drive.dir / "RESULT.TXT";
  {
    std::ofstream batch(drive.dir / "RUN.BAT");
    batch << "@ECHO OFF\r\n"
          << program << "\r\n"
          << "IF ERRORLEVEL " << exit_code + 1 << " GOTO OTHER\r\n"
          << "IF ERRORLEVEL " << exit_code << " ECHO RIGHT> RESULT.TXT\r\n"
          << "GOTO END\r\n:OTHER\r\nECHO WRONG> RESULT.TXT\r\n:END\r\n";
    std::ofstream conf(drive.dir / "dosbox.conf");
    conf << "[sdl]\noutput=surface\n[cpu]\ncore=dynamic\ncycles=max\n[mixer]\nnosound=true\n"
         << "[speaker]\npcspeaker=false\n[autoexec]\nmount c \"" << drive.dir.string()
         << "\"\nc:\ncall RUN.BAT\nexit\n";
  }
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf '" +
                              (drive.dir / "dosbox.conf").string() + "' -exit >/dev/null 2>&1";
  for (auto _ : state) {
    fs::remove(result);
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("dosbox failed");
      break;
    }
    std::ifstream in(result);
    std::string word;
    in >> word;
    if (word != "RIGHT") {
      state.SkipWithError("the program did not end with its exit code in DOSBox");
      break;
    }
  }
}

void BM_SieveInDosbox(benchmark::State& state) {
  RunInDosbox(state, "SIEVE.COM", kSieveExitCode);
}
BENCHMARK(BM_SieveInDosbox)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChecksumInDosbox(benchmark::State& state) {
  RunInDosbox(state, "CHECKSUM.COM", kChecksumExitCode);
}
BENCHMARK(BM_ChecksumInDosbox)->Unit(benchmark::kMillisecond)->Iterations(3);

// DOSBox's own start and exit, to tell them apart from the programs.
void BM_ExitAtOnceInDosbox(benchmark::State& state) {
  RunInDosbox(state, "EXIT3.COM", 3);
}
BENCHMARK(BM_ExitAtOnceInDosbox)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same sieve as host code.
int HostSieve() {
  static uint8_t flags[60000];
  int primes = 0;
  for (int round = 0; round < 600; ++round) {
    std::fill(std::begin(flags), std::end(flags), uint8_t{1});
    primes = 0;
    for (unsigned i = 2; i < 60000; ++i) {
      if (flags[i] == 0) continue;
      ++primes;
      for (unsigned j = i + i; j < 60000; j += i) flags[j] = 0;
    }
    benchmark::ClobberMemory();
  }
  return primes;
}

void BM_SieveOnTheHost(benchmark::State& state) {
  for (auto _ : state) {
    const int primes = HostSieve();
    if ((primes & 0xFF) != kSieveExitCode) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_SieveOnTheHost)->Unit(benchmark::kMillisecond);

int HostChecksum() {
  static uint8_t buffer[32768];
  for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<uint8_t>(i * 7);
  benchmark::ClobberMemory();
  uint16_t sum = 0;
  for (int round = 0; round < 7000; ++round) {
    for (size_t i = 0; i < sizeof buffer; i += 2) {
      const uint32_t total = sum + (buffer[i] | (buffer[i + 1] << 8));
      sum = static_cast<uint16_t>(total + (total >> 16));  // ADD, then ADC 0
    }
    benchmark::ClobberMemory();
  }
  return sum;
}

void BM_ChecksumOnTheHost(benchmark::State& state) {
  for (auto _ : state) {
    if ((HostChecksum() & 0xFF) != kChecksumExitCode) state.SkipWithError("wrong sum");
  }
}
BENCHMARK(BM_ChecksumOnTheHost)->Unit(benchmark::kMillisecond);

// A program start: the machine built, the .COM loaded, two instructions, the
// end and the machine taken down.
void StartAndEnd(benchmark::State& state, child::CpuEngine engine) {
  ProgramDrive drive;
  child::Settings.cpu = engine;
  for (auto _ : state) {
    if (Start("C:\\EXIT3.COM").exit_word != 3) {
      state.SkipWithError("EXIT3.COM did not end with 3");
      break;
    }
  }
}

void BM_ProgramStartOnUnicorn(benchmark::State& state) {
  StartAndEnd(state, child::CpuEngine::kUnicorn);
}
BENCHMARK(BM_ProgramStartOnUnicorn)->Unit(benchmark::kMicrosecond);

void BM_ProgramStartOnX86emu(benchmark::State& state) {
  StartAndEnd(state, child::CpuEngine::kX86emu);
}
BENCHMARK(BM_ProgramStartOnX86emu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
