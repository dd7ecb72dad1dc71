// A diskette set runs as it was packed: a vendor packs a product from
// patterns onto as many diskettes as it needs and bundles the installer as
// pack advises, and the end user starts DISK1/SETUP.EXE with no drive
// options, getting through every diskette prompt with the swap key.
#include <gtest/gtest.h>

#include <sstream>

#include "scenarios/sample_bytes.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

class DisketteSetScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.Write("vendor/bin/GAME.EXE", Noise(400000, 1));
    box_.Write("vendor/bin/GAME.DAT", Noise(350000, 2));
    box_.Write("vendor/bin/notes.txt", "not an .EXE or a .DAT");
    box_.Write("vendor/docs/Read Me First.txt", "read me\r\n");
    box_.Write("vendor/docs/manual/Chapter One.txt", "one\r\n");
    box_.Write("vendor/docs/manual/INDEX.TXT", "index\r\n");
    box_.Write("vendor/SETUP.INF",
               DosText({"[InstallationDirectory] := C:\\GAME", "QUEALLFILES", "GETQUEDFILES",
                        "[VANTIDOREXITCODE] := 5", "EndScript"}));
    box_.Write("vendor/game.manifest",
               "[product]\nname = Game\nversion = 1.0\nscript = SETUP.INF\n"
               "[medium]\nname = Game Disk #\ncapacity = 360K\ncount = auto\n"
               "[files]\nbin/*.EXE\nbin/*.DAT\ndocs/**\n");
    packed_ = RunBuilder({"pack", "vendor/game.manifest", "-o", "media"}, box_.root());
    ASSERT_EQ(packed_.status, 0) << packed_.out << packed_.err;
  }

  // The commands pack advises, one per line after its "Try it" line.
  std::vector<std::string> AdvisedCommands() const {
    std::istringstream lines(packed_.out);
    std::vector<std::string> commands;
    bool after = false;
    for (std::string line; std::getline(lines, line);) {
      if (after && line.rfind("  ", 0) == 0) commands.push_back(line.substr(2));
      if (line.rfind("Try it as the end user would", 0) == 0) after = true;
    }
    return commands;
  }

  Result Shell(const std::string& command) const {
    return scenario::Run("/bin/sh", {"-c", command}, box_.root(), box_.root() / "screen.log");
  }

  void ExpectInstalledIn(const std::string& drive_c) const {
    EXPECT_EQ(box_.Read(drive_c + "/GAME/GAME.EXE"), Noise(400000, 1));
    EXPECT_EQ(box_.Read(drive_c + "/GAME/GAME.DAT"), Noise(350000, 2));
    EXPECT_EQ(box_.Read(drive_c + "/GAME/README~1.TXT"), "read me\r\n");
    EXPECT_EQ(box_.Read(drive_c + "/GAME/MANUAL/CHAPTE~1.TXT"), "one\r\n");
    EXPECT_EQ(box_.Read(drive_c + "/GAME/MANUAL/INDEX.TXT"), "index\r\n");
    EXPECT_FALSE(fs::exists(box_.root() / drive_c / "GAME/NOTES.TXT"));
  }

  static void ExpectEveryDisketteAskedFor(const Result& r) {
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_TRUE(r.AnyFrameContains(" Please insert the Game Disk 2 media into drive A."));
    EXPECT_TRUE(r.AnyFrameContains(" Please insert the Game Disk 3 media into drive A."));
    EXPECT_FALSE(r.AnyFrameContains("Incorrect media"));
  }

  Sandbox box_;
  Result packed_;
};

TEST_F(DisketteSetScenario, PackMakesTheDiskettesItNeedsAndListsTheNamesItMade) {
  EXPECT_TRUE(fs::exists(box_.root() / "media/DISK3/GAME.003")) << packed_.out;
  EXPECT_FALSE(fs::exists(box_.root() / "media/DISK4")) << packed_.out;
  EXPECT_EQ(box_.Read("media/DISK2/DISK.ID"), "Game\r\n1.0\r\nGame Disk 2\r\n");
  EXPECT_NE(packed_.out.find("  docs/Read Me First.txt  ->  README~1.TXT\n"), std::string::npos)
      << packed_.out;
  EXPECT_NE(packed_.out.find("  docs/manual/Chapter One.txt  ->  MANUAL\\CHAPTE~1.TXT\n"),
            std::string::npos)
      << packed_.out;
  EXPECT_NE(packed_.out.find("the installer takes DISK2 to DISK3 beside it"), std::string::npos)
      << packed_.out;
}

// The advice works as pasted: bundle, then the installer on the first
// diskette with drive C where pack says, here headless with the swap key
// ({swap A}: the next diskette) pressed at each prompt.
TEST_F(DisketteSetScenario, TheAdvisedCommandsWorkAsPasted) {
  const std::vector<std::string> commands = AdvisedCommands();
  ASSERT_EQ(commands.size(), 2u) << packed_.out;
  const Result bundled = Shell(commands[0]);
  ASSERT_EQ(bundled.status, 0) << bundled.out << bundled.err;
  const Result r = Shell(commands[1] + " --headless --screen-log screen.log" +
                         " --keys-text '{swap A} Enter {swap A} Enter'");
  ExpectEveryDisketteAskedFor(r);
  ExpectInstalledIn("media/drive_c");
}

// The end user starts the installer with no drive options at all, from
// wherever: drive A is its diskette with the two others beside it, and
// drive C the usual one of the account.
TEST_F(DisketteSetScenario, TheFirstDisketteRunsWithNoDriveOptions) {
  ASSERT_EQ(RunBuilder({"bundle", "--installer", VantidorBinary(), "--script", "vendor/SETUP.INF",
                        "-o", "media/DISK1/SETUP.EXE"},
                       box_.root())
                .status,
            0);
  box_.Dir("elsewhere");
  const Result r = Shell(
      "cd elsewhere && XDG_DATA_HOME=\"$PWD/../data\" ../media/DISK1/SETUP.EXE "
      "--headless --screen-log ../screen.log "
      "--keys-text '{swap A} Enter {swap A} Enter'");
  ExpectEveryDisketteAskedFor(r);
  ExpectInstalledIn("data/vantidor/drive_c");
}

}  // namespace
}  // namespace scenario
