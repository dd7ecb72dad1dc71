// Stand-ins for the parts of the child's DOS that are still being built, so
// that each part links and can be tried on its own. Each part's author takes
// its functions out of this file when the part lands.
#include "platform/child/services.h"

namespace platform::child {

ChildSettings Settings;
void ChildSettings::Reset() {
  *this = ChildSettings{};
}

// The CPU and process core.
ProgramEnd StartProgram(const ProgramStart&) {
  return ProgramEnd{2, 0};
}
void EndCurrentProcess(uint8_t, uint8_t) {}
int16_t ExecProgram(std::string_view, std::string_view, const Environment&, uint16_t& exit_word) {
  exit_word = 0;
  return 2;
}
bool PastTimeLimit() {
  return false;
}

// The DOS file and console services.
bool AnswerDosCall(Regs&, ChildMemory&, ChildProcess&) {
  return false;
}
void OpenStandardHandles(ChildProcess& p) {
  p.handles.fill(kHandleClosed);
  p.handles[0] = p.handles[1] = p.handles[2] = kHandleCon;
  p.handles[3] = kHandleAux;
  p.handles[4] = kHandlePrn;
}
void InheritHandles(const ChildProcess& parent, ChildProcess& child) {
  child.handles = parent.handles;
}
void CloseProcessHandles(ChildProcess& p) {
  p.handles.fill(kHandleClosed);
}

// The command processor.
bool IsCommandProcessorFile(std::string_view) {
  return false;
}
uint8_t RunCommandProcessor(std::string_view, const Environment&) {
  return 1;
}
int16_t RunShell(std::string_view) {
  return 2;
}

}  // namespace platform::child
