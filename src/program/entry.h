// The installer program: the start-up order, the run of the script and the
// end of the run.
#pragma once

#include <string>
#include <vector>

namespace program {

/// The start-up order through to the end of the script; ends by the quit
/// sequence (which throws platform::RunEnd).
[[noreturn]] void StartInstaller(const std::vector<std::string>& parameters);

/// Host main: sets up the virtual machine from the host options, runs the
/// installer and returns the process status.
int VantidorMain(int argc, const char* const* argv);

}  // namespace program
