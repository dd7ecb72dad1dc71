// The screen shown when the installer stops on an internal run-time error.
#pragma once

namespace sysfiles {

/// Shows the run-time error screen with the error number and waits for a
/// key; the quit sequence follows.
void ShowRunTimeErrorScreen(int error_number);

}  // namespace sysfiles
