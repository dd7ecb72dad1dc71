// The state of the child's machine while programs run, shared by the process
// core (process.cpp) and the BIOS services (bios.cpp). One session lasts from
// the installer's program start to its end; nested EXECs run inside it on
// the same memory and CPU engine.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child/child.h"
#include "platform/child/cpu.h"
#include "platform/child/cpu_state.h"

namespace platform::child {

// The memory layout of the first megabyte.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kDosDataSegment = 0x0060;  // the InDOS flag and the like
constexpr uint16_t kFirstMcb = 0x0100;
constexpr uint16_t kInstallerPsp = kFirstMcb + 1;  // the installer's own PSP
constexpr uint16_t kColourVideoSegment = 0xB800;
constexpr uint16_t kMonoVideoSegment = 0xB000;
constexpr size_t kMaxExecDepth = 12;

struct RunningProcess {
  ChildProcess process;
  std::string path;  // its DOS path, for messages and the trace
  uint16_t environment = 0;
  bool ended = false;
  uint8_t exit_code = 0;
  uint8_t end_kind = 0;
  uint16_t resident_paragraphs = 0;  // 31h and INT 27h: what stays
};

struct ChildCore {
  ChildMemory memory;
  const CpuCalls* calls = nullptr;
  CpuEngineState* cpu = nullptr;
  /// The processes that run, the innermost last.
  std::vector<std::unique_ptr<RunningProcess>> processes;
  int sessions = 0;  // nesting of StartProgram/ExecProgram sessions
  std::chrono::steady_clock::time_point started;
  bool timed = false;  // headless: the time limit applies
  std::atomic<bool> past_time_limit{false};
  bool stopped_by_time_limit = false;
  uint16_t current_psp = 0;  // 50h/51h/62h
  uint8_t allocation_strategy = 0;
  bool break_checking = false;
  uint16_t video_segment = kColourVideoSegment;
  /// Video memory as the screen last put it there: a cell that differs was
  /// written by the child.
  std::array<uint8_t, 4000> video_shown{};
  int64_t tick_base = 0;         // ticks since midnight when the session began
  uint32_t port_reads = 0;       // status ports change on every read
  std::set<std::string> traced;  // services named in the trace this run
  bool trace_started = false;
  bool in_timer_tick = false;  // INT 08h's chain to INT 1Ch runs
  /// The registers of the service call being answered, as the caller gave
  /// them: what DOS hands the child's INT 23h handler.
  Regs service_call;
  /// The registers the child's INT 23h handler left when it asked for the
  /// interrupted call to be made again.
  std::optional<Regs> restart_call;

  void Reset();
};

extern ChildCore Core;

RunningProcess* CurrentProcess();

// bios.cpp
/// The IVT, the BIOS data area, the stubs and the BIOS tables from the
/// profile; the screen copied into video memory.
void SetUpBios();
/// The screen's cells into video memory (and the cursor into the BIOS data).
void ScreenToVideo();
/// Cells the child wrote into video memory onto the screen.
void VideoToScreen();
/// The tick count at 0040:006C from the clock.
void UpdateTickCount();
void AnswerVideoCall(Regs& r);
void AnswerKeyboardCall(Regs& r);
void AnswerTimeCall(Regs& r);
void AnswerSystemCall(Regs& r);  // INT 15h

// loader.cpp
enum : uint16_t { kDosMcbDestroyed = 7, kDosNoMemory = 8, kDosBadBlock = 9, kDosBadFormat = 11 };
/// The first segment past conventional memory (memory_kb).
uint16_t MemoryTop();
/// The chain of memory blocks: the installer's own, then the free block the
/// profile's free_memory gives its child.
void SetUpArena();
/// A block of `paragraphs` for `owner` (first, best or last fit as 58h set):
/// its segment, or 0 with the DOS error and the largest free block.
uint16_t Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& error, uint16_t& largest);
uint16_t FreeBlock(uint16_t block_segment);  // 0 or a DOS error
/// 0, or a DOS error with the most the block could have in `most`.
uint16_t ResizeBlock(uint16_t block_segment, uint16_t paragraphs, uint16_t& most);
void FreeBlocksOf(uint16_t psp);
/// An interrupt vector as segment << 16 | offset.
uint32_t Vector(uint8_t n);
void SetVector(uint8_t n, uint32_t far_pointer);
void BuildPsp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t environment,
              std::string_view tail);
/// An environment's strings, each ended by a zero byte, and the empty
/// string that ends them: from pairs, or from a block in memory.
std::string EnvironmentStrings(const Environment& environment);
std::string EnvironmentStringsAt(uint16_t segment);
Environment EnvironmentPairs(std::string_view strings);
/// A DOS path with its drive and directory: what a program's environment
/// names it by.
std::string QualifiedPath(std::string_view dos_path);

struct Loaded {
  Regs entry;  // the registers the program starts with
  uint16_t psp = 0;
  uint16_t environment = 0;
};
/// Loads the file, its environment's copy and PSP as a child of `parent`:
/// 0 or a DOS error code (2, 3, 8, 11, ...).
uint16_t LoadProgram(const std::string& path, std::string_view tail, const std::string& strings,
                     uint16_t parent, Loaded& out);

// process.cpp
/// Names a service the machine does not provide in the trace, once a run.
void TraceUnprovided(std::string_view service);
/// A byte as two upper-case hexadecimal digits.
std::string Hex2(unsigned value);

}  // namespace platform::child
