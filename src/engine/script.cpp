#include "engine/script.h"

#include "dos/fatal.h"

namespace engine {

ScriptRun Script;
ProcessSettings Process;
LoadState Loading;

void ResetScriptState() {
  Script = ScriptRun{};
  Process = ProcessSettings{};
  Loading = LoadState{};
}

void AdvanceLine() {
  ++Script.CurrentLine;
  if (Script.CurrentLine > Script.LineCount + 1) dos::ReportFatalError("advancing past end of script");
}

}  // namespace engine
