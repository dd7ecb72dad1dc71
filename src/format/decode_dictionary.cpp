// Adaptive dictionary method (packing type 0xA0): codes of growing width that
// name literals or dictionary strings, a flag or plain coding chosen by the
// share of dictionary codes among the last 500, entries reused by age once
// the table is full, and a run-length stage with 0x90 as escape byte.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "format/decode.h"

namespace format {
namespace {

constexpr unsigned kMaxEntry = 7935;
constexpr unsigned kStackSize = 7936;
constexpr unsigned kMaxCodeWidth = 13;
constexpr unsigned kHistorySlots = 500;
constexpr unsigned kPlainModeCount = 375;
constexpr uint8_t kRepeatEscape = 0x90;
// The byte 0xFF as a chain value: a literal b is the value -b-1.
constexpr int16_t kByteFF = -256;
// A short string leaves the stack in one copy of this many bytes.
constexpr unsigned kShortString = 16;

// Fills the work area to the byte, so it holds nothing that needs alignment
// beyond that of the prefixes.
struct DictionaryState {
  // Entry e of the tables belongs to code e. A prefix is a dictionary code
  // 1..highest, or -b-1 for the literal byte b. Entry 0 is never used.
  int16_t prefixes[kMaxEntry + 1];
  uint8_t suffixes[kMaxEntry + 1];
  // Ages side by side, so that the reuse scan can test eight at a time.
  uint8_t ages[kMaxEntry + 1];
  // A string is built downward, ending at the top; the history behind it
  // takes the tail of a short string's 16-byte copy.
  uint8_t stack[kStackSize];
  uint8_t history[kHistorySlots];  // per slot: 1 = was a dictionary code
  uint8_t bit_buffer[8];           // the unread bits, least significant first
  uint16_t highest;
  uint16_t reuse_pos;
  uint16_t stack_pos;  // string bytes stack[stack_pos..] still to write
  uint16_t dictionary_count;
  uint16_t history_pos;
  uint16_t repeat_count;
  int16_t previous_code;  // 0 = none yet
  uint8_t code_width;
  uint8_t last_byte;
  uint8_t bit_count;
  bool flag_mode;
  bool repeat_pending;
  bool done;
};
static_assert(sizeof(DictionaryState) + alignof(DictionaryState) - 1 <= kDictionaryWorkAreaSize);
static_assert(sizeof(DictionaryState::history) >= kShortString);

uintptr_t AlignedAddress(uint8_t* work) {
  const auto address = reinterpret_cast<uintptr_t>(work);
  return (address + alignof(DictionaryState) - 1) & ~uintptr_t{alignof(DictionaryState) - 1};
}

DictionaryState& StateIn(uint8_t* work) {
  return *std::launder(reinterpret_cast<DictionaryState*>(AlignedAddress(work)));
}

int32_t CodeLimit(unsigned width, bool flag_mode) {
  return (int32_t{1} << width) - (flag_mode ? 0 : 256);
}

uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

void StoreLittleEndian64(uint8_t* p, uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  std::memcpy(p, &value, 8);
}

/// a when `condition` holds, else b; without a branch, for values that no
/// predictor can guess.
ptrdiff_t Select(bool condition, ptrdiff_t a, ptrdiff_t b) {
  const ptrdiff_t mask = -static_cast<ptrdiff_t>(condition);
  return (a & mask) | (b & ~mask);
}

/// The scan entry by entry, going on at `resume`; the entries from after
/// `start` up to `resume` are aged already and held ages of 2 or more.
[[gnu::noinline]] unsigned ScanFrom(DictionaryState& s, unsigned start, unsigned resume) {
  auto following = [](unsigned e) { return e == kMaxEntry ? 1 : e + 1; };
  unsigned lowest = 257;
  unsigned chosen = 0;
  for (unsigned e = following(start); e != resume; e = following(e)) {
    const unsigned age = s.ages[e] + 1u;
    if (age < lowest) {
      lowest = age;
      chosen = e;
    }
  }
  unsigned e = resume;
  for (;; e = following(e)) {
    const unsigned age = s.ages[e];
    if (age < lowest) {
      lowest = age;
      chosen = e;
    }
    s.ages[e] = static_cast<uint8_t>(age - 1);
    if (age == 1 || e == start) break;
  }
  s.reuse_pos = static_cast<uint16_t>(e);
  return chosen;
}

/// The age scan of a full table: from after the reuse position on, every
/// entry passed is aged by one, the first of the lowest age is reused, and
/// the scan stops where an age runs out (or when it is back at its start).
[[gnu::always_inline]] inline unsigned FindReusableEntry(DictionaryState& s) {
  const unsigned start = s.reuse_pos;
  // Nearly always an entry of age 1 lies a few entries ahead with higher
  // ages before it: find it eight ages at a time, ageing those passed.
  unsigned e = start + 1;
  while (e + 8 <= kMaxEntry + 1) {
    const uint64_t ages = LoadLittleEndian64(s.ages + e);
    const uint64_t young = (ages - 0x0202020202020202u) & ~ages & 0x8080808080808080u;
    if (young == 0) {
      StoreLittleEndian64(s.ages + e, ages - 0x0101010101010101u);
      e += 8;
      continue;
    }
    // Borrows only run upward, so the lowest flagged byte is a true age below 2.
    const unsigned k = static_cast<unsigned>(std::countr_zero(young)) / 8;
    if (((ages >> (8 * k)) & 0xFF) == 1) [[likely]] {
      // Ages 0..k go down by one (none borrows), the rest stay.
      StoreLittleEndian64(s.ages + e,
                          ages - (0x0101010101010101u & ((uint64_t{2} << (8 * k)) - 1)));
      s.reuse_pos = static_cast<uint16_t>(e + k);
      return e + k;
    }
    StoreLittleEndian64(s.ages + e, ages - (0x0101010101010101u & ((uint64_t{1} << (8 * k)) - 1)));
    e += k;
    break;
  }
  return ScanFrom(s, start, e > kMaxEntry ? 1 : e);
}

/// One call's working copy of the decoder: the input, the output, and the
/// state fields that change with every code, held in locals so that output
/// stores cannot force them back to memory. Everything that works on it is
/// inlined into the one call, so that it never needs an address.
struct Decoder {
  DictionaryState& s;
  const uint8_t* const in_start;
  const uint8_t* next;
  const uint8_t* const in_end;
  uint8_t* out;
  uint8_t* const out_end;
  uint64_t bits;
  unsigned bit_count;
  unsigned code_width;
  int32_t code_limit;
  unsigned highest;
  unsigned stack_pos;
  unsigned dictionary_count;
  unsigned history_pos;
  int previous_code;
  bool flag_mode;

  Decoder(DictionaryState& state, const uint8_t* in, size_t in_count, uint8_t* out_start,
          size_t out_room)
      : s(state),
        in_start(in),
        next(in),
        in_end(in + in_count),
        out(out_start),
        out_end(out_start + out_room),
        bits(LoadLittleEndian64(state.bit_buffer)),
        bit_count(state.bit_count),
        code_width(state.code_width),
        code_limit(CodeLimit(state.code_width, state.flag_mode)),
        highest(state.highest),
        stack_pos(state.stack_pos),
        dictionary_count(state.dictionary_count),
        history_pos(state.history_pos),
        previous_code(state.previous_code),
        flag_mode(state.flag_mode) {}

  void Save() {
    StoreLittleEndian64(s.bit_buffer, bits);
    s.bit_count = static_cast<uint8_t>(bit_count);
    s.code_width = static_cast<uint8_t>(code_width);
    s.highest = static_cast<uint16_t>(highest);
    s.stack_pos = static_cast<uint16_t>(stack_pos);
    s.dictionary_count = static_cast<uint16_t>(dictionary_count);
    s.history_pos = static_cast<uint16_t>(history_pos);
    s.previous_code = static_cast<int16_t>(previous_code);
    s.flag_mode = flag_mode;
  }

  /// Bytes taken from this call's input into the bit buffer.
  size_t Loaded() const { return static_cast<size_t>(next - in_start); }
  size_t Room() const { return static_cast<size_t>(out_end - out); }
  bool StringPending() const { return stack_pos != kStackSize; }

  /// Needs eight readable input bytes. Leaves 56..63 valid bits and, above
  /// them, the low bits of the next byte, which the following refill ORs in
  /// again. Takes at most two bytes when at most one code was read since
  /// the last refill.
  [[gnu::always_inline]] void BulkRefill() {
    bits |= LoadLittleEndian64(next) << bit_count;
    const unsigned taken = (63 - bit_count) / 8;
    next += taken;
    bit_count |= 56;
  }
  void DropStaleBits() {
    if (bit_count < 64) bits &= (uint64_t{1} << bit_count) - 1;
  }
  // Takes whole bytes while they fit; the buffer holds exactly bit_count bits.
  void Refill() {
    while (bit_count <= 56 && next < in_end) {
      bits |= uint64_t{*next++} << bit_count;
      bit_count += 8;
    }
  }

  /// The next code, when the buffer is known to hold it.
  [[gnu::always_inline]] int TakeCode() {
    if (flag_mode) {
      const bool dictionary = (bits & 1) != 0;
      const unsigned value_bits = dictionary ? code_width : 8;
      const auto value = static_cast<int>((bits >> 1) & ((uint64_t{1} << value_bits) - 1));
      bits >>= 1 + value_bits;
      bit_count -= 1 + value_bits;
      return dictionary ? value : ~value;
    }
    const int code = static_cast<int>(bits & ((uint64_t{1} << code_width) - 1)) - 256;
    bits >>= code_width;
    bit_count -= code_width;
    return code;
  }

  /// Reads the next code whole, or returns false (consuming nothing) when
  /// its bits are not all there yet.
  bool ReadCode(int& code) {
    if (in_end - next >= 8) [[likely]] {
      BulkRefill();
      code = TakeCode();
      return true;
    }
    DropStaleBits();
    Refill();
    unsigned needed = code_width;
    if (flag_mode) {
      if (bit_count < 1) return false;
      needed = 1 + ((bits & 1) != 0 ? code_width : 8);
    }
    if (bit_count < needed) return false;
    code = TakeCode();
    return true;
  }

  /// Puts the string of `code` on the stack, its first byte lowest, and tells
  /// whether the string is free of the escape byte.
  [[gnu::always_inline]] bool BuildString(int code) {
    // Literals, and codes that name no entry yet (the byte 0xFF), end their
    // chain at once.
    return WalkOn(Select(code > static_cast<int>(highest), kByteFF, code), s.stack + kStackSize,
                  0xFF);
  }

  /// The walk from chain value e with the string's bytes from p on already
  /// on the stack; no_escape is 0 once an escape byte was seen.
  [[gnu::always_inline]] bool WalkOn(ptrdiff_t e, uint8_t* p, unsigned no_escape) {
    uint8_t* const stack = s.stack;
    // A damaged stream can tie a chain into a loop; a sound chain never
    // holds more bytes than the stack.
    while (e > 0) {
      const uint8_t byte = s.suffixes[e];
      *--p = byte;
      no_escape = std::min(no_escape, static_cast<unsigned>(byte ^ kRepeatEscape));
      s.ages[e] = 4;
      e = s.prefixes[e];
      if (p == stack) [[unlikely]] {
        break;
      }
    }
    if (e < 0 && p != stack) {
      const auto byte = static_cast<uint8_t>(~e);
      *--p = byte;
      no_escape = std::min(no_escape, static_cast<unsigned>(byte ^ kRepeatEscape));
    }
    stack_pos = static_cast<unsigned>(p - stack);
    return no_escape != 0;
  }

  /// Keeps the share of dictionary codes among the last 500 and switches
  /// between flag and plain coding when it crosses 375.
  [[gnu::always_inline]] void UpdateStatistics(int code) {
    const unsigned slot = history_pos;
    const unsigned is_dictionary = code > 0 ? 1 : 0;
    dictionary_count = dictionary_count + is_dictionary - s.history[slot];
    s.history[slot] = static_cast<uint8_t>(is_dictionary);
    history_pos = slot + 1 == kHistorySlots ? 0 : slot + 1;
    const bool want_flag_mode = dictionary_count < kPlainModeCount;
    if (want_flag_mode != flag_mode) [[unlikely]] {
      flag_mode = want_flag_mode;
      code_limit = CodeLimit(code_width, flag_mode);
    }
  }

  [[gnu::always_inline]] void DefineEntry(uint8_t first_byte) {
    const unsigned defined = highest;
    const unsigned e = highest == kMaxEntry ? FindReusableEntry(s) : GrowTable();
    SetEntry(e, defined, first_byte);
  }

  /// The next entry of a table not yet full, widening the codes when they
  /// reach it.
  [[gnu::always_inline]] unsigned GrowTable() {
    ++highest;
    if (static_cast<int32_t>(highest) >= code_limit && code_width < kMaxCodeWidth) {
      ++code_width;
      code_limit = CodeLimit(code_width, flag_mode);
    }
    return highest;
  }

  /// Entry e becomes the string of the previous code and `first_byte`;
  /// `defined` is the highest entry before it.
  [[gnu::always_inline]] void SetEntry(unsigned e, unsigned defined, uint8_t first_byte) {
    // A previous code that named no entry stood for the byte 0xFF; keeping it
    // so also keeps every chain inside the defined entries.
    s.prefixes[e] =
        previous_code > static_cast<int>(defined) ? kByteFF : static_cast<int16_t>(previous_code);
    s.suffixes[e] = first_byte;
    s.ages[e] = 2;
  }

  /// Puts the string of `code` on the stack and brings the dictionary up to
  /// date; tells whether the string is free of the escape byte.
  [[gnu::always_inline]] bool TakeString(int code) {
    const bool plain = BuildString(code);
    if (previous_code != 0) [[likely]] {
      UpdateStatistics(code);
      DefineEntry(s.stack[stack_pos]);
    }
    previous_code = code;
    return plain;
  }

  /// Takes over the changing fields of a working copy.
  void Adopt(const Decoder& d) {
    next = d.next;
    out = d.out;
    bits = d.bits;
    bit_count = d.bit_count;
    code_width = d.code_width;
    code_limit = d.code_limit;
    highest = d.highest;
    stack_pos = d.stack_pos;
    dictionary_count = d.dictionary_count;
    history_pos = d.history_pos;
    previous_code = d.previous_code;
    flag_mode = d.flag_mode;
  }

  enum class FastStop { Ended, Low, StringLeft };

  /// The common case, code after code, once a previous code exists and no
  /// count byte is awaited: the bits come in bulk, and each string is short,
  /// free of escapes and leaves the stack in one copy. Stops at the end code,
  /// when the input or the room runs low, or with a string left on the stack
  /// for FlushString.
  [[gnu::always_inline]] FastStop FastRun() {
    const uint8_t* const top = s.stack + kStackSize;
    uint8_t* const first_out = out;
    FastStop stop = FastStop::Low;
    // A first refill may take up to seven bytes; after it each takes at most two.
    if (in_end - next >= 8) BulkRefill();
    for (;;) {
      const ptrdiff_t input = in_end - next;
      const ptrdiff_t room = out_end - out;
      if (input < 8 || room < static_cast<ptrdiff_t>(kShortString)) break;
      // Codes that surely find eight input bytes (each takes at most two)
      // and room for their copy (each writes at most 16 bytes).
      auto codes = std::min((input - 8) / 2, (room - static_cast<ptrdiff_t>(kShortString)) /
                                                 static_cast<ptrdiff_t>(kShortString)) +
                   1;
      // Everything that does not wait for the chain walk (the statistics,
      // a growing table's new entry and code width, and the reading of the
      // next code) comes before it, so that little stands between one walk's
      // end, which is rarely foreseen, and the start of the next.
      BulkRefill();
      int code = TakeCode();
      for (;;) {
        if (code == 0) [[unlikely]] {
          stop = FastStop::Ended;
          break;
        }
        --codes;
        const unsigned defined = highest;
        ptrdiff_t e = Select(code > static_cast<int>(defined), kByteFF, code);
        // The walk's first step comes first and takes no branch (entry 0, with
        // prefix 0 and suffix 0, stands in for a literal), so that the work
        // below is done while its loads are under way.
        uint8_t* p = s.stack + kStackSize;
        unsigned no_escape = 0xFF;
        {
          const bool is_entry = e > 0;
          const ptrdiff_t entry = is_entry ? e : 0;
          const uint8_t byte = s.suffixes[entry];
          p[-1] = byte;
          p -= is_entry ? 1 : 0;
          no_escape = static_cast<unsigned>(byte ^ kRepeatEscape);
          s.ages[entry] = 4;
          const ptrdiff_t prefix = s.prefixes[entry];
          e = is_entry ? prefix : e;
        }
        UpdateStatistics(code);
        const bool full = defined == kMaxEntry;
        unsigned entry = 0;
        if (!full) entry = GrowTable();
        const uint64_t bits_before = bits;
        const unsigned bit_count_before = bit_count;
        const uint8_t* const next_before = next;
        int following = 0;
        if (codes > 0) {
          BulkRefill();
          following = TakeCode();
        }
        const bool plain = WalkOn(e, p, no_escape);
        if (full) entry = FindReusableEntry(s);
        SetEntry(entry, defined, s.stack[stack_pos]);
        previous_code = code;
        const unsigned length = kStackSize - stack_pos;
        if (!plain || length > kShortString) [[unlikely]] {
          bits = bits_before;
          bit_count = bit_count_before;
          next = next_before;
          stop = FastStop::StringLeft;
          break;
        }
        std::memcpy(out, top - length, kShortString);
        out += length;
        stack_pos = kStackSize;
        if (codes == 0) break;
        code = following;
      }
      if (stop != FastStop::Low) break;
    }
    // Every byte written here went through the run-length stage as itself.
    if (out != first_out) s.last_byte = out[-1];
    return stop;
  }

  /// FastRun on a copy whose address is never taken, so that the byte stores
  /// cannot force its fields back to memory; strings it leaves are flushed
  /// here. Returns true at the end code.
  bool FastCodes() {
    for (;;) {
      Decoder d(*this);
      const FastStop stop = d.FastRun();
      Adopt(d);
      if (stop != FastStop::StringLeft) return stop == FastStop::Ended;
      if (!FlushString() || s.repeat_pending) return false;
    }
  }

  void FlushShortString() {
    const unsigned length = kStackSize - stack_pos;
    if (s.repeat_pending || length > 16 || Room() < 16) return;
    std::memcpy(out, s.stack + stack_pos, 16);
    out += length;
    s.last_byte = s.stack[kStackSize - 1];
    stack_pos = kStackSize;
  }

  /// Writes the pending repetitions and string bytes through the run-length
  /// stage; false when the room ran out first.
  bool FlushString() {
    for (;;) {
      if (s.repeat_count > 0) {
        const auto count = static_cast<unsigned>(std::min<size_t>(s.repeat_count, Room()));
        std::memset(out, s.last_byte, count);
        out += count;
        s.repeat_count = static_cast<uint16_t>(s.repeat_count - count);
        if (s.repeat_count > 0) return false;
      }
      if (stack_pos == kStackSize) return true;
      if (out == out_end) return false;
      if (!s.repeat_pending) {
        // Plain bytes go straight through up to the next escape.
        const uint8_t* from = s.stack + stack_pos;
        const size_t limit = std::min<size_t>(kStackSize - stack_pos, Room());
        size_t count = 0;
        while (count < limit && from[count] != kRepeatEscape) {
          out[count] = from[count];
          ++count;
        }
        if (count > 0) {
          s.last_byte = from[count - 1];
          out += count;
          stack_pos += static_cast<unsigned>(count);
          continue;
        }
      }
      const uint8_t byte = s.stack[stack_pos++];
      if (s.repeat_pending) {
        s.repeat_pending = false;
        if (byte == 0) {
          *out++ = kRepeatEscape;
        } else {
          s.repeat_count = static_cast<uint16_t>(byte - 1u);
        }
      } else {
        s.repeat_pending = true;  // the byte is the escape
      }
    }
  }
};

}  // namespace

void InitDictionaryDecoder(uint8_t* work) {
  DictionaryState& s = *new (reinterpret_cast<void*>(AlignedAddress(work))) DictionaryState;
  std::memset(s.history, 0, sizeof s.history);
  s.prefixes[0] = 0;
  s.suffixes[0] = 0;
  StoreLittleEndian64(s.bit_buffer, 0);
  s.bit_count = 0;
  s.code_width = 1;
  s.flag_mode = true;
  s.highest = 0;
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
  Decoder d(s, in, in_count, out, out_room);
  bool need_input = false;
  while (!s.done) {
    if (d.StringPending() || s.repeat_count != 0) [[unlikely]] {
      if (!d.FlushString()) break;
    }
    if (d.previous_code != 0 && !s.repeat_pending) [[likely]] {
      if (d.FastCodes()) {
        s.done = true;
        break;
      }
      if (d.StringPending() || s.repeat_count != 0) continue;
    }

    // Near the end of the input or of the room, after an escape byte and for
    // the first code: one code at a time, its string left to FlushString.
    int code;
    if (!d.ReadCode(code)) [[unlikely]] {
      s.done = last_slice;
      need_input = !last_slice;
      break;
    }
    if (code == 0) [[unlikely]] {
      s.done = true;
      break;
    }
    if (d.TakeString(code)) d.FlushShortString();
  }
  // Whole bytes still buffered that came from this slice go back to it,
  // unless the decoder waits for more input and needs them all.
  const size_t unused = need_input ? 0 : std::min<size_t>(d.bit_count / 8, d.Loaded());
  d.next -= unused;
  d.bit_count -= static_cast<unsigned>(unused * 8);
  d.DropStaleBits();
  d.Save();
  in_count = static_cast<size_t>(d.next - in);
  out_room = static_cast<size_t>(d.out - out);
  return s.done;
}

}  // namespace format
