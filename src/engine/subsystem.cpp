#include "engine/subsystem.h"

#include "engine/dispatch.h"
#include "engine/execute.h"
#include "engine/pending_queries.h"
#include "engine/prescan.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"

namespace engine {

LibraryQueries Library;

void ResetSubsystem() {
  ResetScriptState();
  ResetPrescan();
  ResetExecution();
  ResetVariables();
  ResetProbeResults();
  ResetDispatch();
}

}  // namespace engine
