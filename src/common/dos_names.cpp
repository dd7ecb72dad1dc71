#include "common/dos_names.h"

#include <algorithm>
#include <string>

#include "common/text.h"

namespace common {

bool IsDeviceName(std::string_view name) {
  static constexpr std::string_view kDevices[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // Every DOS call asks this of its names: compared in place, without a copy.
  return std::any_of(std::begin(kDevices), std::end(kDevices), [base](std::string_view device) {
    return device.size() == base.size() &&
           std::equal(base.begin(), base.end(), device.begin(),
                      [](char a, char b) { return AsciiUpper(a) == b; });
  });
}

}  // namespace common
