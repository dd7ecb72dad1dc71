// Adaptive dictionary method (packing type 0xA0): codes of growing width that
// name literals or dictionary strings, a flag or plain coding chosen by the
// share of dictionary codes among the last 500, entries reused by age once
// the table is full, and a run-length stage with 0x90 as escape byte.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "install/decode.h"

namespace install {
namespace {

constexpr unsigned kMaxEntry = 7935;
constexpr unsigned kStackSize = 7936;
constexpr unsigned kMaxCodeWidth = 13;
constexpr unsigned kHistorySlots = 500;
constexpr unsigned kPlainModeCount = 375;
constexpr uint8_t kRepeatEscape = 0x90;
// The byte 0xFF as a chain value: a literal b is the value -b-1.
constexpr int16_t kByteFF = -256;

struct DictionaryEntry {
  int16_t prefix;  // a dictionary code 1..highest, or -b-1 for the literal byte b
  uint8_t suffix;
  uint8_t age;
};

struct DictionaryState {
  DictionaryEntry entries[kMaxEntry + 1];       // entry 0 is never used
  uint8_t stack[kStackSize];                    // a string is built downward, ending at the top
  uint64_t history[(kHistorySlots + 63) / 64];  // one bit per slot: was a dictionary code
  uint64_t bit_buffer;
  int32_t code_limit;
  uint16_t highest;
  uint16_t reuse_pos;
  uint16_t stack_pos;  // string bytes stack[stack_pos..] still to write
  uint16_t dictionary_count;
  uint16_t history_pos;
  uint16_t repeat_count;
  int16_t previous_code;  // 0 = none yet
  uint8_t code_width;
  uint8_t first_byte;
  uint8_t last_byte;
  uint8_t bit_count;
  bool flag_mode;
  bool repeat_pending;
  bool done;
};
static_assert(sizeof(DictionaryState) + alignof(DictionaryState) - 1 <= kDictionaryWorkAreaSize);

uintptr_t AlignedAddress(uint8_t* work) {
  const auto address = reinterpret_cast<uintptr_t>(work);
  return (address + alignof(DictionaryState) - 1) & ~uintptr_t{alignof(DictionaryState) - 1};
}

DictionaryState& StateIn(uint8_t* work) {
  return *std::launder(reinterpret_cast<DictionaryState*>(AlignedAddress(work)));
}

uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

/// One call's view of the input, the output and the bit buffer.
struct DictionaryCall {
  const uint8_t* next;
  const uint8_t* in_end;
  size_t loaded = 0;  // bytes taken from this call's input into the buffer
  uint64_t bits;
  unsigned bit_count;
  uint8_t* out;
  uint8_t* out_end;

  void Refill() {
    if (in_end - next >= 8) {
      // Takes whole bytes up to 56..63 bits; the bits above are cleared so
      // that the buffer always holds exactly bit_count bits.
      bits |= LoadLittleEndian64(next) << bit_count;
      const unsigned taken = (63 - bit_count) / 8;
      next += taken;
      loaded += taken;
      bit_count += taken * 8;
      if (bit_count < 64) bits &= (uint64_t{1} << bit_count) - 1;
      return;
    }
    while (bit_count <= 56 && next < in_end) {
      bits |= uint64_t{*next++} << bit_count;
      bit_count += 8;
      ++loaded;
    }
  }
  unsigned Take(unsigned count) {
    const auto value = static_cast<unsigned>(bits & ((uint64_t{1} << count) - 1));
    bits >>= count;
    bit_count -= count;
    return value;
  }
};

int32_t CodeLimit(unsigned width, bool flag_mode) {
  return (int32_t{1} << width) - (flag_mode ? 0 : 256);
}

/// Reads the next code whole, or returns false (consuming nothing) when its
/// bits are not all there yet.
bool ReadCode(const DictionaryState& s, DictionaryCall& c, int& code) {
  const unsigned width = s.code_width;
  if (c.bit_count < 1 + kMaxCodeWidth) c.Refill();
  if (s.flag_mode) {
    if (c.bit_count < 1) return false;
    const bool dictionary = (c.bits & 1) != 0;
    const unsigned value_bits = dictionary ? width : 8;
    if (c.bit_count < 1 + value_bits) return false;
    c.Take(1);
    const auto value = static_cast<int>(c.Take(value_bits));
    code = dictionary ? value : -value - 1;
    return true;
  }
  if (c.bit_count < width) return false;
  code = static_cast<int>(c.Take(width)) - 256;
  return true;
}

/// Puts the string of `code` on the stack, its first byte lowest.
void BuildString(DictionaryState& s, int code) {
  unsigned pos = kStackSize;
  if (code > 0 && code <= s.highest) {
    int e = code;
    // A damaged stream can tie a chain into a loop; a sound chain never
    // holds more bytes than the stack.
    while (e > 0 && pos > 0) {
      DictionaryEntry& entry = s.entries[e];
      entry.age = 4;
      s.stack[--pos] = entry.suffix;
      e = entry.prefix;
    }
    if (e < 0 && pos > 0) s.stack[--pos] = static_cast<uint8_t>(-e - 1);
  } else if (code > 0) {
    s.stack[--pos] = 0xFF;
  } else {
    s.stack[--pos] = static_cast<uint8_t>(-code - 1);
  }
  s.first_byte = s.stack[pos];
  s.stack_pos = static_cast<uint16_t>(pos);
}

/// Writes the pending repetitions and string bytes through the run-length
/// stage; false when the room ran out first.
bool FlushString(DictionaryState& s, DictionaryCall& c) {
  for (;;) {
    if (s.repeat_count > 0) {
      const auto count = static_cast<uint16_t>(
          std::min<size_t>(s.repeat_count, static_cast<size_t>(c.out_end - c.out)));
      std::memset(c.out, s.last_byte, count);
      c.out += count;
      s.repeat_count = static_cast<uint16_t>(s.repeat_count - count);
      if (s.repeat_count > 0) return false;
    }
    if (s.stack_pos == kStackSize) return true;
    if (c.out == c.out_end) return false;
    if (!s.repeat_pending) {
      // Plain bytes go straight through up to the next escape.
      const uint8_t* from = s.stack + s.stack_pos;
      const size_t limit =
          std::min<size_t>(kStackSize - s.stack_pos, static_cast<size_t>(c.out_end - c.out));
      size_t count = 0;
      while (count < limit && from[count] != kRepeatEscape) {
        c.out[count] = from[count];
        ++count;
      }
      if (count > 0) {
        s.last_byte = from[count - 1];
        c.out += count;
        s.stack_pos = static_cast<uint16_t>(s.stack_pos + count);
        continue;
      }
    }
    const uint8_t byte = s.stack[s.stack_pos++];
    if (s.repeat_pending) {
      s.repeat_pending = false;
      if (byte == 0) {
        *c.out++ = kRepeatEscape;
      } else {
        s.repeat_count = static_cast<uint16_t>(byte - 1);
      }
    } else {
      s.repeat_pending = true;  // the byte is the escape
    }
  }
}

/// Keeps the share of dictionary codes among the last 500 and switches
/// between flag and plain coding when it crosses 375.
void UpdateStatistics(DictionaryState& s, int code) {
  const unsigned slot = s.history_pos;
  uint64_t& word = s.history[slot / 64];
  const uint64_t mask = uint64_t{1} << (slot % 64);
  if ((word & mask) != 0) --s.dictionary_count;
  if (code > 0) {
    word |= mask;
    ++s.dictionary_count;
  } else {
    word &= ~mask;
  }
  s.history_pos = static_cast<uint16_t>(slot + 1 == kHistorySlots ? 0 : slot + 1);
  const bool want_flag_mode = s.dictionary_count < kPlainModeCount;
  if (want_flag_mode != s.flag_mode) {
    s.flag_mode = want_flag_mode;
    s.code_limit = CodeLimit(s.code_width, s.flag_mode);
  }
}

/// The age scan of a full table: the entry with the lowest age from after the
/// reuse position on, ageing every entry it passes, until an age runs out.
unsigned FindReusableEntry(DictionaryState& s) {
  unsigned lowest = 257;
  unsigned chosen = 0;
  unsigned e = s.reuse_pos;
  for (;;) {
    e = e == kMaxEntry ? 1 : e + 1;
    const unsigned age = s.entries[e].age;
    if (age < lowest) {
      lowest = age;
      chosen = e;
    }
    s.entries[e].age = static_cast<uint8_t>(age - 1);
    if (age == 1 || e == s.reuse_pos) break;
  }
  s.reuse_pos = static_cast<uint16_t>(e);
  return chosen;
}

void DefineEntry(DictionaryState& s) {
  const unsigned defined = s.highest;
  unsigned e;
  if (s.highest == kMaxEntry) {
    e = FindReusableEntry(s);
  } else {
    e = ++s.highest;
    if (static_cast<int32_t>(s.highest) >= s.code_limit && s.code_width < kMaxCodeWidth) {
      ++s.code_width;
      s.code_limit = CodeLimit(s.code_width, s.flag_mode);
    }
  }
  // A previous code that named no entry stood for the byte 0xFF; keeping it
  // so also keeps every chain inside the defined entries.
  const int previous = s.previous_code;
  DictionaryEntry& entry = s.entries[e];
  entry.prefix = previous > static_cast<int>(defined) ? kByteFF : static_cast<int16_t>(previous);
  entry.suffix = s.first_byte;
  entry.age = 2;
}

}  // namespace

void InitDictionaryDecoder(uint8_t* work) {
  DictionaryState& s = *new (reinterpret_cast<void*>(AlignedAddress(work))) DictionaryState;
  std::memset(s.history, 0, sizeof s.history);
  s.bit_buffer = 0;
  s.bit_count = 0;
  s.code_width = 1;
  s.flag_mode = true;
  s.code_limit = CodeLimit(1, true);
  s.highest = 0;
  s.first_byte = 0;
  s.previous_code = 0;
  s.reuse_pos = 1;
  s.stack_pos = kStackSize;
  s.dictionary_count = 0;
  s.history_pos = 0;
  s.repeat_pending = false;
  s.repeat_count = 0;
  s.last_byte = 0;
  s.done = false;
}

bool DecodeDictionary(const uint8_t* in, size_t& in_count, uint8_t* out, size_t& out_room,
                      uint8_t* work, bool last_slice) {
  DictionaryState& s = StateIn(work);
  DictionaryCall c{.next = in,
                   .in_end = in + in_count,
                   .bits = s.bit_buffer,
                   .bit_count = s.bit_count,
                   .out = out,
                   .out_end = out + out_room};
  bool need_input = false;
  while (!s.done) {
    if (!FlushString(s, c)) break;
    int code;
    if (!ReadCode(s, c, code)) {
      s.done = last_slice;
      need_input = !last_slice;
      break;
    }
    if (code == 0) {
      s.done = true;
      break;
    }
    BuildString(s, code);
    if (s.previous_code != 0) {
      UpdateStatistics(s, code);
      DefineEntry(s);
    }
    s.previous_code = static_cast<int16_t>(code);
  }
  // Whole bytes still buffered that came from this slice go back to it,
  // unless the decoder waits for more input and needs them all.
  const size_t unused = need_input ? 0 : std::min<size_t>(c.bit_count / 8, c.loaded);
  c.next -= unused;
  c.bit_count -= static_cast<unsigned>(unused * 8);
  if (c.bit_count < 64) c.bits &= (uint64_t{1} << c.bit_count) - 1;
  s.bit_buffer = c.bits;
  s.bit_count = static_cast<uint8_t>(c.bit_count);
  in_count = static_cast<size_t>(c.next - in);
  out_room = static_cast<size_t>(c.out - out);
  return s.done;
}

}  // namespace install
