/*
 * Holds the engine's shared query hooks and system file record, and restores state by calling each
 * part's reset in turn; nothing here itself clears the Library or TextFile hooks.
 */
#include "engine/subsystem.h"

#include "engine/dispatch.h"
#include "engine/execute.h"
#include "engine/pending_queries.h"
#include "engine/prescan.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/textfile_query.h"
#include "engine/variables.h"

namespace engine {

LibraryQueries Library;
TextFileQueries TextFile;
SystemFileFacts SystemFiles;

void ResetSystemFiles() {
  SystemFiles = SystemFileFacts{};
}

void ResetSubsystem() {
  ResetScriptState();
  ResetPrescan();
  ResetExecution();
  ResetVariables();
  ResetProbeResults();
  ResetSystemFiles();
  ResetDispatch();
}

}  // namespace engine
