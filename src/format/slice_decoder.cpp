/*
 * Runs one file's stream in steps through the decoder for its type and measures the totals against
 * the record's two sizes. StartSliceDecoder comes first; DecodeSlice is then called until a step
 * reports ended, each time with input that starts after the bytes already consumed. The running
 * totals and the verdict stay in the SliceDecoder between calls.
 */
#include "format/slice_decoder.h"

#include <algorithm>

namespace format {
namespace {

// A stream that has ended fits its record when it used every stored byte
// and gave every byte of the unpacked size.
StreamEnd Verdict(const SliceDecoder& d) {
  // Input left over is tested first, so a stream that is also short of output is reported as
  // kStoredLeft.
  if (d.consumed < d.stored_size) return StreamEnd::kStoredLeft;
  if (d.produced < d.unpacked_size) return StreamEnd::kTooShort;
  return StreamEnd::kWhole;
}

}  // namespace

bool StartSliceDecoder(SliceDecoder& decoder, PackingType type, uint8_t* work, uint64_t stored_size,
                       uint64_t unpacked_size) {
  decoder = SliceDecoder{};
  decoder.type = type;
  decoder.work = work;
  decoder.stored_size = stored_size;
  decoder.unpacked_size = unpacked_size;
  // With nothing stored, the verdict is kWhole for an unpacked size of 0 and kTooShort for any
  // other.
  if (stored_size == 0) decoder.end = Verdict(decoder);
  switch (type) {
    case PackingType::Dictionary:
      InitDictionaryDecoder(work);
      return true;
    case PackingType::Window:
      InitWindowDecoder(work);
      return true;
    case PackingType::Stored:
      return true;
  }
  return false;
}

SliceStep DecodeSlice(SliceDecoder& decoder, const uint8_t* in, size_t in_count, uint8_t* out,
                      size_t room) {
  SliceStep step;
  if (decoder.end != StreamEnd::kNotYet) {
    step.ended = true;
    return step;
  }
  const bool last_slice = decoder.consumed + in_count == decoder.stored_size;
  // Both counts go into the packed decoders as limits and come back as what was really consumed
  // and produced.
  step.consumed = in_count;
  step.produced = room;
  switch (decoder.type) {
    case PackingType::Stored:
      step.consumed = step.produced = std::min(in_count, room);
      step.ended = decoder.consumed + step.consumed == decoder.stored_size;
      break;
    case PackingType::Dictionary:
      step.ended =
          DecodeDictionary(in, step.consumed, out, step.produced, decoder.work, last_slice);
      break;
    case PackingType::Window:
      step.ended = DecodeWindow(in, step.consumed, out, step.produced, decoder.work, last_slice);
      break;
    default:
      // No decoder: nothing is taken and nothing given.
      step.consumed = step.produced = 0;
      step.ended = true;
      break;
  }
  // A last slice that gives nothing more has ended, whatever the stream says.
  if (last_slice && step.consumed == 0 && step.produced == 0) step.ended = true;
  decoder.consumed += step.consumed;
  const uint64_t allowed =
      decoder.unpacked_size - std::min(decoder.produced, decoder.unpacked_size);
  // With an unpacked size of 100 and 90 bytes produced so far, a step that gives 15 is cut to 10
  // and ends the stream as kTooLong.
  if (step.produced > allowed) {
    step.produced = static_cast<size_t>(allowed);
    step.ended = true;
    decoder.produced += allowed;
    decoder.end = StreamEnd::kTooLong;
    return step;
  }
  decoder.produced += step.produced;
  if (step.ended) decoder.end = Verdict(decoder);
  return step;
}

}  // namespace format
