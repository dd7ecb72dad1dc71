// The installer decodes the coming files of a fetch on helper threads and
// replays them in turn. What the user sees and gets must be exactly what one
// thread gives (VANTIDOR_THREADS=1): the same frames, beeps and exit code,
// and the same files with their bytes, stamps and attributes. The product
// mixes many small packed files with one that runs on from one diskette into
// the next, stored and empty files; a second product on one diskette has
// files of more than a megabyte among small ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "format/script_section.h"
#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

// What an installation left: what the user saw and what drive C holds.
struct Outcome {
  int status = -1;
  std::vector<std::string> frames;
  std::vector<std::string> beeps;
  std::map<std::string, std::string> files;  // bytes, stamp and attributes
};

class DecodeAheadProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string files;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "F" + std::to_string(i) + ".DAT";
      const size_t size = 300 + static_cast<size_t>(i) * 997 % 24000;
      product_.Source(name, i % 3 == 0 ? Noise(size, i) : Words(size, i),
                      LocalStamp(1994, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 2 * (i % 30)));
      files += "src/" + name + (i % 2 == 0 ? " method=window" : " method=dictionary") +
               (i == 7 ? " attributes=HA" : "") + "\n";
      if (i == 20) {
        // It runs on into the next diskette: decoded in turn while the
        // helpers go on.
        product_.Source("LARGE.TXT", Words(1500000, 99));
        files += "src/LARGE.TXT method=window\n";
      }
      if (i == 30) {
        product_.Source("PLAIN.BIN", Noise(5000, 98));
        product_.Source("EMPTY.DAT", "");
        files += "src/PLAIN.BIN method=stored\nsrc/EMPTY.DAT\n";
      }
    }
    ASSERT_TRUE(
        product_.Pack("[product]\nname = Ahead\nversion = 1\nbase = AHEAD\ndisk-id = no\n"
                      "[medium]\nname = Ahead One\ncapacity = 150000\n"
                      "[medium]\nname = Ahead Two\n"
                      "[files]\n" +
                      files));
    ASSERT_TRUE(fs::exists(product_.Medium(2) / "AHEAD.002"));
    product_.ScriptInstallingAllTo("C:\\APP");
  }

  Outcome Install(const std::string& keys, bool one_thread) {
    fs::remove_all(product_.HostPathOnC("APP"));
    if (one_thread) setenv("VANTIDOR_THREADS", "1", 1);
    const Result r = product_.Install(keys);
    unsetenv("VANTIDOR_THREADS");
    Outcome outcome;
    outcome.status = r.status;
    for (const Frame& frame : r.frames) outcome.frames.push_back(frame.kind + "\n" + frame.Text());
    outcome.beeps = r.beeps;
    for (const std::string& file : product_.FilesOnC()) {
      outcome.files[file] = product_.OnC(file) + "|" + std::to_string(product_.StampOnC(file)) +
                            "|" + product_.AttributesOnC(file);
    }
    return outcome;
  }

  void ExpectTheSameWithOneThread(const std::string& keys) {
    const Outcome helped = Install(keys, false);
    const Outcome alone = Install(keys, true);
    EXPECT_EQ(helped.status, alone.status);
    EXPECT_EQ(helped.beeps, alone.beeps);
    ASSERT_EQ(helped.frames.size(), alone.frames.size());
    for (size_t i = 0; i < helped.frames.size(); ++i)
      EXPECT_EQ(helped.frames[i], alone.frames[i]) << "frame " << i;
    EXPECT_EQ(helped.files, alone.files);
  }

  fs::path Archive(int number) const {
    return product_.Medium(number) / ("AHEAD.00" + std::to_string(number));
  }

  Product product_;
};

TEST_F(DecodeAheadProduct, InstallsWhatOneThreadInstalls) {
  const Outcome helped = Install("{swap A 2} Enter", false);
  ASSERT_EQ(helped.status, 0);
  EXPECT_EQ(helped.files.size(), 43u);
  EXPECT_EQ(product_.OnC("APP/LARGE.TXT"), product_.SourceBytes("LARGE.TXT"));
  EXPECT_EQ(product_.OnC("APP/F39.DAT"), product_.SourceBytes("F39.DAT"));
  ExpectTheSameWithOneThread("{swap A 2} Enter");
}

TEST_F(DecodeAheadProduct, AKeyDuringTheExtractionIsSeenAtTheSamePlace) {
  for (const char* keys : {"{busy Space} N {swap A 2} Enter", "{busy Space} Y Enter"}) {
    SCOPED_TRACE(keys);
    ExpectTheSameWithOneThread(keys);
  }
}

TEST_F(DecodeAheadProduct, ADamagedLibraryEndsTheSameWay) {
  const std::string pristine = [&] {
    std::ifstream in(Archive(1), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    std::string archive = pristine;
    const auto positions =
        format::DecodeTrailerPositions(reinterpret_cast<const uint8_t*>(archive.data()) +
                                       archive.size() - format::kEmptyTrailerSize);
    const size_t at = std::uniform_int_distribution<size_t>(
        0, static_cast<size_t>(positions.PvmPosition) - 1)(random);
    archive[at] = static_cast<char>(archive[at] ^ 0x5A);
    std::ofstream(Archive(1), std::ios::binary | std::ios::trunc) << archive;
    SCOPED_TRACE("byte " + std::to_string(at));
    // Y to each question of a damaged file, then the next diskette.
    ExpectTheSameWithOneThread("Y Y Y Y {swap A 2} Enter Y Y Y Y Enter Enter");
  }
  std::ofstream(Archive(1), std::ios::binary | std::ios::trunc) << pristine;
}

// Files of more than a megabyte are read in one go with the files around
// them and decoded ahead as well.
class DecodeAheadLargeFiles : public DecodeAheadProduct {
 protected:
  void SetUp() override {
    std::string files;
    for (int i = 0; i < 24; ++i) {
      const std::string name = "S" + std::to_string(i) + ".TXT";
      const bool large = i % 8 == 3;
      const size_t size = large ? 1100000 + static_cast<size_t>(i) * 40000 : 2000 + i * 1500;
      product_.Source(name, i % 4 == 1 ? Noise(size, i) : Words(size, i));
      files += "src/" + name + (i % 2 == 0 ? " method=window" : " method=dictionary") + "\n";
    }
    ASSERT_TRUE(
        product_.Pack("[product]\nname = Large\nversion = 1\nbase = LARGE\ndisk-id = no\n"
                      "[medium]\nname = Large One\n[files]\n" +
                      files));
    product_.ScriptInstallingAllTo("C:\\APP");
  }
};

TEST_F(DecodeAheadLargeFiles, InstallsWhatOneThreadInstalls) {
  const Outcome helped = Install("Enter", false);
  ASSERT_EQ(helped.status, 0);
  EXPECT_EQ(helped.files.size(), 24u);
  for (const char* name : {"S3.TXT", "S11.TXT", "S19.TXT", "S23.TXT"})
    EXPECT_EQ(product_.OnC(std::string("APP/") + name), product_.SourceBytes(name)) << name;
  ExpectTheSameWithOneThread("Enter");
  ExpectTheSameWithOneThread("{busy Space} Y Enter");
}

}  // namespace
}  // namespace scenario
