// Names that DOS gives a meaning of its own, shared by the installer's DOS
// calls and by the build tool's checks of the names it writes.
#pragma once

#include <string_view>

namespace common {

/// True for the name of a character device (CON, NUL, AUX, PRN, COM1-COM4,
/// LPT1-LPT3, CLOCK$). DOS finds a device under any extension and in any
/// directory: "NUL.TXT" is NUL. Blanks after the base (the padding of a
/// directory entry's fixed form) do not count, nor does the case of a-z; a
/// name is upper-cased as DOS makes it (UpperCase) before it is asked about.
bool IsDeviceName(std::string_view name);

}  // namespace common
