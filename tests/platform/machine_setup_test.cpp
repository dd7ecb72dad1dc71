// The machine that the host options describe: drive A by default, with the
// further diskettes of a numbered set beside the first.
#include "platform/machine_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drive_fixture.h"
#include "platform/drives.h"
#include "platform/machine_reset.h"

namespace platform_test {
namespace {

// Each test lays out directories on the host, then asks MediaOfDriveA which of them became
// diskettes of drive A, and in what order.
class MachineSetupTest : public DriveFixture {
 protected:
  // The machine was set up on top of the base fixture's directories, so it is reset before the
  // base is torn down.
  void TearDown() override {
    platform::ResetMachine();
    DriveFixture::TearDown();
  }

  // Sets up the machine for an installer in `installer_dir`; the media of
  // drive A, each by its directory's name.
  std::vector<std::string> MediaOfDriveA(const std::string& installer_dir,
                                         std::vector<std::string> drive_specs = {}) {
    // Drives is global and some tests call this helper several times, so each call starts from a
    // reset machine.
    platform::ResetMachine();
    // Also brings the installer's own directory into being: no test makes the first diskette's
    // directory itself.
    WriteHost(installer_dir + "/SETUP.EXE", std::string(16, '\0'));
    platform::HostOptions options;
    options.installer_path = Host(installer_dir + "/SETUP.EXE").string();
    options.drive_specs = std::move(drive_specs);
    // Added after the test's own specs. Drive A stays as the test gave it, or at its default if it
    // gave none.
    options.drive_specs.push_back("C=" + MakeDir("c").string());
    std::string error;
    EXPECT_TRUE(platform::SetUpMachine(options, error)) << error;
    std::vector<std::string> media;
    // Entry 0 is drive A. Only the last part of each path is kept, in the case found on the host,
    // so "Disk3" stays "Disk3".
    for (const platform::Medium& medium : platform::Drives.drives[0].media)
      media.push_back(fs::path(medium.host_dir).filename().string());
    EXPECT_EQ(platform::CurrentMediumNumber('A'), 1);
    return media;
  }
};

TEST_F(MachineSetupTest, TheDirectoriesNumberedAfterTheFirstAreItsFurtherDiskettes) {
  struct Case {
    const char* name;
    std::vector<std::string> directories;  // beside the installer's
    std::string installer_dir;
    std::vector<std::string> media;
  };
  // The number's width counts: after vol02 comes vol03, not vol3. It is also read whole, so DISK11
  // is number 11 and doesn't start a set although it ends in 1. A gap ends the set: without DISK3,
  // DISK4 is left out.
  const std::vector<Case> cases = {
      {"as pack writes a set", {"DISK2", "DISK3", "DRIVE_C"}, "DISK1", {"DISK1", "DISK2", "DISK3"}},
      {"up to the first number missing", {"DISK2", "DISK4"}, "DISK1", {"DISK1", "DISK2"}},
      {"in lower case, copied from diskettes",
       {"disk2", "Disk3"},
       "disk1",
       {"disk1", "disk2", "Disk3"}},
      {"numbers of two digits keep them",
       {"vol02", "vol03", "vol3"},
       "vol01",
       {"vol01", "vol02", "vol03"}},
      {"any name ending in 1", {"Star Pilot 2"}, "Star Pilot 1", {"Star Pilot 1", "Star Pilot 2"}},
      {"past nine",
       {"D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10"},
       "D1",
       {"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10"}},
      {"the eleventh is not a first", {"DISK12"}, "DISK11", {"DISK11"}},
      {"a name without a number", {"DISK2"}, "DISK", {"DISK"}},
      {"another number", {"DISK3"}, "DISK2", {"DISK2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index, which works because c refers to the vector's own element. A directory for
    // each case keeps one case's DISK3 from lengthening the next case's set.
    const std::string set = std::string("set-") + std::to_string(&c - cases.data());
    for (const std::string& dir : c.directories) MakeDir(set + "/" + dir);
    EXPECT_EQ(MediaOfDriveA(set + "/" + c.installer_dir), c.media);
  }
}

TEST_F(MachineSetupTest, AFileNamedLikeTheNextDisketteEndsTheSet) {
  MakeDir("set/DISK2");
  // DISK3 exists but is no directory, so the search stops there and DISK4 isn't reached.
  WriteHost("set/DISK3", "a file, not a diskette");
  MakeDir("set/DISK4");
  EXPECT_EQ(MediaOfDriveA("set/DISK1"), (std::vector<std::string>{"DISK1", "DISK2"}));
}

TEST_F(MachineSetupTest, DriveAGivenOnTheCommandLineIsTakenAsGiven) {
  MakeDir("set/DISK2");
  // DISK2 lies beside the first diskette, but a given drive A turns the search off.
  EXPECT_EQ(MediaOfDriveA("set/DISK1", {"A=" + Host("set/DISK1").string()}),
            (std::vector<std::string>{"DISK1"}));
  // Several specs for one drive add up in the order given, here the reverse of their numbers.
  EXPECT_EQ(MediaOfDriveA("set/DISK1",
                          {"A=" + Host("set/DISK2").string(), "A=" + Host("set/DISK1").string()}),
            (std::vector<std::string>{"DISK2", "DISK1"}));
}

}  // namespace
}  // namespace platform_test
