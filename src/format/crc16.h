// CRC-16/ARC, the check value of every library file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace format {

/// Continues a CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no
/// final inversion) over `count` bytes; start a new file with crc = 0.
uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t count);

}  // namespace format
