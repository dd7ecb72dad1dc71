#include "format/crc16.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace format {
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

/// Eight bytes at a time through the tables.
uint16_t Crc16ByTables(uint16_t crc, const uint8_t* data, size_t count) {
  const auto& t = kCrcTables;
  while (count >= 8) {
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

#if defined(__x86_64__)
// Long runs fold 64 bytes at a time with carry-less multiplies, the way
// CRC-32 is folded: four 128-bit lanes, each multiplied forward by x^512 and
// added to the bytes 64 further on. A lane holds the message bits in
// transmission order (bit i of the little-endian load is the i-th bit sent),
// so it is congruent mod P to the bytes it replaces, and the last lane's 16
// bytes, run through the tables from 0, give the CRC itself.

// x^n mod P for P = x^16 + x^15 + x^2 + 1, as a 16-bit normal polynomial.
constexpr uint32_t PowerModP(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if ((r & 0x10000u) != 0) r ^= 0x18005u;
  }
  return r;
}

// The multiplier that moves a 64-bit half forward by x^k: x^(k-1) mod P in
// reflected order (the coefficient of x^d at bit 63-d). The product of two
// reflected 64-bit values comes out one degree short, which the -1 repays.
constexpr uint64_t FoldConstant(unsigned k) {
  const uint32_t r = PowerModP(k - 1);
  uint64_t c = 0;
  for (unsigned d = 0; d < 16; ++d)
    if (((r >> d) & 1u) != 0) c |= uint64_t{1} << (63 - d);
  return c;
}

constexpr size_t kFoldMinimum = 128;
// Worked out at compile time: the loop behind each is hundreds of steps.
constexpr uint64_t kBy512High = FoldConstant(512);
constexpr uint64_t kBy512Low = FoldConstant(512 + 64);
constexpr uint64_t kBy128High = FoldConstant(128);
constexpr uint64_t kBy128Low = FoldConstant(128 + 64);

// The low half of a lane holds its highest-degree bits: it moves by x^(k+64),
// the high half by x^k.
[[gnu::target("pclmul")]] inline __m128i FoldForward(__m128i lane, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                       _mm_clmulepi64_si128(lane, constants, 0x11));
}

[[gnu::target("pclmul")]] uint16_t Crc16ByFolding(uint16_t crc, const uint8_t* data, size_t count) {
  const __m128i by512 =
      _mm_set_epi64x(static_cast<int64_t>(kBy512High), static_cast<int64_t>(kBy512Low));
  const __m128i by128 =
      _mm_set_epi64x(static_cast<int64_t>(kBy128High), static_cast<int64_t>(kBy128Low));
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // The CRC so far stands for the first 16 bits sent.
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(crc));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  count -= 64;
  while (count >= 64) {
    x0 = _mm_xor_si128(FoldForward(x0, by512), load(data));
    x1 = _mm_xor_si128(FoldForward(x1, by512), load(data + 16));
    x2 = _mm_xor_si128(FoldForward(x2, by512), load(data + 32));
    x3 = _mm_xor_si128(FoldForward(x3, by512), load(data + 48));
    data += 64;
    count -= 64;
  }
  x1 = _mm_xor_si128(x1, FoldForward(x0, by128));
  x2 = _mm_xor_si128(x2, FoldForward(x1, by128));
  x3 = _mm_xor_si128(x3, FoldForward(x2, by128));
  while (count >= 16) {
    x3 = _mm_xor_si128(FoldForward(x3, by128), load(data));
    data += 16;
    count -= 16;
  }
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x3);
  return Crc16ByTables(Crc16ByTables(0, lane, sizeof lane), data, count);
}

bool HasCarryLessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}
#endif

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t count) {
#if defined(__x86_64__)
  if (count >= kFoldMinimum && HasCarryLessMultiply()) return Crc16ByFolding(crc, data, count);
#endif
  return Crc16ByTables(crc, data, count);
}

}  // namespace format
