/*
 * Checks the code page 437 conversions in both directions, byte to glyph and Unicode to byte, and
 * the UTF-8 decoder that steps through a text.
 */
#include "common/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437, GlyphsOfTheCharacterGenerator) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x03, "♥"},      {0x07, "•"}, {0x0D, "♪"}, {0x1B, "←"},
      {0x1F, "▼"}, {0x41, "A"}, {0x7F, "⌂"},      {0x82, "é"}, {0xB0, "░"}, {0xB3, "│"},
      {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"},      {0xD9, "┘"}, {0xDB, "█"}, {0xE1, "ß"},
      {0xFB, "√"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::Cp437Utf8(c.byte), c.utf8) << "byte " << int{c.byte};
    EXPECT_EQ(common::Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
}

// Starts at 1 because byte 0 is shown as a plain blank, which reads back as 0x20. The loop also
// proves that no two of the other bytes share a glyph.
TEST(Cp437, EveryGlyphReadsBackAsItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(common::UnicodeToCp437(common::Cp437ToUnicode(static_cast<uint8_t>(byte))), byte)
        << byte;
  }
}

TEST(Cp437, AsciiControlCodesMapToThemselves) {
  // Typed Enter or Tab must stay Enter and Tab, not become the glyph's byte.
  EXPECT_EQ(common::UnicodeToCp437(U'\r'), 0x0D);
  EXPECT_EQ(common::UnicodeToCp437(U'\t'), 0x09);
  // Byte 0x01 is thus reached from its glyph, while Enter and Tab above are reached from their
  // control codes.
  EXPECT_EQ(common::UnicodeToCp437(U'\u263A'), 0x01);
  EXPECT_EQ(common::UnicodeToCp437(U'\u20AC'), -1);  // the euro sign has no place in 437
}

// A broken sequence gives its first byte as the character and moves on by one, so the bytes after
// it are decoded afresh.
TEST(Cp437, Utf8DecodingKeepsStrayBytes) {
  struct Case {
    std::string text;
    char32_t first;
    size_t length;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x95\x94x", U'\u2554', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xE9t", 0xE9, 1},     // Latin-1 byte
      {"\xE2\x95", 0xE2, 1},  // cut short
      {"\xC3(", 0xC3, 1},     // bad continuation
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(common::NextUtf8(c.text, pos), c.first) << c.text;
    EXPECT_EQ(pos, c.length) << c.text;
  }
}

}  // namespace
}  // namespace platform
