/*
 * Dispatches one file's bytes to the encoder asked for and returns the stream together with the
 * type that names its packing.
 */
#include "format/encode.h"

#include <utility>

namespace format {

PackedFile PackFile(std::span<const uint8_t> data, PackMethod method) {
  using format::PackingType;
  switch (method) {
    case PackMethod::Stored:
      break;
    case PackMethod::Dictionary:
      return {PackingType::Dictionary, EncodeDictionary(data)};
    case PackMethod::Window:
      return {PackingType::Window, EncodeWindow(data)};
    case PackMethod::Auto: {
      // On equal sizes the cheaper decoder wins: stored, then window.
      PackedFile best{PackingType::Stored, {data.begin(), data.end()}};
      std::vector<uint8_t> window = EncodeWindow(data);
      // Empty data stays stored, since no size is below 0.
      if (window.size() < best.bytes.size()) best = {PackingType::Window, std::move(window)};
      std::vector<uint8_t> dictionary = EncodeDictionary(data);
      // Compares with the best so far: at 100 stored, 80 window and 80 dictionary bytes, window
      // stays.
      if (dictionary.size() < best.bytes.size()) {
        best = {PackingType::Dictionary, std::move(dictionary)};
      }
      return best;
    }
  }
  // Stored breaks out to here; the bytes are copied, so the result outlives `data`.
  return {PackingType::Stored, {data.begin(), data.end()}};
}

}  // namespace format
