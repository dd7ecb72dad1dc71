// The instruction dispatcher: word 1 of a split line against the keyword
// table, in the table's order; the first exact match runs its handler.
//
// Registering an instruction is one entry in the table in dispatch.cpp:
// {"QUEFILES", &install::QueFilesInstruction}. A null handler means "not built
// yet": the line then stays unrecognised, exactly as an unknown instruction.
#pragma once

#include <span>
#include <string_view>

namespace engine {

/// A handler works on Execution.Words / ExecLine. The dispatcher sets Handled
/// before calling it; a handler that declines the line clears it again.
using InstructionHandler = void (*)();

struct KeywordEntry {
  std::string_view Keyword;
  InstructionHandler Handler;  // nullptr: not built yet, falls through as unrecognised
};

/// The keyword table in dispatch order.
std::span<const KeywordEntry> KeywordTable();

/// Dispatches the split line: blank lines, assignments, the end and the
/// skipping of a bypassed modification block, then the keyword table.
/// Leaves Execution.Handled false when nothing recognised the line.
void DispatchInstruction();

}  // namespace engine
