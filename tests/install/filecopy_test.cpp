// The copy's operations on their own, where a scenario cannot reach: a
// source that shrinks between the search and the copy, a diskette that goes
// bad at the open, the quiet copy that makes backups, and the silent
// creation of a directory path.
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "install/filecopy.h"
#include "install/install_fixture.h"

namespace install::testing {
namespace {

using ui::testing::Outcome;

class FileCopyTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    fs::create_directories(root_ / "a1/SRC");
    fs::create_directories(root_ / "c/APP");
  }
  void TearDown() override {
    ResetFileCopy();
    InstallTest::TearDown();
  }

  std::string ReadHost(const std::string& path) const {
    std::ifstream in(root_ / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> HostFilesIn(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The file is shorter than the search said when the copy reads it: the
// copy ends there as at a read error, instead of waiting for bytes that
// never come, and the file that was there stays.
TEST_F(FileCopyTest, ASourceThatShrankAfterItWasFoundEndsAsAReadError) {
  for (const uintmax_t left : {uintmax_t{70000}, uintmax_t{0}}) {
    WriteHostFile("a1/SRC/BIG.DAT", std::string(150000, 'n'));
    WriteHostFile("c/APP/BIG.DAT", "old\r\n");
    FileCopy.BeforeOpeningSource = [&](std::string_view path) {
      EXPECT_EQ(path, "A:\\SRC\\BIG.DAT");
      fs::resize_file(root_ / "a1/SRC/BIG.DAT", left);
    };
    const Outcome outcome =
        Run([] { CopyMatchingFiles("BIG.DAT", "A:\\SRC", "C:\\APP", "", true, true); });
    EXPECT_TRUE(outcome.ended) << left;
    EXPECT_EQ(outcome.fatal, "Code is 0064 while FILECOPY.3") << left;
    EXPECT_EQ(ReadHost("c/APP/BIG.DAT"), "old\r\n") << left;
    EXPECT_EQ(HostFilesIn("c/APP"), std::vector<std::string>{"BIG.DAT"}) << left;
  }
}

// A fault that ReactToDiskError only notes would have the open tried for
// ever without a word: after a few rounds the user is asked.
TEST_F(FileCopyTest, ADisketteThatGoesBadAtTheOpenIsAskedAbout) {
  WriteHostFile("a1/SRC/ONE.TXT", "one");
  FileCopy.BeforeOpeningSource = [](std::string_view) {
    platform::SetDriveFault('A', platform::DriveFault::kUnformatted);
  };
  Keys("{fault A none} Y");
  Outcome outcome = Run([] { CopyMatchingFiles("ONE.TXT", "A:\\SRC", "C:\\APP", "", true, true); });
  EXPECT_FALSE(outcome.ended);
  ASSERT_EQ(Frames().size(), 1u);
  EXPECT_TRUE(AnyFrameShows("We had a problem opening a file (1).  Try again?"));
  EXPECT_EQ(ReadHost("c/APP/ONE.TXT"), "one");

  Keys("N");
  outcome = Run([] { CopyMatchingFiles("ONE.TXT", "A:\\SRC", "C:\\APP", "TWO.TXT", true, true); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_FALSE(HostFileExists("c/APP/TWO.TXT"));
}

// The quiet form, as the backups of the text files use it: same directory,
// another name, nothing on the screen.
TEST_F(FileCopyTest, TheQuietCopyMakesABackupWithoutAWord) {
  WriteHostFile("c/CONFIG.SYS", "FILES=30\r\n");
  const time_t stamp = 700000000;
  struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
  utimes((root_ / "c/CONFIG.SYS").c_str(), times);
  const std::string before = ui::testing::Row(1) + ui::testing::Row(2);
  const Outcome outcome =
      Run([] { CopyMatchingFiles("CONFIG.SYS", "C:\\", "C:\\", "CONFIG.001", true, true); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(ReadHost("c/CONFIG.001"), "FILES=30\r\n");
  struct stat st {};
  ASSERT_EQ(stat((root_ / "c/CONFIG.001").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, stamp);
  EXPECT_EQ(ui::testing::Row(1) + ui::testing::Row(2), before);
  EXPECT_TRUE(Frames().empty());
}

struct PathCase {
  const char* path;
  std::vector<const char*> made;  // host directories below c/ afterwards
};

TEST_F(FileCopyTest, CreateDirectoryPathMakesEveryMissingPartSilently) {
  const PathCase cases[] = {
      {"C:\\ONE\\TWO\\", {"ONE", "ONE/TWO"}},
      {"C:\\APP\\NEW.DIR\\SUB.X", {"APP/NEW.DIR", "APP/NEW.DIR/SUB.X"}},
      {"\\\\C:\\A\\\\B", {"A", "A/B"}},  // leading backslashes dropped, doubled ones reduced
      {"C:\\TWELVECHARSX\\Y", {"TWELVECH", "TWELVECH/Y"}},  // parts cut to 12, DOS cuts to 8
  };
  for (const PathCase& c : cases) {
    const Outcome outcome = Run([&] { EXPECT_EQ(CreateDirectoryPath(c.path), 0) << c.path; });
    EXPECT_FALSE(outcome.ended) << c.path;
    for (const char* dir : c.made) EXPECT_TRUE(fs::is_directory(root_ / "c" / dir)) << c.path;
  }
  EXPECT_TRUE(Frames().empty());
}

TEST_F(FileCopyTest, CreateDirectoryPathReportsNothingAndGivesTheOutcome) {
  uint16_t device_outcome = 0;
  uint16_t protected_outcome = 0;
  platform::SetDriveFault('B', platform::DriveFault::kWriteProtect);
  const Outcome outcome = Run([&] {
    device_outcome = CreateDirectoryPath("C:\\NUL\\X");
    protected_outcome = CreateDirectoryPath("B:\\NEW");
  });
  EXPECT_FALSE(outcome.ended);
  EXPECT_NE(device_outcome, 0);
  EXPECT_EQ(protected_outcome >> 8, dos::kWriteProtectedCode);
  EXPECT_TRUE(Frames().empty()) << "no question, no message";
  EXPECT_FALSE(HostFileExists("b1/NEW"));
  EXPECT_FALSE(HostFileExists("c/NUL"));
}

}  // namespace
}  // namespace install::testing
