// Feeds the dictionary decoder arbitrary streams in two slicings; see
// decode_fuzz_harness.h.
#include "decode_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return decode_fuzz::CheckSlicings(format::PackingType::Dictionary, data, size);
}
