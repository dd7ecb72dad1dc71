// Files made without a name (where the host can make them): no DOS call and
// no host listing sees one until it is put in place; closed unnamed, it
// leaves nothing, and its room on the disk comes back. Put in place over a
// file, it replaces it in one step, and the room of the file it replaces
// counts as free while it is written. Where the drive would raise a fault,
// none is made and nothing is reported: the caller makes a named file and
// meets the fault there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"

namespace platform_test {
namespace {

using platform::OpenMode;

class UnnamedFileTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    Map('C', "c", "free=64K,cluster=1024");
    ASSERT_TRUE(platform::DosMakeDir("C:\\APP"));
    WriteHost("c/APP/OLD.TXT", "old");
    handle_ = platform::DosCreateUnnamed("C:\\APP\\NEW.TXT");
    if (handle_ < 0) GTEST_SKIP() << "the host makes no unnamed files here";
    before_ = Snapshot("c");
  }

  void TearDown() override {
    if (handle_ >= 0) platform::DosClose(handle_);
    DriveFixture::TearDown();
  }

  uint32_t FreeClusters() {
    platform::DriveSpace space;
    EXPECT_TRUE(platform::DosGetFreeSpace(3, space));
    return space.free_clusters;
  }

  void Write(const std::string& data) {
    ASSERT_EQ(platform::DosWrite(handle_, data.data(), static_cast<uint32_t>(data.size())),
              data.size());
  }

  int handle_ = -1;
  std::map<std::string, std::string> before_;
};

TEST_F(UnnamedFileTest, IsSeenOnlyOnceNamed) {
  Write("new bytes");
  EXPECT_EQ(Snapshot("c"), before_) << "nothing on the host yet";
  EXPECT_EQ(DosReadFile("C:\\APP\\NEW.TXT"), "<io 2>");
  ASSERT_TRUE(platform::DosPutInPlace(handle_, "C:\\APP\\NEW.TXT"));
  EXPECT_EQ(ReadHost("c/APP/NEW.TXT"), "new bytes");
  // Still open: what is written now is in the named file.
  Write(", and more");
  ASSERT_TRUE(platform::DosClose(handle_));
  handle_ = -1;
  EXPECT_EQ(DosReadFile("C:\\APP\\NEW.TXT"), "new bytes, and more");
  EXPECT_EQ(DosReadFile("C:\\APP\\OLD.TXT"), "old");
}

TEST_F(UnnamedFileTest, ClosedUnnamedItLeavesNothingAndGivesItsRoomBack) {
  const uint32_t free_before = FreeClusters();
  Write(std::string(10000, 'x'));
  EXPECT_EQ(FreeClusters(), free_before - 10);
  ASSERT_TRUE(platform::DosClose(handle_));
  handle_ = -1;
  EXPECT_EQ(Snapshot("c"), before_);
  EXPECT_EQ(FreeClusters(), free_before);
}

TEST_F(UnnamedFileTest, ReplacesAFileButNeverADirectoryADeviceOrAReadOnlyFile) {
  struct Case {
    const char* name;
    uint16_t io_result;
  };
  const Case cases[] = {
      {"C:\\APP", platform::kDosAccessDenied},  // a directory
      {"C:\\NOWHERE\\NEW.TXT", platform::kDosPathNotFound},
      {"D:\\NEW.TXT", platform::kDosNotSameDevice},
      {"C:\\APP\\NUL", platform::kDosAccessDenied},  // a device
      {"C:\\APP\\LOCKED.TXT", platform::kDosAccessDenied},
  };
  Map('D', "d");
  WriteHost("c/APP/LOCKED.TXT", "locked");
  chmod(Host("c/APP/LOCKED.TXT").c_str(), 0444);
  before_ = Snapshot("c");
  Write("new");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(platform::DosPutInPlace(handle_, c.name));
    EXPECT_EQ(platform::TakeDosOutcome().io_result, c.io_result);
  }
  EXPECT_EQ(Snapshot("c"), before_);
  // A read-only file only when asked; the handle stays open.
  ASSERT_TRUE(
      platform::DosPutInPlace(handle_, "C:\\APP\\LOCKED.TXT", platform::ReadOnlyTarget::kReplace));
  Write(" and more");
  EXPECT_EQ(ReadHost("c/APP/LOCKED.TXT"), "new and more");
  EXPECT_EQ(ReadHost("c/APP/OLD.TXT"), "old");
  // A handle of a file already in place, or of any other file, has nothing to put there.
  EXPECT_FALSE(platform::DosPutInPlace(handle_, "C:\\APP\\OLD.TXT"));
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidHandle);
  const int named = platform::DosOpen("C:\\APP\\OLD.TXT", OpenMode::kRead);
  EXPECT_FALSE(platform::DosPutInPlace(named, "C:\\APP\\OTHER.TXT"));
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidHandle);
  EXPECT_FALSE(platform::DosDiscardNew(named));
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidHandle);
  platform::DosClose(named);
  EXPECT_EQ(ReadHost("c/APP/OLD.TXT"), "old");
}

// Replacing a file of 40 clusters: its room is free while the new file is
// written, taken by the new file once it is in place, and taken back by the
// old one when the new file is discarded.
TEST_F(UnnamedFileTest, TheRoomOfTheReplacedFileIsFreeWhileItsReplacementIsWritten) {
  for (const bool put_in_place : {true, false}) {
    SCOPED_TRACE(put_in_place ? "put in place" : "discarded");
    WriteHost("c/APP/OLD.TXT", std::string(40 * 1024, 'o'));
    if (handle_ < 0) handle_ = platform::DosCreateUnnamed("C:\\APP\\NEW.TXT");
    ASSERT_GE(handle_, 0);
    const uint32_t free_before = FreeClusters();
    platform::DosWillReplace(handle_, "C:\\APP\\OLD.TXT");
    EXPECT_EQ(FreeClusters(), free_before + 40);
    // More than the free room alone would let through.
    Write(std::string((free_before + 30) * 1024, 'n'));
    EXPECT_EQ(FreeClusters(), 10u);
    if (put_in_place) {
      ASSERT_TRUE(platform::DosPutInPlace(handle_, "C:\\APP\\OLD.TXT"));
      ASSERT_TRUE(platform::DosClose(handle_));
      EXPECT_EQ(ReadHost("c/APP/OLD.TXT").size(), (free_before + 30) * 1024);
      EXPECT_EQ(FreeClusters(), 10u);
    } else {
      ASSERT_TRUE(platform::DosDiscardNew(handle_));
      EXPECT_EQ(ReadHost("c/APP/OLD.TXT"), std::string(40 * 1024, 'o'));
      EXPECT_EQ(FreeClusters(), free_before);
    }
    handle_ = -1;
  }
}

TEST_F(UnnamedFileTest, NoneIsMadeWhereTheDriveWouldRaiseAFaultAndNothingIsReported) {
  struct Case {
    const char* what;
    const char* event;  // a drive event before the attempt, or null
    const char* path;
  };
  const Case cases[] = {
      {"a missing directory", nullptr, "C:\\NOWHERE\\NEW.TXT"},
      {"a write-protected drive", "fault C writeprotect", "C:\\APP\\NEW.TXT"},
      {"a drive not ready", "fault C notready", "C:\\APP\\NEW.TXT"},
      {"a device name", nullptr, "C:\\APP\\NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    if (c.event != nullptr) {
      ASSERT_TRUE(platform::ApplyDriveEvent(c.event, error)) << error;
    }
    EXPECT_LT(platform::DosCreateUnnamed(c.path), 0);
    EXPECT_EQ(platform::TakeDosOutcome().io_result, 0);
    ASSERT_TRUE(platform::ApplyDriveEvent("fault C none", error)) << error;
  }
  // A medium that cannot make them is not asked again.
  HostDirOf('C').learnt.no_unnamed_files = true;
  EXPECT_LT(platform::DosCreateUnnamed("C:\\APP\\NEW.TXT"), 0);
  EXPECT_EQ(Snapshot("c"), before_);
}

}  // namespace
}  // namespace platform_test
