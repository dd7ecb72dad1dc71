// How a host directory keeps the DOS attributes its files cannot hold in
// their permissions: hidden, system and archive (and a directory's read-only
// bit) as the text of one extended attribute, read by the installer and
// written and read by the build tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

/// The extended attribute's name.
inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";

/// The attribute text "0x" and hexadecimal digits (of either case), as Samba
/// also begins its value. A NUL ends the text: Samba stores more after it.
/// Empty for anything else, or for a value above FFFFh; the low byte is the
/// attributes.
std::optional<uint8_t> ParseDosAttribText(std::string_view text);
/// "0x" and upper-case hexadecimal digits without leading zeros: "0x6", "0x22".
std::string DosAttribText(uint8_t attributes);

}  // namespace common
