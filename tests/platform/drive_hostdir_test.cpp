// The host-directory drive keeps directories open and their name tables
// between DOS calls. Whatever the host does to a directory between two calls
// (moves it, removes and makes it again, swaps it for a link, puts files in
// it), the next call sees the host as it is; and the tables follow the
// changes DOS makes itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"

namespace platform_test {
namespace {

class HostDirTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    Map('C', "c");
    // C:\APPS\SUB is walked, and so kept open, before each case changes it.
    ASSERT_TRUE(platform::DosMakeDir("C:\\APPS"));
    ASSERT_TRUE(platform::DosMakeDir("C:\\APPS\\SUB"));
    DosWriteFile("C:\\APPS\\SUB\\OLD.TXT", "old");
    ASSERT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "old");
    outside_before_ = Snapshot("outside");
  }

  void TearDown() override {
    EXPECT_EQ(Snapshot("outside"), outside_before_) << "a host file outside the drive changed";
    DriveFixture::TearDown();
  }

  // 0 when DOS could create the file, else the I/O result.
  int CreateError(const std::string& path) {
    int handle = platform::DosCreate(path);
    if (handle >= 0) {
      platform::DosClose(handle);
      return 0;
    }
    return platform::TakeDosOutcome().io_result;
  }

  std::map<std::string, std::string> outside_before_;
};

TEST_F(HostDirTest, AnOpenDirectorySwappedForALinkOutOfTheDriveIsNotFollowed) {
  for (const char* moved : {"c/APPS", "c/APPS/SUB"}) {
    SCOPED_TRACE(moved);
    fs::rename(Host(moved), Host(std::string(moved) + ".OLD"));
    ASSERT_EQ(symlink(Host("outside").c_str(), Host(moved).c_str()), 0);
    EXPECT_EQ(CreateError("C:\\APPS\\SUB\\NEW.TXT"), platform::kDosPathNotFound);
    EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\SECRET.TXT"), "<io 3>");
    EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "<io 3>") << "the old directory is gone";
    fs::remove(Host(moved));
    fs::rename(Host(std::string(moved) + ".OLD"), Host(moved));
    EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "old") << "back where it was";
  }
}

TEST_F(HostDirTest, AnOpenDirectoryMovedOutOfTheDriveIsLeftThere) {
  fs::rename(Host("c/APPS/SUB"), Host("elsewhere"));
  EXPECT_EQ(CreateError("C:\\APPS\\SUB\\NEW.TXT"), platform::kDosPathNotFound);
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "<io 3>");
  EXPECT_FALSE(fs::exists(Host("elsewhere/NEW.TXT")));
  EXPECT_EQ(ReadHost("elsewhere/OLD.TXT"), "old");
}

TEST_F(HostDirTest, ADirectoryTheHostRemovesAndMakesAgainIsTheNewOne) {
  // An empty directory removed and made again mostly gets the same inode
  // number back.
  ASSERT_TRUE(platform::DosMakeDir("C:\\APPS\\EMPTY"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\EMPTY\\HOST.TXT"), "<io 2>");
  fs::remove(Host("c/APPS/EMPTY"));
  fs::create_directory(Host("c/APPS/EMPTY"));
  WriteHost("c/APPS/EMPTY/host.txt", "from the host");
  EXPECT_EQ(DosReadFile("C:\\APPS\\EMPTY\\HOST.TXT"), "from the host");
  DosWriteFile("C:\\APPS\\EMPTY\\NEW.TXT", "new");
  EXPECT_EQ(ReadHost("c/APPS/EMPTY/NEW.TXT"), "new");

  fs::remove_all(Host("c/APPS/SUB"));
  fs::create_directory(Host("c/APPS/SUB"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "<io 2>");
  DosWriteFile("C:\\APPS\\SUB\\NEW.TXT", "new");
  EXPECT_EQ(ReadHost("c/APPS/SUB/NEW.TXT"), "new");
}

TEST_F(HostDirTest, ADirectoryTheHostRenamesIsFoundUnderItsNewName) {
  fs::rename(Host("c/APPS"), Host("c/tools"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "<io 3>");
  EXPECT_EQ(DosReadFile("C:\\TOOLS\\SUB\\OLD.TXT"), "old");
  DosWriteFile("C:\\TOOLS\\SUB\\NEW.TXT", "new");
  EXPECT_EQ(ReadHost("c/tools/SUB/NEW.TXT"), "new");
}

TEST_F(HostDirTest, FilesTheHostPutsInAnOpenDirectoryAreSeenAtTheNextCall) {
  // DOS just changed the directory (and learnt its table) before the host does.
  DosWriteFile("C:\\APPS\\SUB\\MINE.TXT", "mine");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\LOWER.TXT"), "<io 2>");
  WriteHost("c/APPS/SUB/lower.txt", "lower");
  WriteHost("c/APPS/SUB/UPPER.TXT", "upper");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\LOWER.TXT"), "lower");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\UPPER.TXT"), "upper");
  fs::remove(Host("c/APPS/SUB/lower.txt"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\LOWER.TXT"), "<io 2>");
}

TEST_F(HostDirTest, TheNameTableFollowsWhatDosChanges) {
  WriteHost("c/APPS/SUB/mixed.txt", "mixed");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\MIXED.TXT"), "mixed");
  // A rename in one directory: the old name goes, the new one is upper case.
  ASSERT_TRUE(platform::DosRenameFile("C:\\APPS\\SUB\\MIXED.TXT", "C:\\APPS\\SUB\\RENAMED.TXT"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\MIXED.TXT"), "<io 2>");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\RENAMED.TXT"), "mixed");
  EXPECT_EQ(ReadHost("c/APPS/SUB/RENAMED.TXT"), "mixed");
  // A move to another directory.
  ASSERT_TRUE(platform::DosRenameFile("C:\\APPS\\SUB\\RENAMED.TXT", "C:\\APPS\\MOVED.TXT"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\RENAMED.TXT"), "<io 2>");
  EXPECT_EQ(DosReadFile("C:\\APPS\\MOVED.TXT"), "mixed");
  // The target of a rename is looked up as carefully as any name.
  WriteHost("c/APPS/SUB/taken.txt", "taken");
  EXPECT_FALSE(platform::DosRenameFile("C:\\APPS\\SUB\\OLD.TXT", "C:\\APPS\\SUB\\TAKEN.TXT"));
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosAccessDenied);
  EXPECT_EQ(ReadHost("c/APPS/SUB/taken.txt"), "taken");
  // Erased and made again.
  ASSERT_TRUE(platform::DosErase("C:\\APPS\\SUB\\OLD.TXT"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "<io 2>");
  DosWriteFile("C:\\APPS\\SUB\\OLD.TXT", "again");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "again");
}

TEST_F(HostDirTest, ErasingOneOfTwoHostNamesOfADosNameShowsTheOther) {
  WriteHost("c/APPS/SUB/TWIN.TXT", "upper");
  WriteHost("c/APPS/SUB/twin.txt", "lower");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\TWIN.TXT"), "upper") << "the smallest host name wins";
  ASSERT_TRUE(platform::DosErase("C:\\APPS\\SUB\\TWIN.TXT"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\TWIN.TXT"), "lower");
  ASSERT_TRUE(platform::DosErase("C:\\APPS\\SUB\\TWIN.TXT"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\TWIN.TXT"), "<io 2>");
}

TEST_F(HostDirTest, DirectoriesDosRenamesOrRemovesAreWalkedAfresh) {
  ASSERT_TRUE(platform::DosRenameFile("C:\\APPS\\SUB", "C:\\APPS\\NEWSUB"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\OLD.TXT"), "<io 3>");
  EXPECT_EQ(DosReadFile("C:\\APPS\\NEWSUB\\OLD.TXT"), "old");
  ASSERT_TRUE(platform::DosErase("C:\\APPS\\NEWSUB\\OLD.TXT"));
  ASSERT_TRUE(platform::DosRemoveDir("C:\\APPS\\NEWSUB"));
  EXPECT_EQ(CreateError("C:\\APPS\\NEWSUB\\X.TXT"), platform::kDosPathNotFound);
  ASSERT_TRUE(platform::DosMakeDir("C:\\APPS\\NEWSUB"));
  DosWriteFile("C:\\APPS\\NEWSUB\\X.TXT", "x");
  EXPECT_EQ(ReadHost("c/APPS/NEWSUB/X.TXT"), "x");
}

TEST_F(HostDirTest, ASwapShowsTheOtherDiskettesDirectoriesAtOnce) {
  Map('A', "disk1");
  Map('A', "disk2");
  WriteHost("disk1/SUB/ONE.TXT", "1");
  WriteHost("disk2/SUB/TWO.TXT", "2");
  EXPECT_EQ(DosReadFile("A:\\SUB\\ONE.TXT"), "1");
  ASSERT_TRUE(platform::SwapToNextMedium('A'));
  EXPECT_EQ(DosReadFile("A:\\SUB\\ONE.TXT"), "<io 2>");
  EXPECT_EQ(DosReadFile("A:\\SUB\\TWO.TXT"), "2");
  ASSERT_TRUE(platform::SwapToNextMedium('A'));
  EXPECT_EQ(DosReadFile("A:\\SUB\\ONE.TXT"), "1");
}

}  // namespace
}  // namespace platform_test
