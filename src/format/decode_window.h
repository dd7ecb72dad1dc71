// The fixed parts of the sliding-window format that its encoder shares with
// the decoder: the position codes of the distances and the number of low
// bits that follow them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace format {

/// A position code's bits in the order in which they are read (first bit
/// lowest) and how many there are.
struct PositionCode {
  uint8_t bits;
  uint8_t length;
};

namespace position_codes_detail {

// Codes 0..63 written out in reading order.
constexpr std::array<const char*, 64> kBitsInReadingOrder = {
    "000",      "0100",     "0010",     "0011",     "10000",    "01100",    "01010",    "01110",
    "10001",    "01101",    "01011",    "01111",    "101000",   "100100",   "101100",   "101010",
    "100110",   "101110",   "101001",   "100101",   "101101",   "101011",   "100111",   "101111",
    "1100000",  "1110000",  "1101000",  "1100100",  "1110100",  "1101100",  "1100010",  "1110010",
    "1101010",  "1100110",  "1110110",  "1101110",  "1100001",  "1110001",  "1101001",  "1100101",
    "1110101",  "1101101",  "1100011",  "1110011",  "1101011",  "1100111",  "1110111",  "1101111",
    "11110000", "11111000", "11110100", "11111100", "11110010", "11111010", "11110110", "11111110",
    "11110001", "11111001", "11110101", "11111101", "11110011", "11111011", "11110111", "11111111"};

constexpr std::array<PositionCode, 64> MakePositionCodes() {
  std::array<PositionCode, 64> codes{};
  for (size_t code = 0; code < codes.size(); ++code) {
    unsigned bits = 0;
    unsigned length = 0;
    for (; kBitsInReadingOrder[code][length] != '\0'; ++length) {
      bits |= (kBitsInReadingOrder[code][length] == '1' ? 1u : 0u) << length;
    }
    codes[code] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(length)};
  }
  return codes;
}

}  // namespace position_codes_detail

/// Position codes 0..63: the high part of a match distance.
inline constexpr std::array<PositionCode, 64> kPositionCodes =
    position_codes_detail::MakePositionCodes();

/// Low bits that follow a position code at position counter P (60 plus the
/// bytes written so far, at most 65535): floor(log2(P / 32)), 0 below 64
/// and 7 from 4096 on.
constexpr unsigned LowBitCount(unsigned counter) {
  const unsigned units = counter / 32;
  if (units <= 1) return 0;
  return std::min(7u, static_cast<unsigned>(std::bit_width(units)) - 1);
}

}  // namespace format
