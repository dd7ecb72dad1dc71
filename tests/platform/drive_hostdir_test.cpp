// The host-directory drive keeps directories open and their name tables
// between DOS calls. Whatever the host does to a directory between two calls
// (moves it, removes and makes it again, swaps it for a link, puts files in
// it), the next call sees the host as it is; and the tables follow the
// changes DOS makes itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"
#include "platform/frontend.h"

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

  /// Makes C:\<top>\SUB with OLD.TXT in it and reads it, so that both
  /// directories are kept open.
  void KeepOpen(const std::string& top) {
    ASSERT_TRUE(platform::DosMakeDir("C:\\" + top));
    ASSERT_TRUE(platform::DosMakeDir("C:\\" + top + "\\SUB"));
    DosWriteFile("C:\\" + top + "\\SUB\\OLD.TXT", "old");
    ASSERT_EQ(DosReadFile("C:\\" + top + "\\SUB\\OLD.TXT"), "old");
  }

  /// Whether a file named `name` is anywhere below the host directory `relative`.
  bool TreeHolds(const std::string& relative, const std::string& name) const {
    for (auto& entry : fs::recursive_directory_iterator(Host(relative)))
      if (entry.path().filename() == name) return true;
    return false;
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

// The file the walk found, or none: one the host put in its place between
// the walk and the open (a hard link to a file outside, say) is not opened.
TEST_F(HostDirTest, AFileTheHostReplacesBetweenWalkAndOpenIsRefused) {
  const int root = open(Host("c").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  platform::HostEntry entry;
  int host_errno = 0;
  ASSERT_EQ(platform::HostResolve(root, {"APPS", "SUB", "OLD.TXT"}, entry, host_errno),
            platform::HostWalk::kFound);
  const int same = platform::HostOpenFile(entry, O_RDONLY);
  EXPECT_GE(same, 0) << "the file as the walk found it";
  if (same >= 0) close(same);
  ASSERT_EQ(link(Host("outside/SECRET.TXT").c_str(), Host("c/APPS/SUB/SWAP.TMP").c_str()), 0);
  fs::rename(Host("c/APPS/SUB/SWAP.TMP"), Host("c/APPS/SUB/OLD.TXT"));
  const int replaced = platform::HostOpenFile(entry, O_RDONLY);
  EXPECT_EQ(replaced, -EACCES);
  if (replaced >= 0) close(replaced);
  close(root);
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

// What the host does to one directory on the way of a kept C:\Wn\SUB, at
// level 1 (Wn) or level 2 (SUB); a kept directory below a changed one must
// not be followed either.
enum class HostChange {
  kMoveOut,             // moved out of the drive
  kMoveOutLinkInPlace,  // moved out, a link out of the drive put in its place
  kMoveOutMakeAgain,    // moved out, another directory made under its name
  kRemoveMakeAgain,     // removed, made again
  kRenameAnotherOver,   // emptied, another directory renamed onto its name
};

struct WayCase {
  const char* what;
  int level;
  HostChange change;
  bool another_in_place;  // DOS then finds the new directory, else no path
};

const WayCase kWayCases[] = {
    {"level 1 moved out", 1, HostChange::kMoveOut, false},
    {"level 2 moved out", 2, HostChange::kMoveOut, false},
    {"level 1 swapped for a link out", 1, HostChange::kMoveOutLinkInPlace, false},
    {"level 2 swapped for a link out", 2, HostChange::kMoveOutLinkInPlace, false},
    {"level 1 moved out and made again", 1, HostChange::kMoveOutMakeAgain, true},
    {"level 2 moved out and made again", 2, HostChange::kMoveOutMakeAgain, true},
    {"level 2 removed and made again", 2, HostChange::kRemoveMakeAgain, true},
    {"level 2 replaced by a rename onto it", 2, HostChange::kRenameAnotherOver, true},
};

// When the host's change is seen: at the next call; in a batch of DOS calls,
// which checks each directory once, after the batch or at a wait for a key.
enum class SeenAt { kNextCall, kBatchEnd, kKeyWaitInBatch };

TEST_F(HostDirTest, AKeptDirectoryWhoseWayTheHostChangesIsWalkedAfresh) {
  int n = 0;
  for (const SeenAt seen : {SeenAt::kNextCall, SeenAt::kBatchEnd, SeenAt::kKeyWaitInBatch}) {
    for (const WayCase& c : kWayCases) {
      SCOPED_TRACE(testing::Message() << c.what << ", seen at " << static_cast<int>(seen));
      const std::string top = "W" + std::to_string(++n);
      const std::string dos = "C:\\" + top + "\\SUB\\";
      const std::string changed = "c/" + top + (c.level == 2 ? "/SUB" : "");
      const std::string moved = "moved" + std::to_string(n);
      if (seen != SeenAt::kNextCall) platform::DosBeginBatch();
      KeepOpen(top);
      switch (c.change) {
        case HostChange::kMoveOut:
        case HostChange::kMoveOutLinkInPlace:
        case HostChange::kMoveOutMakeAgain:
          fs::rename(Host(changed), Host(moved));
          if (c.change == HostChange::kMoveOutLinkInPlace) {
            ASSERT_EQ(symlink(Host("outside").c_str(), Host(changed).c_str()), 0);
          }
          if (c.change == HostChange::kMoveOutMakeAgain) MakeDir("c/" + top + "/SUB");
          break;
        case HostChange::kRemoveMakeAgain:
          fs::remove_all(Host(changed));
          MakeDir(changed);
          break;
        case HostChange::kRenameAnotherOver:
          fs::remove(Host(changed + "/OLD.TXT"));
          WriteHost("c/other/OTHER.TXT", "other");
          fs::rename(Host("c/other"), Host(changed));
          break;
      }
      if (seen == SeenAt::kBatchEnd) platform::DosEndBatch();
      if (seen == SeenAt::kKeyWaitInBatch) platform::KeyWait();
      EXPECT_EQ(DosReadFile(dos + "OLD.TXT"), c.another_in_place ? "<io 2>" : "<io 3>");
      EXPECT_EQ(CreateError(dos + "NEW.TXT"), c.another_in_place ? 0 : platform::kDosPathNotFound);
      if (c.another_in_place) {
        EXPECT_TRUE(fs::exists(Host("c/" + top + "/SUB/NEW.TXT"))) << "made in the new directory";
      }
      if (c.change == HostChange::kRenameAnotherOver) {
        EXPECT_EQ(DosReadFile(dos + "OTHER.TXT"), "other");
      }
      if (fs::exists(Host(moved))) {
        EXPECT_FALSE(TreeHolds(moved, "NEW.TXT")) << "written in the directory moved out";
        EXPECT_TRUE(TreeHolds(moved, "OLD.TXT"));
      }
      if (seen == SeenAt::kKeyWaitInBatch) platform::DosEndBatch();
    }
  }
}

// In a batch DOS's own changes keep a directory's table of names in step
// without looking at the directory again; what the host put there meanwhile
// is seen once the batch is over.
TEST_F(HostDirTest, ABatchFollowsDosChangesAndSeesTheHostsAfterwards) {
  platform::DosBeginBatch();
  DosWriteFile("C:\\APPS\\SUB\\ONE.TXT", "one");
  WriteHost("c/APPS/SUB/host.txt", "from the host");
  DosWriteFile("C:\\APPS\\SUB\\TWO.TXT", "two");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\ONE.TXT"), "one");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\TWO.TXT"), "two");
  ASSERT_TRUE(platform::DosRenameFile("C:\\APPS\\SUB\\ONE.TXT", "C:\\APPS\\SUB\\THREE.TXT"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\ONE.TXT"), "<io 2>");
  ASSERT_TRUE(platform::DosErase("C:\\APPS\\SUB\\TWO.TXT"));
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\TWO.TXT"), "<io 2>");
  platform::DosEndBatch();
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\HOST.TXT"), "from the host");
  EXPECT_EQ(DosReadFile("C:\\APPS\\SUB\\THREE.TXT"), "one");
  std::vector<std::string> names;
  platform::SearchRecord record;
  for (bool found = platform::DosFindFirst("C:\\APPS\\SUB\\*.*", 0, record); found;
       found = platform::DosFindNext(record))
    names.push_back(record.name);
  EXPECT_EQ(names, (std::vector<std::string>{"HOST.TXT", "OLD.TXT", "THREE.TXT"}));
}

}  // namespace
}  // namespace platform_test
