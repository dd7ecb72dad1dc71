#include "platform/changed_drives.h"

#include <string>
#include <vector>

#include "drive_fixture.h"

namespace platform_test {
namespace {

class ChangedDrivesTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    platform::ChangedDrives.Reset();
  }
  void TearDown() override {
    platform::ChangedDrives.Reset();
    DriveFixture::TearDown();
  }
  std::string Line(char letter, const std::string& dirs) {
    return std::string("The files of drive ") + letter + ": are in " + dirs;
  }
};

// What the person is told at the end: where the files of every drive that
// changed are, and nothing of the drives only read.
TEST_F(ChangedDrivesTest, OneLinePerChangedDriveNamingEveryMediumChanged) {
  Map('A', "disk1", "floppy");
  Map('A', "disk2");
  Map('C', "c");
  Map('D', "d");
  WriteHost("disk1/SETUP.INF", "x");
  EXPECT_EQ(DosReadFile("A:\\SETUP.INF"), "x");
  EXPECT_TRUE(platform::ChangedDriveLines().empty()) << "reading changes nothing";

  DosWriteFile("C:\\README.TXT", "hello");
  ASSERT_TRUE(platform::DosMakeDir("D:\\APPS"));
  DosWriteFile("A:\\ONE.TXT", "1");
  ASSERT_TRUE(platform::SwapToNextMedium('A'));
  DosWriteFile("A:\\TWO.TXT", "2");
  DosWriteFile("C:\\OTHER.TXT", "again");
  EXPECT_EQ(platform::ChangedDriveLines(),
            (std::vector<std::string>{
                Line('A', Host("disk1").string() + " and " + Host("disk2").string()),
                Line('C', Host("c").string()), Line('D', Host("d").string())}));
}

}  // namespace
}  // namespace platform_test
