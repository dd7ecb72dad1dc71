#include "sysfiles/subsystem.h"

#include <array>

#include "sysfiles/completion.h"
#include "sysfiles/quit.h"
#include "sysfiles/textfile.h"

namespace sysfiles {
namespace {

constexpr std::array kInstructions = {
    common::InstructionEntry{"SETCOMPLETIONSTATUSTO", &HandleSETCOMPLETIONSTATUSTO},
    common::InstructionEntry{"SETSUPPORTINFORMATION", &HandleSETSUPPORTINFORMATION},
    common::InstructionEntry{"SOLONG", &HandleSOLONG},
};

}  // namespace

std::span<const common::InstructionEntry> Instructions() {
  return kInstructions;
}

void ResetSubsystem() {
  ResetCompletion();
  ResetQuit();
  ResetTextFiles();
}

void ConnectSubsystem() {
  ConnectTextFileQueries();
}

}  // namespace sysfiles
