// Running a DOS program inside the virtual machine: the one door the
// installer's subsystems use. The child's instructions run on the CPU
// emulator; its DOS and BIOS calls are answered by this folder through the
// machine's drives, screen, keyboard, clock, profile and faults, so the
// sandbox of the drives holds for the child as for the installer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace platform::child {

/// The start results a program start gives besides DOS's own error codes
/// (2 file not found, 8 not enough memory, 11 bad format, ...).
enum StartResult : int16_t {
  kStarted = 0,
  kBadRectangle = 99,        // the output rectangle is not a rectangle on the screen
  kStoppedByTimeLimit = -8,  // a headless child ran past --program-time-limit
  kNoMachineMemory = -4,     // the machine for the child could not be arranged
};

/// The CPU emulator library that runs the child's instructions.
enum class CpuEngine : uint8_t { kUnicorn, kX86emu };

/// The environment a child is given, NAME=VALUE in block order.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProgramStart {
  /// The program with its full DOS path ("C:\UTIL\SETUP.EXE"), or empty when
  /// only the command processor runs `parameters`.
  std::string program;
  /// The command tail as the installer built it (it begins with a blank).
  std::string parameters;
  /// Run "program parameters" through the command processor that COMSPEC
  /// names (its /C form) instead of loading the program directly.
  bool through_processor = false;
  /// Where the child's teletype output goes: 1-based screen coordinates,
  /// inclusive, written in attribute 07 and scrolling inside.
  TextWindow output;
};

struct ProgramEnd {
  /// 0 when the program was started and ran; otherwise why it was not (a
  /// DOS error code, a negative code, or one of StartResult).
  int16_t start_result = 0;
  /// The word DOS function 4Dh returns for the ended child: low byte the exit
  /// code, high byte how it ended (0 normal, 1 Ctrl-C, 2 critical error,
  /// 3 stayed resident).
  uint16_t exit_word = 0;
};

/// Starts a program as the installer's child and waits for it to end. The
/// screen outside what the child writes is left as it was; the caller draws
/// and restores the frame around the rectangle.
ProgramEnd StartProgram(const ProgramStart& start);

/// The shell operation: runs the command processor interactively (typed
/// lines in the terminal, the key script's lines headless) until EXIT, in a
/// copy of the environment whose PROMPT is `prompt`. 0, a DOS error code, or
/// a negative code (-4 not enough memory, -5..-7 the environment copy could
/// not be made or changed).
int16_t RunShell(std::string_view prompt);

/// The host-time limit of a headless child (seconds): --program-time-limit.
struct ChildSettings {
  double time_limit_seconds = 60.0;
  /// --program-trace FILE: each service a child asked for and we do not
  /// provide is named once there.
  std::string trace_path;
  /// The engine (unicorn unless a benchmark or a test chooses).
  CpuEngine cpu = CpuEngine::kUnicorn;
  void Reset();
};
extern ChildSettings Settings;

/// Puts the child's machine back as at program start (between runs; a
/// running child is left alone).
void ResetChildCore();

}  // namespace platform::child
