// The instruction dispatcher: word 1 of a split line against the keywords,
// in the engine's order; the first exact match runs the handler that its
// subsystem registered.
//
// Adding an instruction: its handler in the subsystem that owns it, one entry
// in that subsystem's instruction list (for example ui/instructions.cpp), and
// its keyword in kKeywordOrder (dispatch.cpp) where the dispatcher must test it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/instruction.h"

namespace engine {

struct KeywordEntry {
  std::string_view Keyword;
  common::InstructionHandler Handler;  // nullptr: not built yet, falls through as unrecognised
};

/// Forgets every registered handler but the engine's own.
void ResetDispatch();

/// Registers the handlers of a subsystem's instructions; false when one of
/// their keywords is not in the dispatcher's order.
bool AddInstructions(std::span<const common::InstructionEntry> entries);

/// The keywords in dispatch order with their handlers.
std::vector<KeywordEntry> KeywordTable();

/// The split line of Execution as the handlers receive it.
common::Instruction CurrentInstruction();

/// Dispatches the split line: blank lines, assignments, the end and the
/// skipping of a bypassed modification block, then the keyword table.
/// Leaves Execution.Handled false when nothing recognised the line.
void DispatchInstruction();

}  // namespace engine
