// Bit output of the encoders: values are written least significant bit
// first, and bytes fill from their lowest bit, as both decoders read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace format {

class BitWriter {
 public:
  /// Appends the low `count` bits of `value` (count at most 32).
  void Put(uint32_t value, unsigned count) {
    buffer_ |= uint64_t{value} << count_;
    count_ += count;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  /// The bytes written, the last one padded with 0 bits; leaves the writer empty.
  std::vector<uint8_t> Finish() {
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(buffer_));
    count_ = 0;
    buffer_ = 0;
    return std::move(bytes_);
  }
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

}  // namespace format
