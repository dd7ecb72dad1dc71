// The body of the decoder fuzz targets: a stream is decoded whole through
// the slice decoder, in 4096-byte slices with 4096 bytes of room, and again
// in slices and rooms whose sizes are drawn from the input's first two
// bytes. Both runs must agree on the bytes, on the stored bytes consumed and
// on how the stream ended, stay in bounds and end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/decode.h"
#include "format/slice_decoder.h"

namespace decode_fuzz {

// The record's unpacked size: output past it ends the stream, so that a
// stream that writes without end still finishes.
constexpr size_t kMaxOutput = 4 << 20;

struct Slicer {
  uint32_t state;
  size_t Next(size_t limit) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 16) % limit;
  }
};

struct Decoded {
  std::vector<uint8_t> out;
  uint64_t consumed = 0;
  format::StreamEnd end = format::StreamEnd::kNotYet;
};

/// Seed 0 gives whole slices and rooms; any other seed, sizes drawn from it.
inline Decoded DecodeAll(format::PackingType type, const uint8_t* data, size_t size,
                         uint32_t seed) {
  std::vector<uint8_t> work(format::kExtractionWorkAreaSize);
  format::SliceDecoder decoder;
  format::StartSliceDecoder(decoder, type, work.data(), size, kMaxOutput);
  Decoded d;
  std::vector<uint8_t> buffer(format::kSliceSize);
  Slicer slicer{seed};
  size_t pos = 0;
  size_t slice_end = 0;
  for (bool ended = decoder.end != format::StreamEnd::kNotYet; !ended;) {
    if (pos == slice_end) {
      slice_end = pos + (seed == 0 ? format::kSliceSize : slicer.Next(64));
      if (slice_end > size) slice_end = size;
    }
    const size_t offered = slice_end - pos;
    const size_t room = seed == 0 ? format::kSliceSize : slicer.Next(700);
    const format::SliceStep step =
        format::DecodeSlice(decoder, data + pos, offered, buffer.data(), room);
    if (step.consumed > offered || step.produced > room) __builtin_trap();
    pos += step.consumed;
    d.out.insert(d.out.end(), buffer.begin(),
                 buffer.begin() + static_cast<ptrdiff_t>(step.produced));
    ended = step.ended;
  }
  d.consumed = decoder.consumed;
  d.end = decoder.end;
  return d;
}

/// The fuzz target's body: the first two bytes seed the slicing, the rest
/// is the stream.
inline int CheckSlicings(format::PackingType type, const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = 1u + data[0] + (uint32_t{data[1]} << 8);
  const Decoded whole = DecodeAll(type, data + 2, size - 2, 0);
  const Decoded sliced = DecodeAll(type, data + 2, size - 2, seed);
  if (whole.out != sliced.out || whole.consumed != sliced.consumed || whole.end != sliced.end)
    __builtin_trap();
  return 0;
}

}  // namespace decode_fuzz
