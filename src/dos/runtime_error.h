// The screen shown when the installer stops on an internal run-time error.
#pragma once

namespace dos {

/// Shows the run-time error screen with the error number and ends the run
/// through the quit sequence.
[[noreturn]] void ShowRunTimeErrorScreen(int error_number);

}  // namespace dos
