/*
 * Holds the shared run state and the step that moves it on by one line.
 */
#include "engine/script.h"

#include "platform/run_end.h"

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
  // With 10 lines, 11 is allowed because it ends the run loop; 12 is fatal.
  if (Script.CurrentLine > Script.LineCount + 1)
    platform::ReportFatalError("advancing past end of script");
}

}  // namespace engine
