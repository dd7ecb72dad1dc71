#include "format/decode.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "format/crc16.h"

namespace install {
namespace {

using Bytes = std::vector<uint8_t>;

/// Writes values least significant bit first, as both stream formats read them.
class BitStream {
 public:
  void Put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) PutBit((value >> i) & 1);
  }
  /// Bits in the order they are read, as in "0100".
  void PutBits(const std::string& bits) {
    for (char bit : bits) PutBit(bit == '1' ? 1 : 0);
  }
  void PutBit(unsigned bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (bit << (count_ % 8)));
    ++count_;
  }
  const Bytes& bytes() const { return bytes_; }
  size_t bit_count() const { return count_; }

 private:
  Bytes bytes_;
  size_t count_ = 0;
};

struct Decoded {
  Bytes out;
  size_t consumed = 0;
  bool ended = false;
};

/// Runs a decoder over `stream` with fixed slice sizes, as the extraction does:
/// the rest of a slice is offered again until the decoder has taken it all.
Decoded Decode(format::PackingType type, const Bytes& stream, size_t slice, size_t room) {
  std::vector<uint8_t> work(format::kExtractionWorkAreaSize + 8);
  uint8_t* area = work.data() + 1;  // the decoders accept any alignment
  if (type == format::PackingType::Window) {
    format::InitWindowDecoder(area);
  } else {
    format::InitDictionaryDecoder(area);
  }
  Decoded d;
  Bytes buffer(room);
  for (int calls = 0; calls < 10'000'000 && !d.ended; ++calls) {
    size_t in_count = std::min(slice, stream.size() - d.consumed);
    size_t out_room = room;
    const bool last = d.consumed + in_count == stream.size();
    const uint8_t* in = stream.data() + d.consumed;
    d.ended = type == format::PackingType::Window
                  ? format::DecodeWindow(in, in_count, buffer.data(), out_room, area, last)
                  : format::DecodeDictionary(in, in_count, buffer.data(), out_room, area, last);
    d.consumed += in_count;
    d.out.insert(d.out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(out_room));
  }
  return d;
}

// ---------------------------------------------------------------------------
// Sliding-window method

/// Hand-made window streams over a fixed five-leaf tree:
/// 'A' = 00, 'B' = 01, end = 10, length 3 = 110, length 255 = 111.
/// It also keeps the bytes that a decoder must produce.
class WindowStream {
 public:
  WindowStream() {
    const std::vector<uint32_t> entries = {8 + 257, 8 + 509, 8 + 256, 0, 8 + 'A', 8 + 'B', 4, 2};
    bits_.Put(static_cast<uint32_t>(entries.size()), 16);
    bits_.Put(10, 8);
    for (uint32_t entry : entries) bits_.Put(entry, 10);
  }

  WindowStream& Literal(char c) {
    bits_.PutBits(c == 'A' ? "00" : "01");
    expected_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  /// A match of length 3 or 255 written with `code` and the low bits that the
  /// position counter calls for.
  WindowStream& Match(unsigned length, unsigned distance) {
    bits_.PutBits(length == 3 ? "110" : "111");
    const unsigned low_bits = LowBits(60 + expected_.size());
    const unsigned value = distance - 1;
    bits_.PutBits(PositionCode(value >> low_bits));
    bits_.Put(value & ((1u << low_bits) - 1), low_bits);
    for (unsigned i = 0; i < length; ++i) {
      const ptrdiff_t from = static_cast<ptrdiff_t>(expected_.size()) - distance;
      expected_.push_back(from < 0 ? ' ' : expected_[static_cast<size_t>(from)]);
    }
    return *this;
  }
  WindowStream& End() {
    bits_.PutBits("10");
    return *this;
  }
  /// Appends `count` bytes: 'A' and then runs of it.
  WindowStream& FillTo(size_t size) {
    if (expected_.empty()) Literal('A');
    while (expected_.size() + 255 <= size) Match(255, 1);
    while (expected_.size() + 3 <= size) Match(3, 1);
    while (expected_.size() < size) Literal('A');
    return *this;
  }

  const Bytes& bytes() const { return bits_.bytes(); }
  const Bytes& expected() const { return expected_; }

  /// Independent statement of the low-bit rule: none below 64, floor(log2(P/32))
  /// up to 4095, 7 from 4096 on.
  static unsigned LowBits(size_t counter) {
    if (counter < 64) return 0;
    if (counter >= 4096) return 7;
    unsigned n = 0;
    while ((counter / 32) >> (n + 1) != 0) ++n;
    return n;
  }

 private:
  static std::string PositionCode(unsigned code) {
    switch (code) {
      case 0:
        return "000";
      case 1:
        return "0100";
      case 2:
        return "0010";
      case 12:
        return "101000";
      case 63:
        return "11111111";
    }
    ADD_FAILURE() << "position code " << code << " not in the test table";
    return "";
  }

  BitStream bits_;
  Bytes expected_;
};

void ExpectDecodes(const WindowStream& stream) {
  for (size_t slice : {size_t{1}, size_t{3}, format::kSliceSize}) {
    for (size_t room : {size_t{1}, size_t{7}, format::kSliceSize}) {
      const Decoded d = Decode(format::PackingType::Window, stream.bytes(), slice, room);
      EXPECT_TRUE(d.ended) << "slice " << slice << " room " << room;
      EXPECT_EQ(d.out, stream.expected()) << "slice " << slice << " room " << room;
      EXPECT_EQ(d.consumed, stream.bytes().size()) << "slice " << slice << " room " << room;
    }
  }
}

TEST(WindowDecoder, FirstMatchAtDistanceOneWritesSpaces) {
  WindowStream stream;
  stream.Match(3, 1).End();
  ASSERT_EQ(stream.expected(), Bytes(3, ' '));
  ExpectDecodes(stream);
}

TEST(WindowDecoder, LowBitsFollowThePositionCounter) {
  // Counter 63 (three bytes written): no low bits, distance 2 is code 1.
  WindowStream at63;
  at63.Literal('A').Literal('B').Literal('A').Match(3, 2).Literal('B').End();
  ASSERT_EQ(at63.expected(), Bytes({'A', 'B', 'A', 'B', 'A', 'B', 'B'}));
  ExpectDecodes(at63);

  // Counter 64: one low bit, distance 2 is code 0 with low bit 1.
  WindowStream at64;
  at64.Literal('A').Literal('B').Literal('A').Literal('B').Match(3, 2).Literal('A').End();
  ExpectDecodes(at64);
}

TEST(WindowDecoder, SevenLowBitsFromCounter4096) {
  // 4035 bytes written (counter 4095) still take six low bits, 4036 take seven;
  // a wrong count shifts every later code.
  for (size_t written : {size_t{4035}, size_t{4036}}) {
    WindowStream stream;
    stream.FillTo(written - 1).Literal('B').Match(3, 65).Literal('B').Match(3, 2).End();
    ExpectDecodes(stream);
  }
}

TEST(WindowDecoder, DistancesReachIntoTheSpaceFilledWindow) {
  WindowStream stream;
  stream.FillTo(5000).Match(3, 8192).Literal('B').End();
  ASSERT_EQ(Bytes(stream.expected().end() - 4, stream.expected().end()),
            Bytes({' ', ' ', ' ', 'B'}));
  ExpectDecodes(stream);
}

TEST(WindowDecoder, LongMatchesAndOverlappingCopies) {
  WindowStream stream;
  stream.Literal('A').Literal('B').Match(255, 2).Match(255, 1).Literal('A').Match(3, 2).End();
  ExpectDecodes(stream);
}

TEST(WindowDecoder, StopsAtTheEndSymbolLeavingLaterBytes) {
  WindowStream stream;
  stream.Literal('A').End();
  Bytes bytes = stream.bytes();
  const size_t stream_size = bytes.size();
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
  const Decoded d =
      Decode(format::PackingType::Window, bytes, format::kSliceSize, format::kSliceSize);
  EXPECT_TRUE(d.ended);
  EXPECT_EQ(d.out, Bytes({'A'}));
  EXPECT_EQ(d.consumed, stream_size);
}

TEST(WindowDecoder, CutShortStreamEndsWithTheLastSlice) {
  WindowStream stream;
  stream.FillTo(600).Literal('B').End();
  Bytes bytes = stream.bytes();
  bytes.resize(bytes.size() - 2);
  const Decoded d = Decode(format::PackingType::Window, bytes, 5, format::kSliceSize);
  EXPECT_TRUE(d.ended);
  ASSERT_LT(d.out.size(), stream.expected().size());
  EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), stream.expected().begin()));
}

struct BadHeader {
  const char* name;
  uint32_t entries;
  uint32_t width;
};

TEST(WindowDecoder, InvalidHeaderEndsAtOnceWithoutOutput) {
  for (const BadHeader& h :
       {BadHeader{"630 entries", 630, 10}, BadHeader{"65535 entries", 65535, 10},
        BadHeader{"no entries", 0, 9}, BadHeader{"one entry", 1, 9}, BadHeader{"width 0", 4, 0},
        BadHeader{"width 11", 4, 11}}) {
    BitStream bits;
    bits.Put(h.entries, 16);
    bits.Put(h.width, 8);
    for (int i = 0; i < 64; ++i) bits.Put(0x5A, 8);
    for (size_t slice : {size_t{1}, format::kSliceSize}) {
      const Decoded d =
          Decode(format::PackingType::Window, bits.bytes(), slice, format::kSliceSize);
      EXPECT_TRUE(d.ended) << h.name;
      EXPECT_TRUE(d.out.empty()) << h.name;
      EXPECT_LT(d.consumed, bits.bytes().size()) << h.name;
    }
  }
}

struct DamagedTree {
  const char* name;
  std::vector<uint32_t> entries;
};

TEST(WindowDecoder, DamagedTreesEndTheStream) {
  const std::vector<DamagedTree> trees = {
      {"root loops to itself", {0, 1, 2, 2}},
      {"node points past the last entry", {3, 3, 3, 3}},
      {"two nodes point at each other", {2, 2, 0, 0}},
      {"deep loop below the first-level table", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8}},
  };
  for (const DamagedTree& t : trees) {
    BitStream bits;
    bits.Put(static_cast<uint32_t>(t.entries.size()), 16);
    bits.Put(10, 8);
    for (uint32_t e : t.entries) bits.Put(e, 10);
    for (int i = 0; i < 2000; ++i) bits.Put(0x00, 8);
    for (size_t slice : {size_t{1}, format::kSliceSize}) {
      const Decoded d =
          Decode(format::PackingType::Window, bits.bytes(), slice, format::kSliceSize);
      EXPECT_TRUE(d.ended) << t.name;
      EXPECT_TRUE(d.out.empty()) << t.name;
    }
  }
}

TEST(WindowDecoder, ACodeThatLeadsNowhereEndsAfterItsBitsWhateverTheSlicing) {
  // 'A' = 0, 'B' = 10, and 11 leads to a node past the last entry.
  const std::vector<uint32_t> entries = {6 + 256, 6 + 256, 6 + 'B', 5, 6 + 'A', 2};
  BitStream bits;
  bits.Put(static_cast<uint32_t>(entries.size()), 16);
  bits.Put(10, 8);
  for (uint32_t e : entries) bits.Put(e, 10);
  Bytes expected;
  for (int i = 0; i < 300 || bits.bit_count() % 8 != 0; ++i) {
    const bool b = i % 3 == 0;
    bits.PutBits(b ? "10" : "0");
    expected.push_back(b ? 'B' : 'A');
  }
  // The bad code starts a byte, so that its bits decide how many are consumed.
  bits.PutBits("11");
  const size_t stream_size = bits.bytes().size();
  for (int i = 0; i < 16; ++i) bits.Put(0xFF, 8);
  for (size_t slice : {size_t{1}, size_t{3}, format::kSliceSize}) {
    const Decoded d = Decode(format::PackingType::Window, bits.bytes(), slice, format::kSliceSize);
    EXPECT_TRUE(d.ended) << slice;
    EXPECT_EQ(d.out, expected) << slice;
    EXPECT_EQ(d.consumed, stream_size) << slice;
  }
}

TEST(WindowDecoder, EndedDecoderStaysEnded) {
  WindowStream stream;
  stream.Literal('A').End();
  std::vector<uint8_t> work(format::kWindowWorkAreaSize);
  format::InitWindowDecoder(work.data());
  uint8_t out[16];
  size_t in_count = stream.bytes().size();
  size_t room = sizeof out;
  ASSERT_TRUE(format::DecodeWindow(stream.bytes().data(), in_count, out, room, work.data(), true));
  in_count = stream.bytes().size();
  room = sizeof out;
  EXPECT_TRUE(format::DecodeWindow(stream.bytes().data(), in_count, out, room, work.data(), true));
  EXPECT_EQ(in_count, 0u);
  EXPECT_EQ(room, 0u);
}

// ---------------------------------------------------------------------------
// Adaptive dictionary method

/// Codes in flag mode, where a literal is always a 0 flag and 8 bits.
class DictionaryStream {
 public:
  DictionaryStream& Literal(uint8_t byte) {
    bits_.Put(0, 1);
    bits_.Put(byte, 8);
    return *this;
  }
  DictionaryStream& Code(uint32_t code, unsigned width) {
    bits_.Put(1, 1);
    bits_.Put(code, width);
    return *this;
  }
  DictionaryStream& End(unsigned width) { return Code(0, width); }
  const Bytes& bytes() const { return bits_.bytes(); }

 private:
  BitStream bits_;
};

void ExpectDictionaryDecodes(const DictionaryStream& stream, const Bytes& expected) {
  for (size_t slice : {size_t{1}, size_t{2}, format::kSliceSize}) {
    for (size_t room : {size_t{1}, size_t{3}, format::kSliceSize}) {
      const Decoded d = Decode(format::PackingType::Dictionary, stream.bytes(), slice, room);
      EXPECT_TRUE(d.ended) << "slice " << slice << " room " << room;
      EXPECT_EQ(d.out, expected) << "slice " << slice << " room " << room;
      EXPECT_EQ(d.consumed, stream.bytes().size()) << "slice " << slice << " room " << room;
    }
  }
}

TEST(DictionaryDecoder, EndCodeFirstGivesAnEmptyFile) {
  DictionaryStream stream;
  stream.End(1);
  ASSERT_EQ(stream.bytes(), Bytes({0x01}));
  ExpectDictionaryDecodes(stream, {});
}

struct RunCase {
  const char* name;
  Bytes literals;
  Bytes expected;
};

TEST(DictionaryDecoder, RunLengthStage) {
  const std::vector<RunCase> cases = {
      {"count repeats the last byte", {0x41, 0x90, 0x05}, Bytes(5, 0x41)},
      {"count 0 is a plain 0x90 and keeps the byte to repeat",
       {0x41, 0x90, 0x00, 0x90, 0x03},
       {0x41, 0x90, 0x41, 0x41}},
      {"the byte to repeat starts as 0", {0x90, 0x03, 0x42}, {0x00, 0x00, 0x42}},
      {"count 1 adds nothing", {0x43, 0x90, 0x01, 0x44}, {0x43, 0x44}},
      {"the count byte may be 0x90", {0x45, 0x90, 0x90}, Bytes(0x90, 0x45)},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Literal codes: the first defines nothing; each later one defines an
    // entry, and the width follows the highest entry (1, 2, 2, 3, 3, 3, 3, 4...).
    DictionaryStream stream;
    for (uint8_t byte : c.literals) stream.Literal(byte);
    const unsigned entries = static_cast<unsigned>(c.literals.size()) - 1;
    stream.End(static_cast<unsigned>(std::bit_width(entries)));
    ExpectDictionaryDecodes(stream, c.expected);
  }
}

TEST(DictionaryDecoder, DictionaryCodesNameStringsAndAnUndefinedCodeGivesFF) {
  // 'a'; code 1 names no entry yet and writes 0xFF, defining entry 1 = 'a' FF;
  // code 1 then writes 'a' FF and defines entry 2 = entry 1 + 'a' (width 2);
  // 'b' defines entry 3 = entry 1 + 'b'; code 2 defines entry 4 (width 3).
  DictionaryStream stream;
  stream.Literal('a').Code(1, 1).Code(1, 1).Literal('b').Code(2, 2).Code(3, 3).End(3);
  ExpectDictionaryDecodes(stream, {'a', 0xFF, 'a', 0xFF, 'b', 'a', 0xFF, 'a', 'a', 0xFF, 'b'});
}

TEST(DictionaryDecoder, FullTableReusesEntriesByAge) {
  // 7936 literals fill entries 1..7935 (all of age 2). The next literal X
  // reuses entry 2: the scan from entry 2 all the way round to entry 1 finds
  // no lower age. Code 2 then ages entry 2 to 4, and the next scan stops at
  // entry 3, whose age runs out, and reuses it for X + first byte of code 2.
  DictionaryStream stream;
  Bytes expected;
  auto byte_at = [](size_t i) { return static_cast<uint8_t>('a' + i % 26); };
  for (size_t i = 0; i < 7936; ++i) {
    stream.Literal(byte_at(i));
    expected.push_back(byte_at(i));
  }
  const uint8_t x = 'X';
  const uint8_t last = byte_at(7935);
  stream.Literal(x).Code(2, 13).Code(3, 13).End(13);
  expected.insert(expected.end(), {x, last, x, x, last});
  ExpectDictionaryDecodes(stream, expected);
}

TEST(DictionaryDecoder, CutShortStreamEndsWithTheLastSlice) {
  DictionaryStream stream;
  stream.Literal('a').Literal('b').Code(1, 1);
  Bytes bytes = stream.bytes();  // no end code: the last code's bits run out
  const Decoded d = Decode(format::PackingType::Dictionary, bytes, 1, format::kSliceSize);
  EXPECT_TRUE(d.ended);
  EXPECT_EQ(d.out, Bytes({'a', 'b', 'a', 'b'}));
}

TEST(DictionaryDecoder, LoopedChainsStayInsideTheStack) {
  // A full table, then random dictionary codes among literals (few enough to
  // stay in flag mode): reused entries tie chains into loops, which must
  // neither hang the decoder nor take it outside its tables.
  std::mt19937 rng(7);
  DictionaryStream stream;
  for (int i = 0; i < 7936; ++i) stream.Literal(static_cast<uint8_t>(rng()));
  for (int i = 0; i < 4000; ++i) {
    if (i % 4 == 0) {
      stream.Code(static_cast<uint32_t>(1 + rng() % 7935), 13);
    } else {
      stream.Literal(static_cast<uint8_t>(rng()));
    }
  }
  stream.End(13);
  const Decoded whole = Decode(format::PackingType::Dictionary, stream.bytes(), format::kSliceSize,
                               format::kSliceSize);
  EXPECT_TRUE(whole.ended);
  EXPECT_EQ(whole.consumed, stream.bytes().size());
  const Decoded sliced = Decode(format::PackingType::Dictionary, stream.bytes(), 3, 1000);
  EXPECT_EQ(sliced.out, whole.out);
}

// ---------------------------------------------------------------------------
// CRC-16/ARC

uint16_t BitwiseCrc(const Bytes& data) {
  uint16_t crc = 0;
  for (uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
  }
  return crc;
}

TEST(Crc16, CheckValues) {
  const std::string check = "123456789";
  EXPECT_EQ(format::Crc16Update(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()),
            0xBB3D);
  EXPECT_EQ(format::Crc16Update(0, nullptr, 0), 0);
  const Bytes one = {0x01};
  EXPECT_EQ(format::Crc16Update(0, one.data(), 1), 0xC0C1);
}

TEST(Crc16, AnySplitGivesTheBitwiseResult) {
  std::mt19937 rng(3);
  for (size_t size = 0; size < 70; ++size) {
    Bytes data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const size_t split = size == 0 ? 0 : rng() % size;
    uint16_t crc = format::Crc16Update(0, data.data(), split);
    crc = format::Crc16Update(crc, data.data() + split, size - split);
    EXPECT_EQ(crc, BitwiseCrc(data)) << "size " << size << " split " << split;
  }
}

// Long runs take another path than short ones: around and far past the
// length where it starts, split anywhere, the result is the bitwise one.
TEST(Crc16, LongRunsGiveTheBitwiseResult) {
  std::mt19937 rng(5);
  for (const size_t size :
       {127, 128, 129, 143, 144, 191, 192, 255, 256, 257, 1000, 4109, 65536 + 7}) {
    Bytes data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const uint16_t expected = BitwiseCrc(data);
    EXPECT_EQ(format::Crc16Update(0, data.data(), size), expected) << "size " << size;
    for (const size_t split : {size_t{1}, size_t{17}, size / 2, size - 129, size - 1}) {
      if (split > size) continue;
      uint16_t crc = format::Crc16Update(0, data.data(), split);
      crc = format::Crc16Update(crc, data.data() + split, size - split);
      EXPECT_EQ(crc, expected) << "size " << size << " split " << split;
    }
  }
  const Bytes ones(300, 0xFF);
  EXPECT_EQ(format::Crc16Update(0xFFFF, ones.data(), ones.size()), [&] {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : ones) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  }());
}

}  // namespace
}  // namespace install
