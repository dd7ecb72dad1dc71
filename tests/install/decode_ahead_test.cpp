// The queue of files decoded ahead, without an extraction around it: what a
// replay gives back, the limits on what may be queued, and how files are
// let go of and make room again.
#include "install/decode_ahead.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "format/encode.h"

namespace install {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Sample(size_t size, unsigned seed) {
  // Words from a small vocabulary with runs of noise: both decoders get
  // matches, literals and long streams.
  static const char* const kWords[] = {"disk ", "drive ", "file ", "setup ", "\r\n", "0123456789"};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    if (random() % 9 == 0) {
      for (int i = 0; i < 40 && bytes.size() < size; ++i)
        bytes.push_back(static_cast<uint8_t>(random()));
      continue;
    }
    for (const char* c = kWords[random() % 6]; *c != '\0' && bytes.size() < size; ++c)
      bytes.push_back(static_cast<uint8_t>(*c));
  }
  return bytes;
}

struct Packed {
  format::PackingType type;
  Bytes source;
  Bytes stream;
};

Packed Pack(format::PackingType type, size_t size, unsigned seed) {
  Packed packed{type, Sample(size, seed), {}};
  packed.stream = type == format::PackingType::Window ? format::EncodeWindow(packed.source)
                                                      : format::EncodeDictionary(packed.source);
  return packed;
}

AheadKey KeyOf(size_t file) {
  return {file, 7, static_cast<int64_t>(file) * 1000};
}

bool Queue(size_t file, const Packed& packed, uint64_t unpacked_size) {
  return QueueDecodingAhead(KeyOf(file), packed.type, packed.stream.data(), packed.stream.size(),
                            unpacked_size);
}

bool Queue(size_t file, const Packed& packed) {
  return Queue(file, packed, packed.source.size());
}

// What the extraction rebuilds from a replay: the decoded bytes, after
// checking that the recorded calls consumed the stream in slices.
Bytes Replayed(const DecodedAhead& ahead, size_t stored_size) {
  uint64_t consumed = 0;
  uint64_t produced = 0;
  for (const format::SliceStep& step : ahead.steps) {
    EXPECT_LE(step.consumed, format::kSliceSize);
    EXPECT_LE(step.produced, format::kSliceSize);
    consumed += step.consumed;
    produced += step.produced;
  }
  EXPECT_TRUE(!ahead.steps.empty() && ahead.steps.back().ended);
  EXPECT_LE(consumed, stored_size);
  EXPECT_EQ(produced, ahead.output.size());
  return ahead.output;
}

// Files as large as allowed fill the whole budget again (and are let go).
bool WholeBudgetIsFree() {
  const Packed tiny = Pack(format::PackingType::Window, 10, 9);
  bool free = true;
  for (uint64_t queued = 0; queued < kAheadBudget; queued += kMaxDecodedAhead)
    free = Queue(1000 + queued / kMaxDecodedAhead, tiny, kMaxDecodedAhead) && free;
  ForgetDecodedAhead();
  return free;
}

class DecodeAheadQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DecodingAheadPossible()) GTEST_SKIP() << "no helper threads on this host";
    ForgetDecodedAhead();
  }
  void TearDown() override { ForgetDecodedAhead(); }
};

TEST_F(DecodeAheadQueue, EveryQueuedFileReplaysToItsBytes) {
  // More files than helpers, of both methods and of one slice to many, so
  // that the helpers and the caller decode side by side.
  std::vector<Packed> files;
  for (unsigned i = 0; i < 40; ++i) {
    const size_t size = i % 5 == 0 ? 200000 + i * 977 : 1 + i * 1531;
    files.push_back(
        Pack(i % 2 == 0 ? format::PackingType::Window : format::PackingType::Dictionary, size, i));
  }
  for (size_t i = 0; i < files.size(); ++i) ASSERT_TRUE(Queue(i, files[i])) << i;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const DecodedAhead* ahead = TakeDecodedAhead(KeyOf(i));
    // A file nobody had begun is the caller's to decode: it comes back null.
    if (ahead == nullptr) continue;
    EXPECT_TRUE(ahead->complete);
    EXPECT_EQ(Replayed(*ahead, files[i].stream.size()), files[i].source);
    ReleaseDecodedAhead();
  }
}

TEST_F(DecodeAheadQueue, TheLimitsRefuseAFileAndLettingGoMakesRoom) {
  const Packed small = Pack(format::PackingType::Window, 3000, 1);
  // Beyond the size of one file, never, even with the queue empty.
  EXPECT_FALSE(Queue(0, small, kMaxDecodedAhead + 1));
  // The budget: files whose catalogue sizes fill it leave no room for more.
  ASSERT_TRUE(Queue(1, small, kMaxDecodedAhead));
  ASSERT_TRUE(Queue(2, small, kAheadBudget - kMaxDecodedAhead));
  EXPECT_FALSE(AheadHasRoom(1));
  EXPECT_FALSE(Queue(3, small));
  // Taken, the file holds its room until it is let go of; one nobody had
  // begun comes back for the caller to decode and is let go of at once.
  if (TakeDecodedAhead(KeyOf(1)) != nullptr) {
    EXPECT_FALSE(AheadHasRoom(1)) << "the file in hand still holds its room";
    ReleaseDecodedAhead();
  }
  EXPECT_TRUE(Queue(3, small));
  ForgetDecodedAhead();
  // The slots: as many small files as there are slots, then none.
  for (size_t i = 0; i < kAheadSlots; ++i) ASSERT_TRUE(Queue(10 + i, small)) << i;
  EXPECT_FALSE(Queue(10 + kAheadSlots, small));
  ForgetDecodedAhead();
  EXPECT_TRUE(Queue(100, small));
}

TEST_F(DecodeAheadQueue, FilesTheExtractionPassesOverAreLetGo) {
  const Packed packed = Pack(format::PackingType::Dictionary, 50000, 3);
  for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(Queue(i, packed, kAheadBudget / 4));
  EXPECT_FALSE(AheadHasRoom(1));
  // Files 0 to 2 were skipped (the replacement rules, say): taking file 3
  // lets them go, and gives file 3 as decoded or as the caller's to decode.
  const DecodedAhead* third = TakeDecodedAhead(KeyOf(3));
  if (third != nullptr) {
    EXPECT_EQ(Replayed(*third, packed.stream.size()), packed.source);
    ReleaseDecodedAhead();
  }
  EXPECT_TRUE(WholeBudgetIsFree());
  // A file asked for that was never queued.
  EXPECT_EQ(TakeDecodedAhead(KeyOf(9)), nullptr);
}

TEST_F(DecodeAheadQueue, AFileTheQueueCannotVouchForIsTheCallersToDecode) {
  const Packed packed = Pack(format::PackingType::Window, 20000, 4);
  struct Case {
    const char* what;
    uint64_t unpacked_size;  // as the catalogue says
    AheadKey asked;
  };
  const Case cases[] = {
      {"a stream that gives more than its catalogue size", 100, KeyOf(0)},
      {"a stream that ends before its catalogue size", packed.source.size() + 1, KeyOf(0)},
      {"the same file at another position", packed.source.size(), {0, 7, 5}},
      {"the same file in an archive opened again", packed.source.size(), {0, 8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Queue(0, packed, c.unpacked_size));
    EXPECT_EQ(TakeDecodedAhead(c.asked), nullptr);
    EXPECT_TRUE(WholeBudgetIsFree()) << "the refused file is let go";
    ForgetDecodedAhead();
  }
}

}  // namespace
}  // namespace install
