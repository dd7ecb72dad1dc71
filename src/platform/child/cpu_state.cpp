/*
 * Copies strings and blocks between the child's memory and the machine's services, byte by byte
 * through accessors that wrap each address at kSize.
 */
#include "platform/child/cpu_state.h"

#include <algorithm>
#include <cstring>

namespace platform::child {

std::string ChildMemory::AsciiZ(uint16_t segment, uint16_t offset, size_t limit) const {
  std::string text;
  for (size_t i = 0; i < limit; ++i) {
    // The offset wraps within its segment, as 16-bit addressing does: after 0xFFFF comes 0x0000 of
    // the same segment.
    const uint8_t byte = Byte(Linear(segment, static_cast<uint16_t>(offset + i)));
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

std::string ChildMemory::DollarString(uint16_t segment, uint16_t offset, size_t limit) const {
  std::string text;
  for (size_t i = 0; i < limit; ++i) {
    const uint8_t byte = Byte(Linear(segment, static_cast<uint16_t>(offset + i)));
    if (byte == '$') break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

void ChildMemory::Read(uint32_t linear, void* out, size_t count) const {
  auto* bytes_out = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i) bytes_out[i] = Byte(static_cast<uint32_t>(linear + i));
}

void ChildMemory::Write(uint32_t linear, const void* data, size_t count) {
  if (count != 0) {
    // The noted range only grows here, covering earlier writes and any gap between them. An empty
    // write is kept out, since it would still move the bounds.
    written_begin = std::min(written_begin, linear % kSize);
    written_end = static_cast<uint32_t>(
        std::min<size_t>(kSize, std::max<size_t>(written_end, linear % kSize + count)));
  }
  const auto* bytes_in = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) SetByte(static_cast<uint32_t>(linear + i), bytes_in[i]);
}

}  // namespace platform::child
