// Encoders of the library builder: the sliding-window and adaptive dictionary
// packing methods, and the choice of a packing method per file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/decode.h"

namespace format {

/// Packs `data` as a sliding-window stream (packing type 0x90).
std::vector<uint8_t> EncodeWindow(std::span<const uint8_t> data);

/// Packs `data` as an adaptive dictionary stream (packing type 0xA0).
std::vector<uint8_t> EncodeDictionary(std::span<const uint8_t> data);

enum class PackMethod { Stored, Dictionary, Window, Auto };

struct PackedFile {
  format::PackingType type;
  std::vector<uint8_t> bytes;
};

/// Packs one file with the given method; Auto keeps the smallest of the
/// stored bytes and the two packed streams.
PackedFile PackFile(std::span<const uint8_t> data, PackMethod method);

}  // namespace format
