/*
 * Converts an attribute byte to and from its hexadecimal text; the reader accepts more spellings
 * than the writer produces.
 */
#include "common/dos_attributes.h"

#include <charconv>

namespace common {

std::optional<uint8_t> ParseDosAttribText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  const std::string_view digits = text.substr(2);
  const char* const end = digits.data() + digits.size();
  unsigned value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
  // Parsing stops at the first character that is no hexadecimal digit, so the test against end
  // refuses "0x2G" instead of reading it as 2.
  if (error != std::errc{} || stop != end || value > 0xFFFF) return std::nullopt;
  return static_cast<uint8_t>(value & 0xFF);
}

std::string DosAttribText(uint8_t attributes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  if (attributes >= 0x10) text += kDigits[attributes >> 4];
  text += kDigits[attributes & 0x0F];
  return text;
}

}  // namespace common
