// The installer's program entry: the start-up order, the DOS command line and
// the run loop.
#pragma once

#include <string>
#include <vector>

namespace engine {

/// Reads the DOS parameters (ON DRIVE x, -V, -%, -M, a script name).
void ReadCommandLine(const std::vector<std::string>& parameters);

/// Runs the lines 1 to LineCount in turn.
void RunScript();

/// The start-up order through to the end of the script; ends by the quit
/// sequence (which throws platform::RunEnd).
[[noreturn]] void StartInstaller(const std::vector<std::string>& parameters);

/// Host main: sets up the virtual machine from the host options, runs the
/// installer and returns the process status.
int VantidorMain(int argc, const char* const* argv);

}  // namespace engine
