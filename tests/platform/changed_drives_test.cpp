/*
 * Checks which drives are reported as changed and what the swap key says, with host directories
 * mapped as DOS drives. Work goes through the DOS calls or the swap key, and the resulting text is
 * compared with host paths. The record of changes and the drive table are shared by the whole
 * process, so they are cleared between tests or cases.
 */
#include "platform/changed_drives.h"

#include <string>
#include <vector>

#include "drive_fixture.h"
#include "platform/machine_setup.h"

namespace platform_test {
namespace {

class ChangedDrivesTest : public DriveFixture {
 protected:
  // The record is emptied last, so nothing done while the fixture was built counts as a change.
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
  // Mapping the same letter twice gives one drive two media, with disk1 in the drive first.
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
  // ONE.TXT goes to disk1 and, after this swap, TWO.TXT to disk2, so the line for A names both. C
  // is written twice but gets one line, and the lines come in letter order although C changed
  // first.
  ASSERT_TRUE(platform::SwapToNextMedium('A'));
  DosWriteFile("A:\\TWO.TXT", "2");
  DosWriteFile("C:\\OTHER.TXT", "again");
  EXPECT_EQ(platform::ChangedDriveLines(),
            (std::vector<std::string>{
                Line('A', Host("disk1").string() + " and " + Host("disk2").string()),
                Line('C', Host("c").string()), Line('D', Host("d").string())}));
}

struct SwapCase {
  const char* what;
  std::vector<std::string> drives;  // --drive options, the host paths below the fixture
  // An @ starts a directory name that the test replaces with its full host path.
  std::vector<std::string> told;    // what each press of the swap key says
  int medium_after = 0;             // the medium in drive A at the end
};

TEST_F(ChangedDrivesTest, TheSwapKeySaysWhichMediumIsNowInTheDrive) {
  const std::vector<SwapCase> cases = {
      {"a set of three diskettes, round to the first",
       {"A=disk1,floppy", "A=disk2", "A=disk3"},
       {"Drive A: now holds diskette 2 of 3, @disk2", "Drive A: now holds diskette 3 of 3, @disk3",
        "Drive A: now holds diskette 1 of 3, @disk1"},
       1},
      {"the first drive of one diskette and a later set",
       {"A=disk1,floppy", "B=disk2,floppy", "B=disk3"},
       {"Drive B: now holds diskette 2 of 2, @disk3"},
       1},
      {"one diskette",
       {"A=disk1,floppy"},
       {"Drive A: has only one diskette (give --drive A=DIR again for the next)"},
       1},
      {"a CD set", {"A=disk1,cdrom", "A=disk2"}, {"Drive A: now holds disc 2 of 2, @disk2"}, 2},
      {"no removable drive", {"A=disk1,fixed"}, {"No drive here takes diskettes"}, 1},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the next case's A=disk1 would join the media left by the case before.
    platform::ResetDrives();
    for (const std::string& option : c.drives) {
      const size_t equals = option.find('=');
      const size_t comma = option.find(',');
      // For A=disk1,floppy the comma is at 7, so five characters from 2 give disk1. With no comma
      // the count is huge and substr stops at the end of the option.
      const std::string dir = option.substr(equals + 1, comma - equals - 1);
      Map(option[0], dir, comma == std::string::npos ? "" : option.substr(comma + 1));
    }
    for (std::string told : c.told) {
      const size_t at = told.find('@');
      if (at != std::string::npos)
        told.replace(at, std::string::npos, Host(told.substr(at + 1)).string());
      EXPECT_EQ(platform::SwapKeyMedium(), told);
    }
    // Drive A is checked even where B was swapped: there it must still hold medium 1.
    EXPECT_EQ(platform::CurrentMediumNumber('A'), c.medium_after);
  }
}

}  // namespace
}  // namespace platform_test
