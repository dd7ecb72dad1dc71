/*
 * Checks that what the window and dictionary encoders write can be read back by the decoders, and
 * that PackFile picks and labels its result correctly. Seeded generators build inputs that strain
 * different parts of the formats: long runs, escape bytes, far repeats and many match lengths.
 * Each input is encoded once per method, then Decode feeds the stream to the matching decoder in
 * slices of several sizes and gathers output, bytes consumed and the end flag for comparison.
 * Further tests set upper limits on compressed size and compare the automatic choice with the
 * smallest of the three candidates.
 */
#include "format/encode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format/decode.h"

namespace tools {
namespace {

using Bytes = std::vector<uint8_t>;
using format::PackingType;

// Sets both the input offered and the output room per decoder call. Small or uneven sizes make a
// decoder stop inside a code or a copy and resume from its work area.
enum class Slicing { Whole, OneByte, Random };

// The 4096 is written out, so it has to change along with format::kSliceSize, which Whole really
// uses.
const char* SlicingName(Slicing s) {
  switch (s) {
    case Slicing::Whole:
      return "4096-byte slices";
    case Slicing::OneByte:
      return "1-byte slices";
    case Slicing::Random:
      return "random slices";
  }
  return "";
}

struct Decoded {
  Bytes out;
  // Sum over all calls, so comparing it with the stream size shows bytes left unread after the end
  // code.
  size_t consumed = 0;
  bool ended = false;
};

/// Decodes with the given slicing of input and output room; like the
/// extraction, it offers the rest of a slice again until it is all taken.
Decoded Decode(PackingType type, const Bytes& stream, Slicing slicing, uint32_t seed) {
  std::vector<uint8_t> work(format::kExtractionWorkAreaSize);
  if (type == PackingType::Window) {
    format::InitWindowDecoder(work.data());
  } else {
    format::InitDictionaryDecoder(work.data());
  }
  std::mt19937 rng(seed);
  Decoded d;
  Bytes buffer(format::kSliceSize);
  size_t slice_end = 0;
  while (!d.ended) {
    // A new slice starts only once the old one is used up. With little output room a decoder may
    // take just part of it, and the next call then offers the remainder.
    if (d.consumed == slice_end) {
      size_t size = format::kSliceSize;
      if (slicing == Slicing::OneByte) size = 1;
      if (slicing == Slicing::Random) size = rng() % 8 == 0 ? format::kSliceSize : 1 + rng() % 300;
      slice_end = std::min(stream.size(), d.consumed + size);
    }
    size_t room = format::kSliceSize;
    if (slicing == Slicing::OneByte) room = 1;
    if (slicing == Slicing::Random) room = 1 + rng() % 600;
    size_t in_count = slice_end - d.consumed;
    // Stays true while the remainder of the final slice is offered again, and is true at once for
    // an empty stream.
    const bool last = slice_end == stream.size();
    const uint8_t* in = stream.data() + d.consumed;
    const size_t before = d.out.size();
    // in_count and room go in as limits and come back as bytes taken and bytes written, which is
    // why both are set afresh on each pass.
    d.ended = type == PackingType::Window
                  ? format::DecodeWindow(in, in_count, buffer.data(), room, work.data(), last)
                  : format::DecodeDictionary(in, in_count, buffer.data(), room, work.data(), last);
    d.consumed += in_count;
    d.out.insert(d.out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(room));
    // Once the stream is used up, a call that neither writes nor ends would repeat forever, so the
    // loop fails the test and stops.
    if (!d.ended && in_count == 0 && d.out.size() == before && d.consumed == stream.size()) {
      ADD_FAILURE() << "decoder makes no progress";
      break;
    }
  }
  return d;
}

// ---------------------------------------------------------------------------
// Test data

Bytes RandomBytes(size_t size, uint32_t seed) {
  // The standard fixes the mt19937 sequence, so a seed gives the same bytes on each run and a
  // failure can be repeated.
  std::mt19937 rng(seed);
  Bytes data(size);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

/// Words, punctuation and line ends drawn with a skewed choice, like prose.
Bytes Text(size_t size, uint32_t seed) {
  static const std::vector<std::string> kWords = {
      "the",     "installer", "reads", "a",        "script", "and",    "copies", "files",
      "from",    "diskette",  "to",    "the",      "fixed",  "disk",   "of",     "machine",
      "DEVICE=", "C:\\DOS",   "PATH",  "AUTOEXEC", "BAT",    "CONFIG", "SYS",    "memory",
      "when",    "directory", "is",    "not",      "found",  "setup",  "menu",   "option"};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) {
    // The smaller of two draws favours words early in the list, giving the uneven frequencies that
    // variable-length codes profit from.
    const size_t pick = std::min(rng() % kWords.size(), rng() % kWords.size());
    text += kWords[pick];
    const unsigned r = rng() % 16;
    text += r == 0 ? ".\r\n" : r == 1 ? ", " : " ";
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

Bytes Runs() {
  Bytes data(10, 0x00);  // the run-length stage's byte to repeat starts as 0
  data.insert(data.end(), 300, 0x90);
  data.insert(data.end(), 1000, 'A');
  for (int i = 0; i < 50; ++i) data.insert(data.end(), {0x90, 'A', 0x90, 0x90, 'B', 'B', 'B'});
  data.insert(data.end(), 600, 0xFF);
  // Plain data that looks like run-length escapes: an encoder that copied it unescaped would have
  // it read back as counts.
  data.insert(data.end(), {0x90, 0x00, 0x90, 0x01});
  // Runs of 254, 255 and 256 lie around 255, the largest repeat count that fits in one byte.
  data.insert(data.end(), 254, 'C');
  data.insert(data.end(), 255, 'D');
  data.insert(data.end(), 256, 'E');
  return data;
}

/// Every byte value, and repeats of every length from 3 to 300: more symbols
/// than a code tree may hold, so the encoder has to choose its lengths.
Bytes AllLengths() {
  Bytes data = RandomBytes(4096, 11);
  std::mt19937 rng(12);
  for (size_t length = 3; length <= 300; ++length) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      // Starts 1 to 4000 bytes back, which the first 4096 bytes always allow. If the length
      // exceeds that distance, the loop reads bytes it has just appended, making an overlapping
      // repeat.
      const size_t from = data.size() - 1 - rng() % 4000;
      for (size_t i = 0; i < length; ++i) data.push_back(data[from + i]);
      const Bytes noise = RandomBytes(
          1 + rng() % 5, static_cast<uint32_t>(length * 7 + static_cast<size_t>(repeat)));
      data.insert(data.end(), noise.begin(), noise.end());
    }
  }
  return data;
}

Bytes Alternating(size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = i % 2 == 0 ? 'a' : 'b';
  return data;
}

/// About 5 MB of text, structured binary, random blocks with repeats and
/// runs: long enough to fill the dictionary many times over.
Bytes Mixed() {
  Bytes data = Text(2'000'000, 21);
  for (uint32_t i = 0; i < 300'000; ++i) {
    // The product wraps at 32 bits and is then shifted right by 0 to 23, so the words vary in how
    // many high zero bytes they have.
    const uint32_t value = i * 2654435761u >> (i % 24);
    for (int k = 0; k < 4; ++k) data.push_back(static_cast<uint8_t>(value >> (8 * k)));
  }
  const Bytes block = RandomBytes(200'000, 22);
  // Each copy starts 1000 bytes further into the block, so equal bytes recur 196,000 to 199,000
  // bytes apart.
  for (int i = 0; i < 5; ++i) data.insert(data.end(), block.begin() + i * 1000, block.end());
  for (int i = 0; i < 2000; ++i) {
    data.insert(data.end(), static_cast<size_t>(i % 300),
                static_cast<uint8_t>(i % 7 == 0 ? 0x90 : i));
  }
  return data;
}

struct RoundTripCase {
  const char* name;
  Bytes data;
};

std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"empty", {}},
      {"one byte", {0x90}},
      {"runs with escape bytes", Runs()},
      {"random bytes", RandomBytes(100'000, 5)},
      {"text", Text(300'000, 6)},
      {"alternating bytes", Alternating(20'000)},
      {"all byte values and lengths", AllLengths()},
      {"5 MB mixed", Mixed()},
  };
}

/// The header of a window stream: entry count and entry width.
void ExpectWindowHeaderFits(const Bytes& stream) {
  // ASSERT leaves only this helper; the calling test goes on to decode the stream.
  ASSERT_GE(stream.size(), 3u);
  // Low byte first: bytes 0x75 0x02 give 117 + 512 = 629, the largest count accepted here.
  const unsigned entries = stream[0] | (unsigned{stream[1]} << 8);
  EXPECT_GE(entries, 2u);
  EXPECT_LE(entries, 629u);
  EXPECT_GE(stream[2], 1u);
  EXPECT_LE(stream[2], 10u);
}

TEST(Encoders, RoundTripWithAnySlicing) {
  for (const RoundTripCase& c : RoundTripCases()) {
    for (PackingType type : {PackingType::Window, PackingType::Dictionary}) {
      const Bytes stream = type == PackingType::Window ? format::EncodeWindow(c.data)
                                                       : format::EncodeDictionary(c.data);
      const char* method = type == PackingType::Window ? "window" : "dictionary";
      if (type == PackingType::Window) ExpectWindowHeaderFits(stream);
      for (Slicing slicing : {Slicing::Whole, Slicing::OneByte, Slicing::Random}) {
        SCOPED_TRACE(std::string(c.name) + ", " + method + ", " + SlicingName(slicing));
        const Decoded d = Decode(type, stream, slicing, 99);
        EXPECT_TRUE(d.ended);
        // The stream ends with the byte that holds the end code's last bit.
        EXPECT_EQ(d.consumed, stream.size());
        // Comparing inside EXPECT_TRUE makes a failure report the two sizes and not the contents.
        EXPECT_TRUE(d.out == c.data) << "decoded " << d.out.size() << " of " << c.data.size();
      }
    }
  }
}

TEST(Encoders, CompressWhatRepeats) {
  const Bytes text = Text(300'000, 6);
  EXPECT_LT(format::EncodeWindow(text).size(), text.size() / 3);
  EXPECT_LT(format::EncodeDictionary(text).size(), text.size() / 2);
  // A run costs a length code and at least 10 bits of distance per 255 bytes.
  const Bytes runs(100'000, 'x');
  // 100,000 / 255 gives 392 full matches. At 11 bits or more each they need at least 539 bytes,
  // leaving about 60 for the header, the tree and the rest.
  EXPECT_LT(format::EncodeWindow(runs).size(), 600u);
  EXPECT_LT(format::EncodeDictionary(runs).size(), 1000u);
}

// Comparing with a second direct encoding also requires the encoders to give equal output for
// equal input.
TEST(PackFile, MethodsGiveTheirPackingTypes) {
  const Bytes text = Text(20'000, 8);
  const format::PackedFile stored = format::PackFile(text, format::PackMethod::Stored);
  EXPECT_EQ(stored.type, PackingType::Stored);
  EXPECT_EQ(stored.bytes, text);
  const format::PackedFile window = format::PackFile(text, format::PackMethod::Window);
  EXPECT_EQ(window.type, PackingType::Window);
  EXPECT_EQ(window.bytes, format::EncodeWindow(text));
  const format::PackedFile dictionary = format::PackFile(text, format::PackMethod::Dictionary);
  EXPECT_EQ(dictionary.type, PackingType::Dictionary);
  EXPECT_EQ(dictionary.bytes, format::EncodeDictionary(text));
}

TEST(PackFile, AutoKeepsTheSmallest) {
  const std::vector<RoundTripCase> cases = {{"text", Text(50'000, 9)},
                                            {"random", RandomBytes(5000, 10)},
                                            {"empty", {}},
                                            {"runs", Runs()},
                                            {"alternating", Alternating(3000)}};
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const format::PackedFile best = format::PackFile(c.data, format::PackMethod::Auto);
    // Only the size is compared, so on a tie either method passes; the branch below then checks
    // that the chosen bytes restore the data.
    const size_t smallest = std::min({c.data.size(), format::EncodeWindow(c.data).size(),
                                      format::EncodeDictionary(c.data).size()});
    EXPECT_EQ(best.bytes.size(), smallest);
    if (best.type == PackingType::Stored) {
      EXPECT_EQ(best.bytes, c.data);
    } else {
      EXPECT_EQ(Decode(best.type, best.bytes, Slicing::Whole, 1).out, c.data);
    }
  }
  // Random bytes offer almost nothing to shorten, so both encoded forms should come out larger
  // than the input.
  EXPECT_EQ(format::PackFile(RandomBytes(5000, 10), format::PackMethod::Auto).type,
            PackingType::Stored);
}

}  // namespace
}  // namespace tools
