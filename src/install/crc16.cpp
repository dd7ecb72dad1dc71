/*
 * Computes a 16-bit CRC, low bit first, folding in eight bytes at a time through tables built at
 * compile time and finishing the remainder byte by byte. The caller passes in the CRC so far, so
 * data may be fed in pieces of any length with the same result.
 */
#include "install/crc16.h"

#include <array>
#include <cstring>

namespace install {
namespace {

// Table k holds the CRC contribution of a byte followed by k zero bytes, so
// that eight bytes fold into the CRC with eight independent lookups.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    tables[0][byte] = static_cast<uint16_t>(crc);
  }
  for (size_t k = 1; k < 8; ++k) {
    for (size_t byte = 0; byte < 256; ++byte) {
      const uint16_t prev = tables[k - 1][byte];
      // Appends one more zero byte to prev: its low byte is shifted out and folded back in through
      // table 0.
      tables[k][byte] = static_cast<uint16_t>((prev >> 8) ^ tables[0][prev & 0xFFu]);
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t count) {
  const auto& t = kCrcTables;
  while (count >= 8) {
    // The CRC so far overlaps only the first two bytes. The first byte has seven after it and so
    // uses table 7, while the last uses table 0.
    const uint64_t v = LoadLittleEndian64(data) ^ crc;
    crc = static_cast<uint16_t>(t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^
                                t[4][(v >> 24) & 0xFF] ^ t[3][(v >> 32) & 0xFF] ^
                                t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56]);
    data += 8;
    count -= 8;
  }
  while (count-- > 0) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF]);
  return crc;
}

}  // namespace install
