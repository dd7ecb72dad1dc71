/*
 * Checks which file names DOS would take for a device instead of a file.
 */
#include "common/dos_names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The part before the first dot decides: PRN.A.B is a device, .NUL is not. Blanks after the name
// are ignored, blanks before it are not, and a longer name such as NULL does not match.
TEST(DeviceNameTest, DevicesUnderAnyExtensionAndCase) {
  const std::pair<std::string_view, bool> cases[] = {
      {"CON", true},         {"NUL", true},     {"AUX", true},       {"PRN", true},
      {"COM1", true},        {"COM4", true},    {"LPT1", true},      {"LPT3", true},
      {"CLOCK$", true},      {"NUL.TXT", true}, {"nul.txt", true},   {"Con", true},
      {"AUX.", true},        {"PRN.A.B", true}, {"NUL  .TXT", true},  // blanks of the fixed form
      {"COM5", false},       {"LPT4", false},   {"NULL", false},     {"XCON", false},
      {"CONFIG.SYS", false}, {".NUL", false},   {"", false},         {" NUL", false},
      {"\x85UX", false},  // upper-cased first, as DOS does, it is AUX
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(common::IsDeviceName(name), device) << name;
}

}  // namespace
