// The body of the decoder fuzz targets: a stream is decoded whole, in
// 4096-byte slices with 4096 bytes of room, and again in slices and rooms
// whose sizes are drawn from the input's first two bytes. Both runs must
// agree, stay in bounds and end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/decode.h"

namespace decode_fuzz {

/// One packing method's decoder as the extraction calls it.
struct Method {
  void (*init)(uint8_t* work);
  bool (*decode)(const uint8_t* in, size_t& in_count, uint8_t* out, size_t& out_room, uint8_t* work,
                 bool last_slice);
  size_t work_size;
};

// Output past this is cut off, so that a stream that writes without end
// still finishes.
constexpr size_t kMaxOutput = 4 << 20;

struct Slicer {
  uint32_t state;
  size_t Next(size_t limit) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 16) % limit;
  }
};

/// Seed 0 gives whole slices and rooms; any other seed, sizes drawn from it.
inline std::vector<uint8_t> DecodeAll(const Method& method, const uint8_t* data, size_t size,
                                      uint32_t seed) {
  std::vector<uint8_t> work(method.work_size);
  method.init(work.data());
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(format::kSliceSize);
  Slicer slicer{seed};
  size_t pos = 0;
  size_t slice_end = 0;
  while (out.size() < kMaxOutput) {
    if (pos == slice_end) {
      slice_end = pos + (seed == 0 ? format::kSliceSize : slicer.Next(64));
      if (slice_end > size) slice_end = size;
    }
    size_t in_count = slice_end - pos;
    const size_t offered = in_count;
    size_t room = seed == 0 ? format::kSliceSize : slicer.Next(700);
    const size_t offered_room = room;
    const bool last = slice_end == size;
    const bool ended = method.decode(data + pos, in_count, buffer.data(), room, work.data(), last);
    if (in_count > offered || room > offered_room) __builtin_trap();
    pos += in_count;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(room));
    if (ended) break;
  }
  return out;
}

/// The fuzz target's body: the first two bytes seed the slicing, the rest
/// is the stream.
inline int CheckSlicings(const Method& method, const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = 1u + data[0] + (uint32_t{data[1]} << 8);
  const std::vector<uint8_t> whole = DecodeAll(method, data + 2, size - 2, 0);
  const std::vector<uint8_t> sliced = DecodeAll(method, data + 2, size - 2, seed);
  const size_t common = std::min(whole.size(), sliced.size());
  if (!std::equal(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(common), sliced.begin())) {
    __builtin_trap();
  }
  if (whole.size() < kMaxOutput && sliced.size() < kMaxOutput && whole.size() != sliced.size()) {
    __builtin_trap();
  }
  return 0;
}

}  // namespace decode_fuzz
