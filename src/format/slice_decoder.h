// One library file's stored bytes turned into its contents, a step at a
// time: the extraction, the decoding ahead and the vendor tool all decode
// through it, so that they cut a stream into the same pieces and judge it by
// the same rule. It knows the record's two sizes and nothing of files, media
// or screens: its caller reads the stored bytes and writes what it produces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/decode.h"

namespace format {

/// How a file's stream ended, measured against its record.
enum class StreamEnd : uint8_t {
  kNotYet,      // still decoding
  kWhole,       // every stored byte consumed and exactly the unpacked size produced
  kTooLong,     // the output passed the unpacked size: it was cut there
  kStoredLeft,  // the stream ended with stored bytes not consumed
  kTooShort,    // the stream ended before the unpacked size was reached
};

/// The decoding of one file. The work area is the caller's
/// (kExtractionWorkAreaSize bytes, unused for a stored file).
struct SliceDecoder {
  PackingType type = PackingType::Stored;
  uint8_t* work = nullptr;
  uint64_t stored_size = 0;
  uint64_t unpacked_size = 0;
  uint64_t consumed = 0;  // stored bytes consumed so far
  uint64_t produced = 0;  // bytes produced so far
  StreamEnd end = StreamEnd::kNotYet;
};

/// What one step did.
struct SliceStep {
  size_t consumed = 0;
  size_t produced = 0;
  bool ended = false;
};

/// Sets `decoder` up for a file of `type` with its record's sizes; false for
/// a packing type without a decoder (a step then ends the stream at once,
/// taking and giving nothing). A file without stored bytes has ended at once.
bool StartSliceDecoder(SliceDecoder& decoder, PackingType type, uint8_t* work, uint64_t stored_size,
                       uint64_t unpacked_size);

/// Decodes from the next `in_count` stored bytes (never past the stored size)
/// into at most `room` bytes at `out`. The step whose input reaches the
/// stored size is on the last slice: running out of input there ends the
/// stream, and so does a step there that neither consumes nor produces.
/// Output past the unpacked size is never given: the step that passes it
/// ends the stream. A stored file's output is its input: the `produced`
/// bytes are those at `in`, and nothing is written to `out`. Once ended, a
/// step does nothing.
SliceStep DecodeSlice(SliceDecoder& decoder, const uint8_t* in, size_t in_count, uint8_t* out,
                      size_t room);

}  // namespace format
