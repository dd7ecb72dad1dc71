// The installer file's appended sections: the trailer that gives their
// positions, and the scrambled "[SCRIPT]" section. The installer reads them,
// vantidor-build writes them; both take the layout from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace format {

/// The one-byte key of the scrambled script. Every byte of the section body
/// (text and line ends) is XORed with it. Its scrambled carriage return
/// (0xA8) is none of the trailer marker's bytes, so a script-only installer,
/// whose section runs into the marker, gets no stray line from it.
constexpr uint8_t kScriptKey = 0xA5;

/// The marker digits of the trailer, found by the trailer search.
constexpr std::string_view kTrailerMarker = "934730434875";

constexpr size_t kTrailerSize = 29;        // marker field + four positions
constexpr size_t kTrailerMarkerSize = 13;  // Text[12]: length byte 12 + digits
constexpr size_t kEmptyTrailerSize = 16;   // four zero positions after a bare image
constexpr size_t kScriptHeaderSize = 9;    // Text[8] "[SCRIPT]"
constexpr std::string_view kScriptHeaderText = "[SCRIPT]";

/// The four positions of a trailer, absolute file offsets; 0 = not present.
struct TrailerPositions {
  int32_t ScriptPosition = 0;
  int32_t EndOfFileRecords = 0;
  int32_t PvlPosition = 0;
  int32_t PvmPosition = 0;

  bool operator==(const TrailerPositions&) const = default;
};

/// The 29-byte trailer: the marker field, then the four positions, little-endian.
std::array<uint8_t, kTrailerSize> EncodeTrailer(const TrailerPositions& positions);

/// The sixteen bytes of positions (offset 13 of a trailer), little-endian.
std::array<uint8_t, kEmptyTrailerSize> EncodeTrailerPositions(const TrailerPositions& positions);

/// Reads the four positions from the 16 bytes that `bytes` points at.
TrailerPositions DecodeTrailerPositions(const uint8_t* bytes);

/// True when the 13 bytes at `bytes` are the marker field (length 12 + digits).
bool IsTrailerMarkerField(const uint8_t* bytes);

/// The empty trailer that ends a bare installer: sixteen zero bytes.
std::array<uint8_t, kEmptyTrailerSize> EmptyTrailer();

/// The nine header bytes of the script section: 0x08 "[SCRIPT]".
std::string ScriptSectionHeader();

/// The section body: every line XORed with the key and followed by a scrambled
/// CR LF. Lines must not hold a carriage return (it would end the line early).
std::string ScrambleScript(const std::vector<std::string>& lines);

/// Returns the line that starts at `position` of the scrambled text (at most
/// 255 characters) and moves `position` to the line after it. Without a line
/// end before the end of the text the line is empty and `position` stays on
/// the last byte. `end` is set when `position` has reached the last byte, so
/// the caller stores this line and reads no other.
std::string DescrambleLine(const std::string& text, size_t& position, bool& end);

}  // namespace format
