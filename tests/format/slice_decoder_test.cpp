// The slice decoder that the extraction, the decoding ahead and the vendor
// tool share: any slicing of the stored bytes and any output room give the
// same bytes and the same judgement, and a record that lies about a size is
// caught, whichever way it lies and wherever the stream goes wrong.
#include "format/slice_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format/encode.h"

namespace format {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, unsigned seed) {
  static const char* const kWords[] = {"disk ", "drive ", "file ", "setup ", "\r\n", "0123456789"};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    if (random() % 9 == 0) {
      for (int i = 0; i < 30 && bytes.size() < size; ++i)
        bytes.push_back(static_cast<uint8_t>(random()));
      continue;
    }
    for (const char* c = kWords[random() % 6]; *c != '\0' && bytes.size() < size; ++c)
      bytes.push_back(static_cast<uint8_t>(*c));
  }
  return bytes;
}

Bytes Packed(PackingType type, const Bytes& source) {
  if (type == PackingType::Window) return EncodeWindow(source);
  if (type == PackingType::Dictionary) return EncodeDictionary(source);
  return source;
}

const char* Name(PackingType type) {
  switch (type) {
    case PackingType::Stored:
      return "stored";
    case PackingType::Window:
      return "window";
    case PackingType::Dictionary:
      return "dictionary";
  }
  return "?";
}

struct Decoded {
  Bytes out;
  StreamEnd end = StreamEnd::kNotYet;
  uint64_t consumed = 0;
};

// The extraction's loop over `stored` in slices of `slice` bytes, each offered
// until taken, with `room` bytes of output room a step; empty last slices
// while the stream still gives output after its last stored byte.
Decoded Decode(PackingType type, const Bytes& stored, uint64_t unpacked_size, size_t slice,
               size_t room) {
  std::vector<uint8_t> work(kExtractionWorkAreaSize);
  SliceDecoder decoder;
  EXPECT_TRUE(StartSliceDecoder(decoder, type, work.data(), stored.size(), unpacked_size));
  Decoded d;
  Bytes buffer(room);
  size_t read = 0;
  bool ended = decoder.end != StreamEnd::kNotYet;
  for (int steps = 0; !ended && steps < 10'000'000; ++steps) {
    const size_t length = std::min(slice, stored.size() - read);
    const uint8_t* in = stored.data() + read;
    read += length;
    size_t offset = 0;
    do {
      const SliceStep step =
          DecodeSlice(decoder, in + offset, length - offset, buffer.data(), room);
      EXPECT_LE(step.consumed, length - offset);
      EXPECT_LE(step.produced, room);
      const uint8_t* bytes = type == PackingType::Stored ? in + offset : buffer.data();
      d.out.insert(d.out.end(), bytes, bytes + step.produced);
      offset += step.consumed;
      ended = step.ended;
    } while (offset < length && !ended);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(decoder.produced, d.out.size());
  d.end = decoder.end;
  d.consumed = decoder.consumed;
  return d;
}

struct Slicing {
  size_t slice;
  size_t room;
};
constexpr Slicing kSlicings[] = {{kSliceSize, kSliceSize}, {1, 7}, {333, 1000}, {kSliceSize, 1}};

class SliceDecoderTest : public ::testing::TestWithParam<PackingType> {};

TEST_P(SliceDecoderTest, ASoundStreamFitsItsRecordWhateverTheSlicing) {
  const Bytes source = Text(30000, 3);
  const Bytes stream = Packed(GetParam(), source);
  for (const Slicing& s : kSlicings) {
    SCOPED_TRACE(std::to_string(s.slice) + " / " + std::to_string(s.room));
    const Decoded d = Decode(GetParam(), stream, source.size(), s.slice, s.room);
    EXPECT_EQ(d.end, StreamEnd::kWhole);
    EXPECT_EQ(d.out, source);
    EXPECT_EQ(d.consumed, stream.size());
  }
}

// A record whose sizes do not match its stream: the stored bytes (some or
// all of the stream, perhaps with more after it) and the unpacked size.
struct Lie {
  const char* what;
  size_t (*stored)(size_t stream_size);
  size_t (*unpacked)(size_t source_size);
  StreamEnd packed_end;  // the judgement for both packed methods
  StreamEnd stored_end;  // and for a stored file
};

const Lie kLies[] = {
    {"unpacked size of one byte", [](size_t n) { return n; }, [](size_t) -> size_t { return 1; },
     StreamEnd::kTooLong, StreamEnd::kTooLong},
    {"unpacked size of nothing", [](size_t n) { return n; }, [](size_t) -> size_t { return 0; },
     StreamEnd::kTooLong, StreamEnd::kTooLong},
    {"unpacked size a byte short", [](size_t n) { return n; }, [](size_t n) { return n - 1; },
     StreamEnd::kTooLong, StreamEnd::kTooLong},
    {"unpacked size a byte more", [](size_t n) { return n; }, [](size_t n) { return n + 1; },
     StreamEnd::kTooShort, StreamEnd::kTooShort},
    {"bytes after the stream", [](size_t n) { return n + 3; }, [](size_t n) { return n; },
     StreamEnd::kStoredLeft, StreamEnd::kTooLong},
};

TEST_P(SliceDecoderTest, ARecordThatLiesAboutASizeIsCaughtWhateverTheSlicing) {
  const PackingType type = GetParam();
  const Bytes source = Text(20000, 5);
  Bytes stream = Packed(type, source);
  stream.insert(stream.end(), {0x5A, 0xA5, 0x5A});
  for (const Lie& lie : kLies) {
    const size_t unpacked = lie.unpacked(source.size());
    const Bytes stored(stream.begin(),
                       stream.begin() + static_cast<ptrdiff_t>(lie.stored(stream.size() - 3)));
    for (const Slicing& s : kSlicings) {
      SCOPED_TRACE(std::string(lie.what) + ", " + std::to_string(s.slice) + " / " +
                   std::to_string(s.room));
      const Decoded d = Decode(type, stored, unpacked, s.slice, s.room);
      EXPECT_EQ(d.end, type == PackingType::Stored ? lie.stored_end : lie.packed_end);
      // Never more than the record allows, and the file's bytes as far as it goes.
      const Bytes& expected = type == PackingType::Stored ? stored : source;
      EXPECT_EQ(d.out.size(), std::min<size_t>(unpacked, expected.size()));
      EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), expected.begin()));
    }
  }
}

TEST_P(SliceDecoderTest, AStreamCutShortNeverFitsItsRecord) {
  const PackingType type = GetParam();
  const Bytes source = Text(20000, 7);
  const Bytes stream = Packed(type, source);
  for (const double share : {0.0, 0.1, 0.5, 0.9, 0.999}) {
    const auto cut = static_cast<size_t>(share * static_cast<double>(stream.size()));
    const Bytes stored(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    const Decoded whole = Decode(type, stored, source.size(), kSliceSize, kSliceSize);
    SCOPED_TRACE(std::to_string(cut) + " of " + std::to_string(stream.size()));
    EXPECT_TRUE(whole.end == StreamEnd::kTooShort || whole.end == StreamEnd::kStoredLeft);
    EXPECT_LT(whole.out.size(), source.size());
    EXPECT_TRUE(std::equal(whole.out.begin(), whole.out.end(), source.begin()));
    const Decoded fine = Decode(type, stored, source.size(), 1, 7);
    EXPECT_EQ(fine.end, whole.end);
    EXPECT_EQ(fine.out, whole.out);
  }
}

TEST_P(SliceDecoderTest, WithoutStoredBytesTheStreamHasEndedAtOnce) {
  std::vector<uint8_t> work(kExtractionWorkAreaSize);
  SliceDecoder decoder;
  ASSERT_TRUE(StartSliceDecoder(decoder, GetParam(), work.data(), 0, 0));
  EXPECT_EQ(decoder.end, StreamEnd::kWhole);
  ASSERT_TRUE(StartSliceDecoder(decoder, GetParam(), work.data(), 0, 5));
  EXPECT_EQ(decoder.end, StreamEnd::kTooShort);
  // Once ended, a step takes and gives nothing.
  const uint8_t byte = 'x';
  uint8_t out[8];
  const SliceStep step = DecodeSlice(decoder, &byte, 1, out, sizeof out);
  EXPECT_TRUE(step.ended);
  EXPECT_EQ(step.consumed, 0u);
  EXPECT_EQ(step.produced, 0u);
}

INSTANTIATE_TEST_SUITE_P(Methods, SliceDecoderTest,
                         ::testing::Values(PackingType::Stored, PackingType::Window,
                                           PackingType::Dictionary),
                         [](const auto& test) { return std::string(Name(test.param)); });

TEST(SliceDecoder, AnUnknownPackingTypeHasNoDecoder) {
  std::vector<uint8_t> work(kExtractionWorkAreaSize);
  SliceDecoder decoder;
  EXPECT_FALSE(StartSliceDecoder(decoder, static_cast<PackingType>(0xB8), work.data(), 10, 10));
  const uint8_t in[10] = {};
  uint8_t out[16];
  const SliceStep step = DecodeSlice(decoder, in, sizeof in, out, sizeof out);
  EXPECT_TRUE(step.ended);
  EXPECT_EQ(step.consumed, 0u);
  EXPECT_EQ(step.produced, 0u);
  EXPECT_EQ(decoder.end, StreamEnd::kStoredLeft);
}

}  // namespace
}  // namespace format
