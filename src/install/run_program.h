// Running a DOS program from the script: RUN, and RunProgram, which the
// command processor's instructions (DOSCOMMAND, EXITTODOS) share. The
// program runs inside the virtual machine (platform/child); its output goes
// to a window of the installer's screen, and the start result and exit code
// stay for the script's DOSERRORCODE and DOSEXITCODE.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/instruction.h"
#include "engine/execute.h"
#include "platform/child/child.h"

namespace install {

/// The output window when RUN or DOSCOMMAND gives no usable first corner.
constexpr uint8_t kDefaultRunX1 = 5, kDefaultRunY1 = 15, kDefaultRunX2 = 75, kDefaultRunY2 = 21;

/// What RUN and DOSCOMMAND read off their line alike: the words as the box
/// options leave them, the output window (the default one for a missing or
/// centred first corner), the attribute (07 for none) and the QUIETLY and
/// NOPROMPT switches among words 3..20, blanked once read.
struct ProgramLine {
  std::array<std::string, engine::kMaxWords + 1> words{};
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t attribute = 0;
  bool quietly = false;
  bool prompt = true;
};
ProgramLine ReadProgramLine(const common::Instruction& instruction);

/// The start result when the output rectangle is not a rectangle on the screen.
constexpr int16_t kBadRectangleResult = platform::child::kBadRectangle;

/// What the last program run left: both 0 until RUN or DOSCOMMAND runs one.
struct ProgramResults {
  /// 0 when the program started and ran, else why not (a DOS error code,
  /// a negative code, or kBadRectangleResult). DOSERRORCODE reads it.
  int16_t LastStartResult = 0;
  /// DOS function 4Dh's word: low byte the exit code, high byte how the
  /// program ended. DOSEXITCODE reads it sign-extended.
  uint16_t LastExitCode = 0;
  void Reset();
};
extern ProgramResults Programs;

/// How RunProgram starts its child: the child's DOS, or a test's stand-in
/// that sees what would be started.
struct ProgramStartHook {
  platform::child::ProgramEnd (*start)(const platform::child::ProgramStart&) =
      &platform::child::StartProgram;
};
extern ProgramStartHook ProgramStarter;

/// Both results 0 and the child's DOS as the starter.
void ResetPrograms();

/// RUN fullpath [parameters] [QUIETLY] [NOPROMPT] [USESECOND] [box options].
void HandleRUN(const common::Instruction& instruction);

/// Runs "program parameters" (through the command processor when
/// throughProcessor) with its output in the window (x1, y1)-(x2, y2), framed
/// with the title and cleared unless quietly; any corner 0 means the current
/// window, unframed. The child's command tail is " " + parameters, so the
/// command line is program + " " + parameters. Unless prompt is false, "Press
/// a key to return to the installer." waits for a key. The screen, window,
/// attribute and cursor come back afterwards. Sets Programs; returns the
/// start result as a word.
uint16_t RunProgram(std::string_view program, std::string_view parameters, bool throughProcessor,
                    uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, std::string_view title,
                    uint8_t attribute, bool quietly, bool prompt);

/// Lets the engine's DOSERRORCODE and DOSEXITCODE read Programs.
void RegisterProgramQueries();

}  // namespace install
