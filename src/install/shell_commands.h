// The command processor's instructions: EXITTODOS, a DOS prompt over the
// whole screen until the user types EXIT, and DOSCOMMAND, a command run
// through the command processor in an output window.
#pragma once

#include <string_view>

#include "common/instruction.h"

namespace install {

/// The prompt the shell shows: the text, and the path and ">" below it.
constexpr std::string_view kShellPrompt = "Type EXIT to return to the installer...$_$P$G";

void HandleEXITTODOS(const common::Instruction& instruction);

/// DOSCOMMAND command words [QUIETLY] [NOPROMPT] [box options]: the command
/// through the command processor in an output window, as RUN shows a
/// program.
void HandleDOSCOMMAND(const common::Instruction& instruction);

}  // namespace install
