// Adaptive dictionary encoder. It keeps a copy of the decoder's dictionary,
// coding mode, code width and entry ages, and changes them at the same points
// of the stream as the decoder does, so that every code it writes names the
// string the decoder will find under it.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "format/encode.h"
#include "format/encode_bits.h"

namespace format {
namespace {

constexpr unsigned kMaxEntry = 7935;
constexpr unsigned kMaxCodeWidth = 13;
constexpr unsigned kHistorySlots = 500;
constexpr unsigned kPlainModeCount = 375;
constexpr uint8_t kRepeatEscape = 0x90;
constexpr unsigned kMaxRepeat = 254;  // a count byte of 255 writes 254 more bytes

/// Run-length stage: a run goes out as its byte, then 0x90 and a count byte
/// (count − 1 more copies of the last byte); a plain 0x90 as 0x90 0x00.
std::vector<uint8_t> RunLengthEncode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() + data.size() / 8 + 16);
  uint8_t last = 0;  // the decoder's byte to repeat starts out as 0
  size_t i = 0;
  while (i < data.size()) {
    const uint8_t byte = data[i];
    size_t run = 1;
    while (i + run < data.size() && data[i + run] == byte) ++run;
    i += run;
    if (byte == kRepeatEscape) {
      for (; run > 0; --run) {
        out.push_back(kRepeatEscape);
        out.push_back(0);
      }
      continue;
    }
    if (byte != last) {
      out.push_back(byte);
      last = byte;
      --run;
    }
    while (run >= 3) {
      const size_t count = std::min<size_t>(run, kMaxRepeat);
      out.push_back(kRepeatEscape);
      out.push_back(static_cast<uint8_t>(count + 1));
      run -= count;
    }
    for (; run > 0; --run) out.push_back(byte);
  }
  return out;
}

/// Open-addressing map from (prefix code, suffix byte) to the entry holding
/// that pair; an entry is found under the pair it holds now.
class ChildMap {
 public:
  ChildMap() : keys_(kSize, kEmpty), values_(kSize, 0) {}

  static uint32_t Key(int prefix, uint8_t suffix) {
    return (static_cast<uint32_t>(prefix + 256) << 8) | suffix;
  }
  unsigned Find(uint32_t key) const {
    for (uint32_t slot = Slot(key);; slot = (slot + 1) & kMask) {
      if (keys_[slot] == key) return values_[slot];
      if (keys_[slot] == kEmpty) return 0;
    }
  }
  /// Adds the pair unless an equal pair is there already.
  void Insert(uint32_t key, unsigned entry) {
    uint32_t slot = Slot(key);
    for (; keys_[slot] != kEmpty; slot = (slot + 1) & kMask) {
      if (keys_[slot] == key) return;
    }
    keys_[slot] = key;
    values_[slot] = static_cast<uint16_t>(entry);
  }
  /// Removes the pair if it leads to `entry`, closing the gap behind it.
  void Erase(uint32_t key, unsigned entry) {
    uint32_t slot = Slot(key);
    for (; keys_[slot] != key; slot = (slot + 1) & kMask) {
      if (keys_[slot] == kEmpty) return;
    }
    if (values_[slot] != entry) return;
    uint32_t hole = slot;
    for (uint32_t next = (hole + 1) & kMask; keys_[next] != kEmpty; next = (next + 1) & kMask) {
      const uint32_t home = Slot(keys_[next]);
      // Move the key back into the hole unless its home lies between the
      // hole and its current slot.
      const bool stays = ((next - home) & kMask) < ((next - hole) & kMask);
      if (stays) continue;
      keys_[hole] = keys_[next];
      values_[hole] = values_[next];
      hole = next;
    }
    keys_[hole] = kEmpty;
  }

 private:
  static constexpr uint32_t kSize = 1u << 14;
  static constexpr uint32_t kMask = kSize - 1;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> (32 - 14); }

  std::vector<uint32_t> keys_;
  std::vector<uint16_t> values_;
};

struct Entry {
  int16_t prefix;
  uint8_t suffix;
  uint8_t age;
};

/// The decoder's dictionary state, changed exactly as the decoder changes it.
struct DictionaryModel {
  std::vector<Entry> entries = std::vector<Entry>(kMaxEntry + 1);
  std::array<bool, kHistorySlots> history{};
  ChildMap children;
  int32_t code_limit = 2;
  unsigned highest = 0;
  unsigned reuse_pos = 1;
  unsigned dictionary_count = 0;
  unsigned history_pos = 0;
  unsigned code_width = 1;
  bool flag_mode = true;
};

int32_t CodeLimit(unsigned width, bool flag_mode) {
  return (int32_t{1} << width) - (flag_mode ? 0 : 256);
}

void WriteCode(const DictionaryModel& m, BitWriter& out, int code) {
  if (m.flag_mode) {
    if (code < 0) {
      out.Put(0, 1);
      out.Put(static_cast<uint32_t>(-code - 1), 8);
    } else {
      out.Put(1, 1);
      out.Put(static_cast<uint32_t>(code), m.code_width);
    }
    return;
  }
  out.Put(static_cast<uint32_t>(code + 256), m.code_width);
}

void UpdateStatistics(DictionaryModel& m, int code) {
  if (m.history[m.history_pos]) --m.dictionary_count;
  m.history[m.history_pos] = code > 0;
  if (code > 0) ++m.dictionary_count;
  m.history_pos = m.history_pos + 1 == kHistorySlots ? 0 : m.history_pos + 1;
  const bool want_flag_mode = m.dictionary_count < kPlainModeCount;
  if (want_flag_mode != m.flag_mode) {
    m.flag_mode = want_flag_mode;
    m.code_limit = CodeLimit(m.code_width, m.flag_mode);
  }
}

unsigned FindReusableEntry(DictionaryModel& m) {
  unsigned lowest = 257;
  unsigned chosen = 0;
  unsigned e = m.reuse_pos;
  for (;;) {
    e = e == kMaxEntry ? 1 : e + 1;
    const unsigned age = m.entries[e].age;
    if (age < lowest) {
      lowest = age;
      chosen = e;
    }
    m.entries[e].age = static_cast<uint8_t>(age - 1);
    if (age == 1 || e == m.reuse_pos) break;
  }
  m.reuse_pos = e;
  return chosen;
}

void DefineEntry(DictionaryModel& m, int previous, uint8_t first_byte) {
  unsigned e;
  if (m.highest == kMaxEntry) {
    e = FindReusableEntry(m);
    m.children.Erase(ChildMap::Key(m.entries[e].prefix, m.entries[e].suffix), e);
  } else {
    e = ++m.highest;
    if (static_cast<int32_t>(m.highest) >= m.code_limit && m.code_width < kMaxCodeWidth) {
      ++m.code_width;
      m.code_limit = CodeLimit(m.code_width, m.flag_mode);
    }
  }
  m.entries[e] = {static_cast<int16_t>(previous), first_byte, 2};
  m.children.Insert(ChildMap::Key(previous, first_byte), e);
}

}  // namespace

std::vector<uint8_t> EncodeDictionary(std::span<const uint8_t> data) {
  const std::vector<uint8_t> text = RunLengthEncode(data);
  DictionaryModel m;
  BitWriter out;
  std::vector<unsigned> chain;
  int previous = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // The longest string the dictionary holds here; its chain is the path.
    int code = -static_cast<int>(text[pos]) - 1;
    size_t length = 1;
    chain.clear();
    while (pos + length < text.size()) {
      const unsigned child = m.children.Find(ChildMap::Key(code, text[pos + length]));
      if (child == 0) break;
      code = static_cast<int>(child);
      chain.push_back(child);
      ++length;
    }
    WriteCode(m, out, code);
    for (const unsigned e : chain) m.entries[e].age = 4;
    if (previous != 0) {
      UpdateStatistics(m, code);
      DefineEntry(m, previous, text[pos]);
    }
    previous = code;
    pos += length;
  }
  WriteCode(m, out, 0);
  return out.Finish();
}

}  // namespace format
