// Files larger than a read of the archive: the extraction reads the archive
// anew in the middle of them. A stored file is written straight from the
// input buffer while its slices follow each other there, so each new read
// must first save the bytes still waiting to be written; a packed file is
// decoded across the reads. With helper threads and with one thread, every
// file must arrive whole and pass its CRC check.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

struct Source {
  const char* name;
  size_t size;
  const char* method;
};

// Odd sizes, so that no file starts or ends where a read or a written block
// does.
const Source kSources[] = {
    {"LEAD.TXT", 12345, "window"},     {"STORED1.BIN", 2500001, "stored"},
    {"MID.TXT", 777, "dictionary"},    {"STORED2.BIN", 1048577, "stored"},
    {"PACKED.TXT", 2300003, "window"}, {"TAIL.BIN", 65537, "stored"},
};

class LargeFilesProduct : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string files;
    uint32_t seed = 1;
    for (const Source& source : kSources) {
      const bool text = std::string(source.method) != "stored";
      product_.Source(source.name, text ? Words(source.size, seed) : Noise(source.size, seed));
      files += std::string("src/") + source.name + " method=" + source.method + "\n";
      ++seed;
    }
    ASSERT_TRUE(
        product_.Pack("[product]\nname = Large\nversion = 1\nbase = LARGE\ndisk-id = no\n"
                      "[medium]\nname = Large One\n[files]\n" +
                      files));
    product_.ScriptInstallingAllTo("C:\\APP");
  }

  Product product_;
};

TEST_P(LargeFilesProduct, EveryFileArrivesWhole) {
  const bool one_thread = GetParam();
  if (one_thread) setenv("VANTIDOR_THREADS", "1", 1);
  const Result r = product_.Install("Enter");
  unsetenv("VANTIDOR_THREADS");
  EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_FALSE(r.AnyFrameContains("Crc error"));
  EXPECT_FALSE(r.AnyFrameContains("Error in extraction"));
  for (const Source& source : kSources) {
    const std::string on_c = std::string("APP/") + source.name;
    EXPECT_TRUE(product_.OnC(on_c) == product_.SourceBytes(source.name)) << source.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, LargeFilesProduct, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "OneThread" : "Helpers"; });

}  // namespace
}  // namespace scenario
