// The end of an installation: the completion status the script declares, the
// support lines shown on an internal error, and the important notice that
// lists the changed system files and offers a restart.
#pragma once

#include "common/instruction.h"

#include <string>
#include <vector>

namespace sysfiles {

enum class Completion : int { kDontCare = 1, kUnfinished = 2, kFinished = 3 };

constexpr int kMaxSupportLines = 10;

struct CompletionState {
  Completion CompletionStatus = Completion::kDontCare;
  std::vector<std::string> SupportLines;  // variables already substituted
};

extern CompletionState Completed;

void ResetCompletion();

/// SETCOMPLETIONSTATUSTO DONTCARE|UNFINISHED|FINISHED.
void HandleSETCOMPLETIONSTATUSTO(const common::Instruction& instruction);
/// SETSUPPORTINFORMATION ... ENDSETSUPPORTINFORMATION.
void HandleSETSUPPORTINFORMATION(const common::Instruction& instruction);
/// SOLONG: the important notice, then the quit sequence.
[[noreturn]] void HandleSOLONG(const common::Instruction& instruction);

/// The IMPORTANT NOTICE and its restart dialogue.
void ShowImportantNotice();

}  // namespace sysfiles
