// Replacing a file by a new one: at every moment the old or the new file
// stands under the name, a new file that is not put in place leaves nothing
// behind, and named new files never take a name that is there. Each case
// runs on a drive that makes unnamed files and on one that cannot.
#include "dos/replace_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/drive_hostdir.h"
#include "platform/drives.h"
#include "ui/ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::Outcome;

constexpr std::string_view kPrefix = "~TST";

class ReplaceFileFixture : public ui::testing::UiTest {
 protected:
  /// Whether drive C makes named new files only, as a drive without unnamed ones.
  virtual bool Named() const = 0;

  void SetUp() override {
    UiTest::SetUp();
    platform::ResetDrives();
    std::string pattern = (fs::temp_directory_path() / "vantidor-replace-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "c" / "APPS");
    std::string error;
    ASSERT_TRUE(platform::ParseDriveOption(
        "C=" + (root_ / "c").string() + ",free=65536,cluster=512", error))
        << error;
    engine::ProbeSystem();
    if (Named()) {
      for (platform::Medium& medium : platform::Drives.drives['C' - 'A'].media)
        static_cast<platform::HostDirBackend&>(*medium.backend).learnt.no_unnamed_files = true;
    }
  }
  void TearDown() override {
    platform::ResetDrives();
    UiTest::TearDown();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void WriteHost(const std::string& relative, const std::string& bytes) {
    std::ofstream(root_ / "c" / relative, std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(root_ / "c" / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  /// The names in C:\APPS, sorted.
  std::vector<std::string> NamesInApps() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / "c" / "APPS"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static void Write(dos::Replacement& replacement, const std::string& bytes) {
    uint32_t written = 0;
    ASSERT_TRUE(dos::DosBlockWrite(replacement.file, bytes.data(),
                                   static_cast<uint32_t>(bytes.size()), written));
    ASSERT_EQ(written, bytes.size());
  }

  fs::path root_;
  uint16_t counter_ = 0;
};

class ReplaceFileTest : public ReplaceFileFixture, public ::testing::WithParamInterface<bool> {
 protected:
  bool Named() const override { return GetParam(); }
};

TEST_P(ReplaceFileTest, TheOldFileStandsUntilTheNewOneIsPutInPlace) {
  WriteHost("APPS/OLD.TXT", "old");
  {
    dos::Replacement replacement;
    dos::BeginReplacement(replacement, "C:\\APPS\\OLD.TXT", kPrefix, counter_, "creating");
    Write(replacement, "the new one");
    EXPECT_EQ(ReadHost("APPS/OLD.TXT"), "old");
    const std::vector<std::string> expected =
        Named() ? std::vector<std::string>{"OLD.TXT", "~TST0000.$$$"}
                : std::vector<std::string>{"OLD.TXT"};
    EXPECT_EQ(NamesInApps(), expected) << "the new file has no name, or one of its own";
    dos::CommitReplacement(replacement, "C:\\APPS\\OLD.TXT", platform::ReadOnlyTarget::kRefuse,
                           "creating", "closing");
    EXPECT_FALSE(replacement.pending);
    EXPECT_EQ(replacement.file.handle, -1) << "closed once in place";
  }
  EXPECT_EQ(ReadHost("APPS/OLD.TXT"), "the new one");
  EXPECT_EQ(NamesInApps(), std::vector<std::string>{"OLD.TXT"});
}

// However a new file ends without being put in place (given up, left when
// its owner goes, or the run ending half-way), the old file is as it was and
// nothing else is left.
TEST_P(ReplaceFileTest, ANewFileNotPutInPlaceLeavesTheOldOneAndNothingElse) {
  const struct {
    bool run_ends;
    std::function<void(dos::Replacement&)> end;
  } endings[] = {
      {false,
       [](dos::Replacement& replacement) {
         EXPECT_TRUE(dos::AbandonReplacement(replacement));
         EXPECT_TRUE(dos::AbandonReplacement(replacement)) << "nothing is pending any more";
       }},
      {false, [](dos::Replacement&) {}},
      {true, [](dos::Replacement&) { platform::ReportFatalError("stopped"); }},
  };
  for (const auto& ending : endings) {
    const bool run_ends = ending.run_ends;
    WriteHost("APPS/OLD.TXT", "old");
    if (run_ends) Keys("Enter");  // the fatal box
    const Outcome outcome = Run([&] {
      dos::Replacement replacement;
      dos::BeginReplacement(replacement, "C:\\APPS\\OLD.TXT", kPrefix, counter_, "creating");
      Write(replacement, "half of the new one");
      ending.end(replacement);
    });
    EXPECT_EQ(outcome.ended, run_ends);
    EXPECT_EQ(ReadHost("APPS/OLD.TXT"), "old");
    EXPECT_EQ(NamesInApps(), std::vector<std::string>{"OLD.TXT"});
  }
}

TEST_P(ReplaceFileTest, AReadOnlyTargetIsReplacedOnlyWhenTheCallerSaysSo) {
  for (const auto read_only :
       {platform::ReadOnlyTarget::kRefuse, platform::ReadOnlyTarget::kReplace}) {
    const bool replaced = read_only == platform::ReadOnlyTarget::kReplace;
    WriteHost("APPS/RO.TXT", "old");
    ASSERT_TRUE(
        platform::OutcomeOf(platform::DosSetAttributes, "C:\\APPS\\RO.TXT", platform::kAttrReadOnly)
            .io_result == 0);
    if (!replaced) Keys("Enter");  // the fatal box
    const Outcome outcome = Run([&] {
      dos::Replacement replacement;
      dos::BeginReplacement(replacement, "C:\\APPS\\RO.TXT", kPrefix, counter_, "creating");
      Write(replacement, "new");
      dos::CommitReplacement(replacement, "C:\\APPS\\RO.TXT", read_only, "creating", "closing");
    });
    EXPECT_EQ(outcome.ended, !replaced);
    EXPECT_EQ(ReadHost("APPS/RO.TXT"), replaced ? "new" : "old");
    EXPECT_EQ(NamesInApps(), std::vector<std::string>{"RO.TXT"});
    platform::OutcomeOf(platform::DosSetAttributes, "C:\\APPS\\RO.TXT", uint8_t{0});
  }
}

// While the new file is written, the room of the one it replaces counts as
// free: a file that fills most of the disk can be replaced by one as large.
TEST_P(ReplaceFileTest, TheRoomOfTheTargetCountsAsFreeWhileTheNewFileIsWritten) {
  dos::DosFile old;
  old.name = "C:\\APPS\\BIG.DAT";
  ASSERT_TRUE(dos::DosFileOp(old, dos::kCreateRecord1));
  const std::string big(50000, 'o');
  uint32_t written = 0;
  ASSERT_TRUE(dos::DosBlockWrite(old, big.data(), static_cast<uint32_t>(big.size()), written));
  ASSERT_TRUE(dos::DosFileOp(old, dos::kClose));
  platform::DriveSpace space;
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  const uint64_t free_before = space.free_bytes();
  ASSERT_LT(free_before, big.size()) << "no room for a second copy beside the first";

  dos::Replacement replacement;
  dos::BeginReplacement(replacement, "C:\\APPS\\BIG.DAT", kPrefix, counter_, "creating");
  dos::FreeTargetRoom(replacement, "C:\\APPS\\BIG.DAT");
  Write(replacement, std::string(big.size(), 'n'));
  dos::CommitReplacement(replacement, "C:\\APPS\\BIG.DAT", platform::ReadOnlyTarget::kRefuse,
                         "creating", "closing");
  EXPECT_EQ(ReadHost("APPS/BIG.DAT"), std::string(big.size(), 'n'));
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  EXPECT_EQ(space.free_bytes(), free_before);
}

std::string NewFilesName(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "Named" : "Unnamed";
}

INSTANTIATE_TEST_SUITE_P(NewFiles, ReplaceFileTest, ::testing::Bool(), NewFilesName);

// Where the drive cannot make a file without a name, the new file takes the
// first free name of the caller's series beside the target, and the series
// goes on from there: a name that is taken is never touched.
class NamedNewFileTest : public ReplaceFileFixture {
 protected:
  bool Named() const override { return true; }
};

TEST_F(NamedNewFileTest, TakesTheFirstFreeNameOfTheSeriesBesideTheTarget) {
  struct Case {
    const char* target;
    std::vector<std::string> taken;  // in C:\APPS
    uint16_t counter;
    const char* name;  // of the new file
    uint16_t counter_after;
  };
  const Case cases[] = {
      {"C:\\APPS\\A.TXT", {}, 0, "C:\\APPS\\~TST0000.$$$", 0},
      {"C:\\APPS\\A.TXT", {"~TST0000.$$$", "~TST0001.$$$"}, 0, "C:\\APPS\\~TST0002.$$$", 2},
      {"C:\\APPS\\A.TXT", {"~TST9999.$$$"}, 9999, "C:\\APPS\\~TST0000.$$$", 0},
      {"C:A.TXT", {}, 7, "C:~TST0007.$$$", 7},  // relative to the drive's current directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    for (const std::string& name : c.taken) WriteHost("APPS/" + name, "the user's");
    counter_ = c.counter;
    dos::Replacement replacement;
    dos::BeginReplacement(replacement, c.target, kPrefix, counter_, "creating");
    EXPECT_EQ(replacement.file.name, c.name);
    EXPECT_EQ(counter_, c.counter_after);
    dos::CommitReplacement(replacement, c.target, platform::ReadOnlyTarget::kRefuse, "creating",
                           "closing");
    for (const std::string& name : c.taken) {
      EXPECT_EQ(ReadHost("APPS/" + name), "the user's");
      fs::remove(root_ / "c" / "APPS" / name);
    }
  }
}

}  // namespace
