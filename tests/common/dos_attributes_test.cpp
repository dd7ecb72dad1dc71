/*
 * Checks the text form of DOS attributes, "0x" and hexadecimal digits, in both directions between
 * text and byte.
 */
#include "common/dos_attributes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DosAttribTextTest, ReadsTheHexadecimalText) {
  // The length 7 is needed for the value with NULs, since a plain literal would end at the first
  // one.
  const std::pair<std::string, uint8_t> read[] = {
      {"0x20", 0x20},
      {"0X2f", 0x2F},
      {"0x6", 0x06},
      {"0x0", 0x00},
      {"0x00000021", 0x21},
      {std::string("0x21\0\3\0", 7), 0x21},  // Samba's value goes on after a NUL
      {"0x1FF", 0xFF},                       // the low byte
      {"0xFFFF", 0xFF},
  };
  for (const auto& [text, bits] : read) {
    EXPECT_EQ(common::ParseDosAttribText(text), bits) << "[" << text << "]";
  }
}

TEST(DosAttribTextTest, AnythingElseReadsAsNothingStored) {
  // 0xFFFF is still read, so 0x10000 is the first value refused. The last entry starts with a NUL
  // byte instead of the digit 0.
  const std::string refused[] = {
      "0x10000",  // larger than any attribute word
      "0x",      "0x22junk", "0x 22", "0x+22", "0x-1", "0x0x22", "22", "", std::string("\0x22", 4),
  };
  for (const auto& text : refused) {
    EXPECT_EQ(common::ParseDosAttribText(text), std::nullopt) << "[" << text << "]";
  }
}

TEST(DosAttribTextTest, WritesWhatItReadsForEveryByte) {
  EXPECT_EQ(common::DosAttribText(0x06), "0x6");
  EXPECT_EQ(common::DosAttribText(0x22), "0x22");
  EXPECT_EQ(common::DosAttribText(0x00), "0x0");
  // Covers all 256 values, so leaving out leading zeros loses nothing.
  for (int bits = 0; bits < 256; ++bits) {
    const auto attributes = static_cast<uint8_t>(bits);
    EXPECT_EQ(common::ParseDosAttribText(common::DosAttribText(attributes)), attributes) << bits;
  }
}

}  // namespace
