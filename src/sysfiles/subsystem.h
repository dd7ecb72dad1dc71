// What the program asks of this subsystem: the script instructions it runs,
// for the dispatcher's table, and the reset of all its state.
#pragma once

#include <span>

#include "common/instruction.h"

namespace sysfiles {

std::span<const common::InstructionEntry> Instructions();

/// Puts the state of every module of the subsystem back as at program start.
void ResetSubsystem();

/// Fills the engine's hooks that this subsystem answers: the examined text
/// file's queries and the system file names the start-up probe sets.
void ConnectSubsystem();

}  // namespace sysfiles
