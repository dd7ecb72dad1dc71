/*
 * Converts the installer's trailer and script section between values in memory and their stored
 * bytes. Positions pass through one pair of little-endian helpers, so encoding and decoding agree
 * on byte order whatever the machine. The script is XORed a byte at a time, and a reader calls
 * DescrambleLine with the same position variable again and again until end is set.
 */
#include "format/script_section.h"

namespace format {

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// XOR with the same key undoes itself, so this one function both scrambles and descrambles.
char Scrambled(char c) {
  return static_cast<char>(static_cast<uint8_t>(c) ^ kScriptKey);
}

void PutInt32(uint8_t* bytes, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt32(const uint8_t* bytes) {
  uint32_t v = 0;
  // Each byte is widened before the shift, since a byte of 0x80 or more moved up by 24 would not
  // fit a signed int.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

}  // namespace

std::array<uint8_t, kEmptyTrailerSize> EncodeTrailerPositions(const TrailerPositions& positions) {
  std::array<uint8_t, kEmptyTrailerSize> bytes{};
  PutInt32(&bytes[0], positions.ScriptPosition);
  PutInt32(&bytes[4], positions.EndOfFileRecords);
  PutInt32(&bytes[8], positions.PvlPosition);
  PutInt32(&bytes[12], positions.PvmPosition);
  return bytes;
}

std::array<uint8_t, kTrailerSize> EncodeTrailer(const TrailerPositions& positions) {
  std::array<uint8_t, kTrailerSize> bytes{};
  bytes[0] = static_cast<uint8_t>(kTrailerMarker.size());
  for (size_t i = 0; i < kTrailerMarker.size(); ++i) {
    bytes[1 + i] = static_cast<uint8_t>(kTrailerMarker[i]);
  }
  const auto fields = EncodeTrailerPositions(positions);
  for (size_t i = 0; i < fields.size(); ++i) bytes[kTrailerMarkerSize + i] = fields[i];
  return bytes;
}

TrailerPositions DecodeTrailerPositions(const uint8_t* bytes) {
  TrailerPositions positions;
  positions.ScriptPosition = GetInt32(bytes);
  positions.EndOfFileRecords = GetInt32(bytes + 4);
  positions.PvlPosition = GetInt32(bytes + 8);
  positions.PvmPosition = GetInt32(bytes + 12);
  return positions;
}

bool IsTrailerMarkerField(const uint8_t* bytes) {
  if (bytes[0] != kTrailerMarker.size()) return false;
  for (size_t i = 0; i < kTrailerMarker.size(); ++i) {
    if (bytes[1 + i] != static_cast<uint8_t>(kTrailerMarker[i])) return false;
  }
  return true;
}

std::array<uint8_t, kEmptyTrailerSize> EmptyTrailer() {
  return {};
}

std::string ScriptSectionHeader() {
  std::string header(1, static_cast<char>(kScriptHeaderText.size()));
  header += kScriptHeaderText;
  return header;
}

std::string ScrambleScript(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const auto& line : lines) total += line.size() + 2;
  std::string body;
  body.reserve(total);
  for (const auto& line : lines) {
    for (char c : line) body += Scrambled(c);
    body += Scrambled(kCarriageReturn);
    body += Scrambled(kLineFeed);
  }
  return body;
}

std::string DescrambleLine(const std::string& text, size_t& position, bool& end) {
  if (text.empty()) {
    position = 0;
    end = true;
    return {};
  }
  const size_t last = text.size() - 1;
  // The search is for the scrambled carriage return, so the text itself stays scrambled. The range
  // check is needed because position can lie past the text after the last line.
  const size_t line_end =
      position < text.size() ? text.find(Scrambled(kCarriageReturn), position) : std::string::npos;
  std::string line;
  if (line_end == std::string::npos) {
    // No line end left: whatever bytes remain are not a line.
    position = last;
  } else {
    const size_t length = line_end - position;
    line.reserve(length < kMaxLineLength ? length : kMaxLineLength);
    // Only the copy stops at 255 characters; position still moves past the whole line, so the rest
    // of a longer one is dropped.
    for (size_t i = 0; i < length && i < kMaxLineLength; ++i) line += Scrambled(text[position + i]);
    // The line feed after the carriage return is skipped unseen.
    position = line_end + 2;
  }
  // For the lines "AB" and "" the text has 6 bytes and last is 5: the first call leaves position
  // at 4 with end false, the second at 6 with end true.
  end = position >= last;
  return line;
}

}  // namespace format
