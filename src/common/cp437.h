// Code page 437 and Unicode: the glyph of every byte as the PC's character
// generator draws it (control-range bytes 01h-1Fh are the smiley, heart, note
// ... glyphs, 00h a blank), and the way back for typed or scripted text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

/// The Unicode code point drawn for a CP437 byte.
char32_t Cp437ToUnicode(uint8_t ch);
/// The UTF-8 bytes of that code point.
std::string_view Cp437Utf8(uint8_t ch);
/// The CP437 byte that shows code point c, or -1 when none does. ASCII maps
/// to itself, also in the control range.
int UnicodeToCp437(char32_t c);

/// Decodes one UTF-8 sequence at text[pos], advancing pos; a malformed byte
/// is returned as itself (so Latin-1 or raw CP437 text still reads).
char32_t NextUtf8(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t c);

/// A CP437 text as UTF-8 (each byte its glyph).
std::string Cp437ToUtf8(std::string_view text);

}  // namespace common
