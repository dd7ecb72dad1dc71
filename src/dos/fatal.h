// The fatal script error: the one report of a condition the script cannot
// continue from. It shows the error box and ends the run; it never returns.
#pragma once

#include <string_view>

namespace dos {

[[noreturn]] void ReportFatalError(std::string_view message);

}  // namespace dos
