// When an installation goes wrong: a CRC error in the library, a library
// damaged at a random byte, a target disk that fills up, a source that
// cannot be read, a key pressed during the extraction. Whatever the user
// answers, a file that drive C held before the run keeps its bytes and date
// unless it was replaced by the complete, right file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <random>

#include "format/script_section.h"
#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHost(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const time_t kOldStamp = LocalStamp(1990, 1, 1, 8, 0, 0);

// ONE.BIN and TWO.TXT replace older files of drive C; EMPTY.DAT and
// THREE.BIN are new there.
class FaultProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    product_.Source("ONE.BIN", Noise(30000, 1), LocalStamp(1996, 5, 5, 5, 5, 6));
    product_.Source("TWO.TXT", Words(80000, 2), LocalStamp(1996, 5, 6, 7, 8, 10));
    product_.Source("EMPTY.DAT", "", LocalStamp(1996, 5, 7, 0, 0, 0));
    product_.Source("THREE.BIN", Noise(20000, 3), LocalStamp(1996, 5, 8, 18, 30, 44));
    ASSERT_TRUE(
        product_.Pack("[product]\nname = Faults\nversion = 1\nbase = FAULTS\n"
                      "[medium]\nname = Faults Disk\n"
                      "[files]\nsrc/ONE.BIN method=stored\nsrc/TWO.TXT method=dictionary\n"
                      "src/EMPTY.DAT attributes=HA\nsrc/THREE.BIN method=window\n"));
    Script("GETQUEDFILES");
    for (const char* name : {"ONE.BIN", "TWO.TXT"}) {
      product_.OnDriveC(std::string("APP/") + name, std::string("old ") + name + "\r\n", kOldStamp);
    }
  }

  void Script(const std::string& fetch) {
    product_.Script({"[VANTIDOREXITCODE] := 1", "[InstallationDirectory] := C:\\APP", "PRESSANYKEY",
                     "QUEALLFILES", fetch, "[VANTIDOREXITCODE] := 0", "EndScript"});
  }

  Result Install(const std::string& keys, const std::vector<std::string>& options = {}) {
    return product_.Install("Enter " + keys, options);  // Enter: the PRESSANYKEY
  }

  time_t SourceStampOf(const std::string& name) const {
    struct stat st {};
    stat((product_.box().root() / "src" / name).c_str(), &st);
    return st.st_mtime;
  }

  bool IsInstalled(const std::string& name) const {
    return product_.OnC("APP/" + name) == product_.SourceBytes(name) &&
           product_.StampOnC("APP/" + name) == SourceStampOf(name);
  }

  bool IsOld(const std::string& name) const {
    return product_.OnC("APP/" + name) == "old " + name + "\r\n" &&
           product_.StampOnC("APP/" + name) == kOldStamp;
  }

  // Every file of drive C is the old one, the installed one or (a new file) absent.
  void ExpectNothingLost() const {
    for (const char* name : {"ONE.BIN", "TWO.TXT"})
      EXPECT_TRUE(IsOld(name) || IsInstalled(name)) << name << " was damaged";
    for (const char* name : {"EMPTY.DAT", "THREE.BIN"})
      EXPECT_TRUE(product_.OnC(std::string("APP/") + name) == "<missing>" || IsInstalled(name))
          << name << " was left half-made";
    for (const std::string& file : product_.FilesOnC())
      EXPECT_TRUE(file == "APP/ONE.BIN" || file == "APP/TWO.TXT" || file == "APP/EMPTY.DAT" ||
                  file == "APP/THREE.BIN")
          << "left behind: " << file;
  }

  fs::path Archive() const { return product_.Medium(1) / "FAULTS.001"; }

  Product product_;
};

TEST_F(FaultProduct, EverythingGoesWell) {
  const Result r = Install("");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  for (const char* name : {"ONE.BIN", "TWO.TXT", "EMPTY.DAT", "THREE.BIN"})
    EXPECT_TRUE(IsInstalled(name)) << name;
  EXPECT_EQ(product_.AttributesOnC("APP/EMPTY.DAT"), "HA");
  EXPECT_EQ(product_.AttributesOnC("APP/ONE.BIN"), "A");
}

// ---- a CRC error in the library ----

class ProductCrcErrorTest : public FaultProduct, public ::testing::WithParamInterface<bool> {};

TEST_P(ProductCrcErrorTest, IsAskedAboutAndNAnswerKeepsTheOldFile) {
  const bool go_on = GetParam();
  // ONE.BIN is stored from the archive's first byte: one of its bytes changes.
  std::string archive = ReadHost(Archive());
  archive[1000] = static_cast<char>(archive[1000] ^ 0x20);
  WriteHost(Archive(), archive);

  const Result r = Install(go_on ? "Y" : "N Enter");
  EXPECT_TRUE(r.AnyFrameContains("Crc error in extraction of C:\\APP\\ONE.BIN. Continue?"));
  if (go_on) {
    EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
    EXPECT_EQ(product_.OnC("APP/ONE.BIN").size(), 30000u) << "kept as the user chose";
    for (const char* name : {"TWO.TXT", "EMPTY.DAT", "THREE.BIN"})
      EXPECT_TRUE(IsInstalled(name)) << name;
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.AnyFrameContains("Some files were selected but not installed."));
    EXPECT_TRUE(IsOld("ONE.BIN"));
    EXPECT_TRUE(IsOld("TWO.TXT"));
    ExpectNothingLost();
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ProductCrcErrorTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "go_on" : "stop"; });

// ---- a library damaged at a random byte of its data ----

class ProductDamagedLibraryTest : public FaultProduct,
                                  public ::testing::WithParamInterface<unsigned> {};

TEST_P(ProductDamagedLibraryTest, EndsWithTheQuestionsAndLosesNothing) {
  std::mt19937 random(GetParam());
  std::string archive = ReadHost(Archive());
  const auto positions =
      format::DecodeTrailerPositions(reinterpret_cast<const uint8_t*>(archive.data()) +
                                     archive.size() - format::kEmptyTrailerSize);
  // The data area ends where the catalogue begins.
  const size_t at = std::uniform_int_distribution<size_t>(
      0, static_cast<size_t>(positions.PvmPosition) - 1)(random);
  const char flip = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
  archive[at] = static_cast<char>(archive[at] ^ flip);
  WriteHost(Archive(), archive);
  SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(positions.PvmPosition));

  // N to whatever is asked, then a key for each notice.
  const Result r = Install("N Enter Enter N Enter Enter");
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << LastScreen(r).Text();
  const bool asked = r.AnyFrameContains("Crc error in extraction of C:\\APP\\") ||
                     r.AnyFrameContains("Error in extraction of C:\\APP\\");
  if (r.status == 0) {
    EXPECT_FALSE(asked);
    for (const char* name : {"ONE.BIN", "TWO.TXT", "EMPTY.DAT", "THREE.BIN"})
      EXPECT_TRUE(IsInstalled(name)) << name;
  } else {
    EXPECT_TRUE(asked) << LastScreen(r).Text();
    EXPECT_TRUE(r.AnyFrameContains("Some files were selected but not installed."));
  }
  ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ProductDamagedLibraryTest, ::testing::Range(1u, 17u));

// ---- the target disk fills up ----

struct FullDiskCase {
  const char* what;
  const char* keys;
  int status;
  std::vector<std::string> installed;  // the rest stays as it was
};

void PrintTo(const FullDiskCase& c, std::ostream* os) {
  *os << c.what;
}

class ProductFullDiskTest : public FaultProduct,
                            public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(ProductFullDiskTest, WriteErrorIsAskedAboutAndNothingIsLost) {
  const FullDiskCase& c = GetParam();
  // Room for ONE.BIN and THREE.BIN, not for the 80,000 bytes of TWO.TXT.
  const Result r = Install(c.keys, product_.DriveC(",free=65536,cluster=512"));
  EXPECT_EQ(r.status, c.status) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains("Error (65h) error writing to file. Try again?"));
  EXPECT_TRUE(r.AnyFrameContains("Continue installing?"));
  EXPECT_TRUE(IsOld("TWO.TXT")) << "the file that did not fit keeps its old version";
  for (const std::string& name : c.installed) EXPECT_TRUE(IsInstalled(name)) << name;
  ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProductFullDiskTest,
    ::testing::Values(
        // Try again once, then no, and stop.
        FullDiskCase{"stop", "Y N N Enter", 1, {"ONE.BIN"}},
        // No, and go on without TWO.TXT: the rest fits.
        FullDiskCase{
            "go_on_without_the_file", "N Y N N Enter", 0, {"ONE.BIN", "EMPTY.DAT", "THREE.BIN"}}),
    [](const auto& test) { return std::string(test.param.what); });

// ---- a source that cannot be read ----

TEST_F(FaultProduct, FileGivenUpAfterAReadErrorKeepsTheOldOne) {
  // ONE.BIN's first read fails fifteen times: the guarded read asks (N),
  // the extraction asks (N), then Y goes on without the file.
  const Result r = product_.Install("{fault A readerror 15} Enter N N Y N N Enter");
  EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains("Continue installing?"));
  EXPECT_TRUE(IsOld("ONE.BIN")) << "given up: the old file stays";
  for (const char* name : {"TWO.TXT", "EMPTY.DAT", "THREE.BIN"})
    EXPECT_TRUE(IsInstalled(name)) << name;
  ExpectNothingLost();
}

// ---- a key pressed during the extraction ----

struct InterruptCase {
  const char* what;
  const char* fetch;
  const char* keys;
  bool stop_question;
  int status;
};

void PrintTo(const InterruptCase& c, std::ostream* os) {
  *os << c.what;
}

class ProductInterruptTest : public FaultProduct,
                             public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(ProductInterruptTest, KeyDuringTheExtraction) {
  const InterruptCase& c = GetParam();
  Script(c.fetch);
  const Result r = Install(c.keys);
  EXPECT_EQ(r.status, c.status) << LastScreen(r).Text();
  EXPECT_EQ(r.AnyFrameContains("Do you wish to stop installing?"), c.stop_question);
  if (c.status == 0) {
    for (const char* name : {"ONE.BIN", "TWO.TXT", "EMPTY.DAT", "THREE.BIN"})
      EXPECT_TRUE(IsInstalled(name)) << name;
  } else {
    // Stopped in ONE.BIN, the first file: nothing was replaced.
    EXPECT_TRUE(IsOld("ONE.BIN"));
    EXPECT_TRUE(IsOld("TWO.TXT"));
    ExpectNothingLost();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ProductInterruptTest,
    ::testing::Values(InterruptCase{"go_on", "GETQUEDFILES", "{busy Space} N", true, 0},
                      InterruptCase{"stop", "GETQUEDFILES", "{busy Space} Y Enter", true, 1},
                      InterruptCase{"no_interruption", "GETQUEDFILES NOINTERRUPTION",
                                    "{busy Space} Y Enter", false, 0}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(FaultProduct, WithoutInterruptionTheHeadingOffersNoKey) {
  // A question during the fetch shows the file list window's heading.
  Script("GETQUEDFILES NOINTERRUPTION");
  product_.OnDriveC("APP/THREE.BIN", "old three\r\n", kOldStamp, true);
  const Result r = Install("{busy Space} Y");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const int question = FirstFrameShowing(r, "File C:\\APP\\THREE.BIN is read-only.  Replace it?");
  ASSERT_GE(question, 0);
  const Frame& frame = r.frames[static_cast<size_t>(question)];
  EXPECT_TRUE(frame.Contains("Getting the necessary files."));
  EXPECT_FALSE(frame.Contains("Press a key to interrupt."));
  EXPECT_FALSE(r.AnyFrameContains("Do you wish to stop installing?"));
  EXPECT_TRUE(IsInstalled("THREE.BIN"));
}

}  // namespace
}  // namespace scenario
