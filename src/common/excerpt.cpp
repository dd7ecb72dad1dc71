/*
 * Quotes text in one pass, with the limit counting input bytes, not the characters written.
 */
#include "common/excerpt.h"

namespace common {

std::string Excerpt(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t shown = 0;
  for (const char c : text) {
    // Tested before adding a byte, so exactly 40 bytes get no dots.
    if (shown == kExcerptLength) return out + "...";
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
    ++shown;
  }
  return out;
}

}  // namespace common
