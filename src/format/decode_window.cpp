// Sliding-window method (packing type 0x90): a per-file code tree for
// literals, the end symbol and match lengths, fixed position codes for the
// distances, and an 8192-byte history that starts out as spaces.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "format/decode.h"
#include "format/decode_window.h"

namespace format {
namespace {

constexpr unsigned kWindowSize = 8192;
constexpr unsigned kMaxTreeEntries = 629;
constexpr unsigned kMaxEntryWidth = 10;
// Tree entries are kept packed at 10 bits each; the spare byte lets the
// two-byte load of the last entry stay inside the array.
constexpr unsigned kPackedTreeBytes = (kMaxTreeEntries * kMaxEntryWidth + 7) / 8 + 1;
constexpr unsigned kEndSymbol = 256;
constexpr unsigned kStartCounter = 60;
constexpr unsigned kMaxCounter = 65535;
// A walk through a sound tree visits every node at most once; a longer one
// runs in a loop that a damaged tree contains.
constexpr unsigned kMaxWalkDepth = kMaxTreeEntries;

// First-level lookup of the code tree, built on the stack for each call that
// decodes in bulk: kTableBits bits of input give a symbol and its code length,
// or the tree node where a longer code continues.
constexpr unsigned kTableBits = 10;
constexpr unsigned kTableSize = 1u << kTableBits;
// A code that leads nowhere: this mark with the code's length. Its bits are
// taken before the stream ends, as a walk a bit at a time takes them, so
// that where the stream ends does not depend on how it was sliced.
constexpr uint16_t kInvalidEntry = 0xFFF0;
// The bulk loop needs eight readable input bytes for its refill; its copies
// move eight bytes at a time and may write up to kCopySlack bytes too many.
constexpr size_t kBulkInput = 8;
constexpr size_t kCopySlack = 8;

enum class Phase : uint8_t { Count, Width, Entries, Symbol, Distance, Copy, Done };

struct WindowState {
  uint8_t window[kWindowSize];  // the last 8192 bytes before this call, oldest first
  // The tree follows the window, so a copy that reads up to seven bytes past
  // the window's end stays inside the state.
  uint8_t tree[kPackedTreeBytes];
  uint32_t bit_buffer;  // bits of consumed bytes not yet used, first bit lowest
  uint16_t entry_count;
  uint16_t counter;    // the position counter: 60 plus the bytes written, at most 65535
  uint16_t walk_node;  // Symbol: tree index of the node being walked; Entries: entries read
  uint16_t walk_depth;
  uint16_t length;  // Distance: the match length; Copy: match bytes still to write
  uint16_t distance;
  uint8_t bit_count;
  uint8_t entry_width;
  Phase phase;
};
static_assert(sizeof(WindowState) + alignof(WindowState) - 1 <= kWindowWorkAreaSize);

WindowState& StateIn(uint8_t* work) {
  auto address = reinterpret_cast<uintptr_t>(work);
  address = (address + alignof(WindowState) - 1) & ~uintptr_t{alignof(WindowState) - 1};
  return *std::launder(reinterpret_cast<WindowState*>(address));
}

// Maps the next 8 bits (first bit lowest) to code | length << 8.
constexpr std::array<uint16_t, 256> MakePositionTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned code = 0; code < kPositionCodes.size(); ++code) {
    const PositionCode position = kPositionCodes[code];
    for (unsigned rest = 0; rest < (256u >> position.length); ++rest) {
      table[position.bits | (rest << position.length)] =
          static_cast<uint16_t>(code | (unsigned{position.length} << 8));
    }
  }
  return table;
}
constexpr std::array<uint16_t, 256> kPositionTable = MakePositionTable();

unsigned TreeEntry(const WindowState& s, unsigned index) {
  const unsigned bit = index * kMaxEntryWidth;
  const unsigned pair = s.tree[bit / 8] | (unsigned{s.tree[bit / 8 + 1]} << 8);
  return (pair >> (bit % 8)) & 0x3FF;
}

void SetTreeEntry(WindowState& s, unsigned index, unsigned value) {
  const unsigned bit = index * kMaxEntryWidth;
  unsigned pair = s.tree[bit / 8] | (unsigned{s.tree[bit / 8 + 1]} << 8);
  pair = (pair & ~(0x3FFu << (bit % 8))) | (value << (bit % 8));
  s.tree[bit / 8] = static_cast<uint8_t>(pair);
  s.tree[bit / 8 + 1] = static_cast<uint8_t>(pair >> 8);
}

uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

/// One call's view of the input, the output and the bit buffer.
struct WindowCall {
  const uint8_t* next;
  const uint8_t* in_end;
  size_t loaded = 0;  // bytes taken from this call's input into the buffer
  uint64_t bits;
  unsigned bit_count;
  uint8_t* out_start;
  uint8_t* out;
  uint8_t* out_end;
  bool last_slice;
  uint16_t* table;  // kTableSize entries on the caller's stack, built when first needed
  bool table_built = false;

  size_t Produced() const { return static_cast<size_t>(out - out_start); }
  size_t Room() const { return static_cast<size_t>(out_end - out); }
  bool BulkPossible() const {
    return static_cast<size_t>(in_end - next) >= kBulkInput && out < out_end;
  }

  // Takes whole bytes while they fit; the buffer holds exactly bit_count bits.
  void Refill() {
    while (bit_count <= 56 && next < in_end) {
      bits |= uint64_t{*next++} << bit_count;
      bit_count += 8;
      ++loaded;
    }
  }
  // Needs kBulkInput readable bytes. Leaves 56..63 valid bits and, above them,
  // the low bits of the next byte, which the following refill ORs in again.
  void BulkRefill() {
    bits |= LoadLittleEndian64(next) << bit_count;
    const unsigned taken = (63 - bit_count) / 8;
    next += taken;
    loaded += taken;
    bit_count |= 56;
  }
  void DropStaleBits() {
    if (bit_count < 64) bits &= (uint64_t{1} << bit_count) - 1;
  }
  void Consume(unsigned count) {
    bits >>= count;
    bit_count -= count;
  }
  // True when `count` bits are buffered; refills first.
  bool Has(unsigned count) {
    if (bit_count < count) Refill();
    return bit_count >= count;
  }
};

/// Builds the first-level lookup level by level: doubling the table copies the
/// codes that are complete, and only the open nodes of each depth are walked.
void BuildTable(const WindowState& s, WindowCall& c) {
  const unsigned n = s.entry_count;
  struct Open {
    uint16_t pattern;
    uint16_t node;
  };
  std::array<Open, kTableSize> open_a;
  std::array<Open, kTableSize> open_b;
  Open* open = open_a.data();
  Open* next_open = open_b.data();
  size_t open_count = 1;
  open[0] = {0, static_cast<uint16_t>(n - 2)};
  c.table[0] = static_cast<uint16_t>(kInvalidEntry | 1u);
  for (unsigned depth = 0; depth < kTableBits; ++depth) {
    const unsigned size = 1u << depth;
    std::memcpy(&c.table[size], &c.table[0], size * sizeof(uint16_t));
    size_t next_count = 0;
    for (size_t i = 0; i < open_count; ++i) {
      for (unsigned bit = 0; bit < 2; ++bit) {
        const unsigned pattern = open[i].pattern | (bit << depth);
        const unsigned entry = TreeEntry(s, open[i].node + bit);
        if (entry >= n) {
          c.table[pattern] = static_cast<uint16_t>(((entry - n) << 4) | (depth + 1));
        } else if (entry + 1 >= n) {
          c.table[pattern] = static_cast<uint16_t>(kInvalidEntry | (depth + 1));
        } else {
          next_open[next_count++] = {static_cast<uint16_t>(pattern), static_cast<uint16_t>(entry)};
        }
      }
    }
    std::swap(open, next_open);
    open_count = next_count;
  }
  for (size_t i = 0; i < open_count; ++i) {
    c.table[open[i].pattern] = static_cast<uint16_t>(open[i].node << 4);
  }
  c.table_built = true;
}

unsigned Counter(const WindowState& s, const WindowCall& c) {
  return static_cast<unsigned>(std::min<size_t>(kMaxCounter, s.counter + c.Produced()));
}

/// Copies `count` match bytes (no more than the room) from `distance` behind,
/// exactly.
void CopyMatch(const WindowState& s, WindowCall& c, size_t count, unsigned distance) {
  const size_t produced = c.Produced();
  if (distance > produced) {
    // The source begins before this call's output, in the window.
    const size_t early = std::min<size_t>(count, distance - produced);
    std::memcpy(c.out, s.window + kWindowSize - (distance - produced), early);
    c.out += early;
    count -= early;
    if (count == 0) return;
  }
  const uint8_t* from = c.out - distance;
  if (distance >= count) {
    std::memcpy(c.out, from, count);
  } else {
    for (size_t i = 0; i < count; ++i) c.out[i] = from[i];
  }
  c.out += count;
}

/// Eight bytes at a time from `from` to `to` until `count` are done; writes
/// up to seven bytes more. Overlap is allowed when `to` lies 8 or more bytes
/// after `from`.
void CopyEights(uint8_t* to, const uint8_t* from, size_t count) {
  uint8_t* const stop = to + count;
  do {
    std::memcpy(to, from, 8);
    to += 8;
    from += 8;
  } while (to < stop);
}

/// Match copy of the bulk loop, where room for count + kCopySlack is known.
void CopyMatchBulk(const WindowState& s, WindowCall& c, size_t count, unsigned distance) {
  const size_t produced = c.Produced();
  uint8_t* const stop = c.out + count;
  if (distance > produced) {
    const size_t early = std::min<size_t>(count, distance - produced);
    CopyEights(c.out, s.window + kWindowSize - (distance - produced), early);
    c.out += early;
    count -= early;
    if (count == 0) return;
  }
  const uint8_t* from = c.out - distance;
  if (distance >= 8) {
    CopyEights(c.out, from, count);
  } else if (distance == 1) {
    std::memset(c.out, from[0], count);
  } else {
    for (uint8_t* to = c.out; to < stop; ++to, ++from) *to = *from;
  }
  c.out = stop;
}

enum class Step { Continue, NeedInput, RoomFull, End };

Step Finish(WindowState& s, Step step) {
  if (step == Step::End) s.phase = Phase::Done;
  return step;
}

/// Not enough bits: the end of the last slice ends the stream, otherwise the
/// call waits for the next slice.
Step OutOfInput(WindowState& s, const WindowCall& c) {
  return c.last_slice ? Finish(s, Step::End) : Step::NeedInput;
}

Step ReadHeader(WindowState& s, WindowCall& c) {
  if (s.phase == Phase::Count) {
    if (!c.Has(16)) return OutOfInput(s, c);
    s.entry_count = static_cast<uint16_t>(c.bits & 0xFFFF);
    c.Consume(16);
    if (s.entry_count > kMaxTreeEntries || s.entry_count < 2) return Finish(s, Step::End);
    s.phase = Phase::Width;
  }
  if (s.phase == Phase::Width) {
    if (!c.Has(8)) return OutOfInput(s, c);
    s.entry_width = static_cast<uint8_t>(c.bits & 0xFF);
    c.Consume(8);
    if (s.entry_width == 0 || s.entry_width > kMaxEntryWidth) return Finish(s, Step::End);
    s.walk_node = 0;
    s.phase = Phase::Entries;
  }
  const unsigned width = s.entry_width;
  while (s.walk_node < s.entry_count) {
    if (!c.Has(width)) return OutOfInput(s, c);
    SetTreeEntry(s, s.walk_node++, static_cast<unsigned>(c.bits & ((1u << width) - 1)));
    c.Consume(width);
  }
  s.walk_node = static_cast<uint16_t>(s.entry_count - 2);
  s.walk_depth = 0;
  s.phase = Phase::Symbol;
  return Step::Continue;
}

/// After a symbol: writes a literal, ends the stream, or awaits a distance.
Step TakeSymbol(WindowState& s, WindowCall& c, unsigned symbol) {
  if (symbol < kEndSymbol) {
    *c.out++ = static_cast<uint8_t>(symbol);
    return Step::Continue;
  }
  if (symbol == kEndSymbol) return Finish(s, Step::End);
  s.length = static_cast<uint16_t>(symbol - 254);
  s.phase = Phase::Distance;
  return Step::Continue;
}

/// Walks the tree a bit at a time from where the walk stands.
Step WalkSymbol(WindowState& s, WindowCall& c) {
  const unsigned n = s.entry_count;
  for (;;) {
    if (!c.Has(1)) return OutOfInput(s, c);
    const unsigned entry = TreeEntry(s, s.walk_node + static_cast<unsigned>(c.bits & 1));
    c.Consume(1);
    if (entry >= n) {
      s.walk_node = static_cast<uint16_t>(n - 2);
      s.walk_depth = 0;
      return TakeSymbol(s, c, entry - n);
    }
    if (entry + 1 >= n || ++s.walk_depth > kMaxWalkDepth) return Finish(s, Step::End);
    s.walk_node = static_cast<uint16_t>(entry);
  }
}

Step ReadDistance(WindowState& s, WindowCall& c) {
  const unsigned low_bits = LowBitCount(Counter(s, c));
  c.Has(8 + low_bits);
  // The position codes are prefix-free and fill the 8-bit space, so a lookup
  // with missing bits as zeros is right whenever the code's own bits are there.
  const unsigned position = kPositionTable[c.bits & 0xFF];
  const unsigned code_length = position >> 8;
  if (c.bit_count < code_length + low_bits) return OutOfInput(s, c);
  c.Consume(code_length);
  const unsigned low = static_cast<unsigned>(c.bits & ((1u << low_bits) - 1));
  c.Consume(low_bits);
  s.distance = static_cast<uint16_t>((((position & 0x3F) << low_bits) | low) + 1);
  s.phase = Phase::Copy;
  return Step::Continue;
}

Step CopyPending(WindowState& s, WindowCall& c) {
  const size_t count = std::min<size_t>(s.length, c.Room());
  CopyMatch(s, c, count, s.distance);
  s.length = static_cast<uint16_t>(s.length - count);
  if (s.length > 0) return Step::RoomFull;
  s.phase = Phase::Symbol;
  return Step::Continue;
}

/// Decodes whole symbols while eight input bytes are there and room is left;
/// leaves in phase Symbol at the root, or in the phase it stopped in.
Step DecodeBulk(WindowState& s, WindowCall& c) {
  if (!c.table_built) BuildTable(s, c);
  // Past 4036 bytes the position counter always calls for 7 low bits.
  const bool seven_low_bits = LowBitCount(Counter(s, c)) == 7;
  Step step = Step::Continue;
  while (c.BulkPossible()) {
    c.BulkRefill();
    const unsigned entry = c.table[c.bits & (kTableSize - 1)];
    const unsigned code_length = entry & 0xF;
    if (code_length == 0) {
      // A code longer than the table: the walk goes on from that node.
      c.Consume(kTableBits);
      s.walk_node = static_cast<uint16_t>(entry >> 4);
      s.walk_depth = kTableBits;
      break;
    }
    if (entry >= kInvalidEntry) {
      c.Consume(code_length);
      step = Finish(s, Step::End);
      break;
    }
    c.Consume(code_length);
    const unsigned symbol = entry >> 4;
    if (symbol < kEndSymbol) {
      *c.out++ = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == kEndSymbol) {
      step = Finish(s, Step::End);
      break;
    }
    const unsigned length = symbol - 254;
    const unsigned position = kPositionTable[c.bits & 0xFF];
    c.Consume(position >> 8);
    const unsigned low_bits = seven_low_bits ? 7 : LowBitCount(Counter(s, c));
    const unsigned low = static_cast<unsigned>(c.bits & ((1u << low_bits) - 1));
    c.Consume(low_bits);
    const unsigned distance = (((position & 0x3F) << low_bits) | low) + 1;
    if (length + kCopySlack <= c.Room()) {
      CopyMatchBulk(s, c, length, distance);
      continue;
    }
    // The room ends inside the match: the rest waits for the next call.
    s.length = static_cast<uint16_t>(length);
    s.distance = static_cast<uint16_t>(distance);
    s.phase = Phase::Copy;
    break;
  }
  c.DropStaleBits();
  return step;
}

/// Decodes the next symbol: in bulk when there is input and room for it,
/// else through the lookup table when it is built and the bits are there,
/// else a bit at a time.
Step SymbolStep(WindowState& s, WindowCall& c) {
  if (c.Room() == 0) return Step::RoomFull;
  if (s.walk_depth == 0) {
    if (c.BulkPossible()) return DecodeBulk(s, c);
    if (c.table_built) {
      c.Has(kTableBits);
      const unsigned entry = c.table[c.bits & (kTableSize - 1)];
      const unsigned code_length = entry & 0xF;
      const bool all_bits = c.bit_count >= kTableBits;
      if (entry >= kInvalidEntry) {
        if (code_length <= c.bit_count) {
          c.Consume(code_length);
          return Finish(s, Step::End);
        }
      } else if (code_length == 0) {
        if (all_bits) {
          c.Consume(kTableBits);
          s.walk_node = static_cast<uint16_t>(entry >> 4);
          s.walk_depth = kTableBits;
        }
      } else if (code_length <= c.bit_count) {
        c.Consume(code_length);
        return TakeSymbol(s, c, entry >> 4);
      }
    }
  }
  return WalkSymbol(s, c);
}

Step DecodeSteps(WindowState& s, WindowCall& c) {
  for (;;) {
    Step step = Step::Continue;
    switch (s.phase) {
      case Phase::Count:
      case Phase::Width:
      case Phase::Entries:
        step = ReadHeader(s, c);
        break;
      case Phase::Symbol:
        step = SymbolStep(s, c);
        break;
      case Phase::Distance:
        step = ReadDistance(s, c);
        break;
      case Phase::Copy:
        step = CopyPending(s, c);
        break;
      case Phase::Done:
        return Step::End;
    }
    if (step != Step::Continue) return step;
  }
}

/// Shifts this call's output in behind the window and advances the counter.
void KeepHistory(WindowState& s, const WindowCall& c) {
  const size_t produced = c.Produced();
  const size_t keep = std::min<size_t>(produced, kWindowSize);
  std::memmove(s.window, s.window + keep, kWindowSize - keep);
  std::memcpy(s.window + kWindowSize - keep, c.out - keep, keep);
  s.counter = static_cast<uint16_t>(Counter(s, c));
}

}  // namespace

size_t WorkAreaSize(PackingType type) {
  switch (type) {
    case PackingType::Dictionary:
      return kDictionaryWorkAreaSize;
    case PackingType::Window:
      return kWindowWorkAreaSize;
    case PackingType::Stored:
      break;
  }
  return 0;
}

void InitWindowDecoder(uint8_t* work) {
  auto address = reinterpret_cast<uintptr_t>(work);
  address = (address + alignof(WindowState) - 1) & ~uintptr_t{alignof(WindowState) - 1};
  WindowState& s = *new (reinterpret_cast<void*>(address)) WindowState;
  std::memset(s.window, ' ', sizeof s.window);
  std::memset(s.tree, 0, sizeof s.tree);
  s.bit_buffer = 0;
  s.bit_count = 0;
  s.entry_count = 0;
  s.entry_width = 0;
  s.counter = kStartCounter;
  s.walk_node = 0;
  s.walk_depth = 0;
  s.length = 0;
  s.distance = 0;
  s.phase = Phase::Count;
}

bool DecodeWindow(const uint8_t* in, size_t& in_count, uint8_t* out, size_t& out_room,
                  uint8_t* work, bool last_slice) {
  WindowState& s = StateIn(work);
  uint16_t table[kTableSize];
  WindowCall c{.next = in,
               .in_end = in + in_count,
               .bits = s.bit_buffer,
               .bit_count = s.bit_count,
               .out_start = out,
               .out = out,
               .out_end = out + out_room,
               .last_slice = last_slice,
               .table = table};
  const Step step = DecodeSteps(s, c);
  // Whole bytes still buffered that came from this slice go back to it,
  // unless the decoder waits for more input and needs them all.
  const size_t unused = step == Step::NeedInput ? 0 : std::min<size_t>(c.bit_count / 8, c.loaded);
  c.next -= unused;
  c.bit_count -= static_cast<unsigned>(unused * 8);
  c.DropStaleBits();
  s.bit_buffer = static_cast<uint32_t>(c.bits);
  s.bit_count = static_cast<uint8_t>(c.bit_count);
  KeepHistory(s, c);
  in_count = static_cast<size_t>(c.next - in);
  out_room = c.Produced();
  return step == Step::End;
}

}  // namespace format
