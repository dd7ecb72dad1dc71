// The DOS command line of the installer and the run loop over the script.
#pragma once

#include <string>
#include <vector>

namespace engine {

/// Reads the DOS parameters (ON DRIVE x, -V, -%, -M, a script name).
void ReadCommandLine(const std::vector<std::string>& parameters);

/// Runs the lines 1 to LineCount in turn.
void RunScript();

}  // namespace engine
