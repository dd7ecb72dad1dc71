// A product changes the system files of a machine as a real one would: a
// driver in a DOS 6 CONFIG.SYS with FILES= and BUFFERS= raised, its directory
// on a long PATH in AUTOEXEC.BAT, a load= entry and an extension in a
// Windows 3.1 WIN.INI, a [386Enh] device and a driver in SYSTEM.INI; a game
// adds its driver to one configuration of a multi-configuration CONFIG.SYS.
// The fixtures are the files as they were (CR LF); every changed file is
// checked line by line, every backup byte for byte, and what the user saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

// Reads a fixture in binary mode, so its CR LF pairs and every other byte reach the comparisons
// unchanged. A fixture that cannot be opened gives an empty string and no error of its own.
std::string Fixture(const std::string& name) {
  const fs::path path = fs::path(VANTIDOR_SOURCE_DIR) / "tests/scenarios/fixtures/sysfiles" / name;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The lines of a DOS text file; every line must end with CR LF.
std::vector<std::string> LinesOf(const std::string& text) {
  // Empty text gives no lines, and "A\r\nB\r\n" gives "A" and "B" without a blank third, because
  // the loop ends once start reaches the size.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // This records a failure without stopping the test. The unterminated rest is dropped from
      // the result, so the comparison that follows usually reports it as a missing line too.
      ADD_FAILURE() << "a line without CR LF: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // Skips both characters of the CR LF.
    start = end + 2;
  }
  return lines;
}

/// The fixture's lines with lines inserted (before the given 1-based line
/// of the original) and replaced.
std::vector<std::string> Changed(const std::string& fixture,
                                 const std::vector<std::pair<size_t, std::string>>& replaced,
                                 const std::vector<std::pair<size_t, std::string>>& inserted) {
  std::vector<std::string> lines = LinesOf(Fixture(fixture));
  // Replacements come first, while the indexes are still those of the original. Each number must
  // be between 1 and the fixture's line count, as nothing checks it here.
  for (const auto& [line, text] : replaced) lines[line - 1] = text;
  std::vector<std::pair<size_t, std::string>> order = inserted;
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [line, text] : order)
    lines.insert(lines.begin() + static_cast<long>(line) - 1, text);
  return lines;
}

// Other tests build their variants from this list by position: they insert a command after the
// first line and overwrite the last one. Keep the ";;" line first and the closing command last.
// The exit code becomes 3 only inside IF TEXTFILEMODIFIED, so a status of 3 also tells a test that
// a text file was changed.
const std::vector<std::string> kProductScript = {
    ";; Acme Sound 2.0: its driver, its directory on the PATH, its Windows parts.",
    "REJECTACTIVEDEVICES",
    "OLDSND.SYS",
    "ENDREJECTACTIVEDEVICES",
    "MODIFYCONFIGSYS",
    "SetFilesToAtLeast 30",
    "SetBuffersToAtLeast 20",
    "AddOrChangeLineWith (DEVICE=,SNDDRV.SYS,) AS \"DEVICE=C:\\SOUND\\SNDDRV.SYS /P:220\" AT End",
    "EndModifyConfigSys",
    "MODIFYAUTOEXECBAT",
    "AddPathComponent C:\\SOUND AT End",
    "AddOrChangeLineWith \"(SET SOUND=,,)\" AS \"SET SOUND=C:\\SOUND\" AT End",
    "EndModifyAutoexecBat",
    "MODIFYTEXTFILE C:\\WINDOWS\\WIN.INI",
    "InSection [windows]",
    "AddOrChangeLineWith (load=,,) AS load=C:\\SOUND\\MIXER.EXE AT End",
    "InSection [Extensions]",
    "AddOrChangeLineWith (snd=,,) AS \"snd=C:\\SOUND\\PLAYER.EXE ^.snd\" AT End",
    "EndModifyTextFile",
    "MODIFYTEXTFILE C:\\WINDOWS\\SYSTEM.INI",
    "InSection [386Enh]",
    "INSERTATLINE END device=C:\\SOUND\\VSOUND.386",
    "InSection [drivers]",
    "AddOrChangeLineWith (wave=,,) AS wave=sndwave.drv AT End",
    "EndModifyTextFile",
    "IF TEXTFILEMODIFIED",
    "[VANTIDOREXITCODE] := 3",
    "ENDIF",
    "SOLONG",
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own sandbox
// and with unchanged copies of the four files.
class SystemFilesScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.Write("drive_c/CONFIG.SYS", Fixture("DOS6.SYS"));
    box_.Write("drive_c/AUTOEXEC.BAT", Fixture("AUTOEXEC.BAT"));
    box_.Write("drive_c/WINDOWS/WIN.INI", Fixture("WIN.INI"));
    box_.Write("drive_c/WINDOWS/SYSTEM.INI", Fixture("SYSTEM.INI"));
  }

  // Returns the sorted names directly inside a directory, subdirectories included, which is why
  // WINDOWS appears in the lists for drive_c. Sorting is needed because directory_iterator
  // promises no order. Comparing the whole list also catches files that should not be there.
  std::vector<std::string> FilesIn(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box_.root() / dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Sandbox box_;
};

TEST_F(SystemFilesScenario, AProductChangesEveryFileAndTheNoticeNamesTheBackups) {
  // The boot drive, CONFIG.SYS confirmed (for the driver check), the
  // handling question, AUTOEXEC.BAT and WIN.INI confirmed, the notice, no
  // restart, the reminder.
  const Result r = RunScript(box_, kProductScript, "Enter Enter Enter Enter Enter Enter N Enter");
  // Fatal on purpose: if the run ended in another way, the file checks below would only add noise.
  ASSERT_EQ(r.status, 3) << r.err;

  // The ",0" does not come from the script, which asks only for 20 buffers. The example file in
  // the next test, which starts without a BUFFERS line, gets a plain BUFFERS=20.
  EXPECT_EQ(LinesOf(box_.Read("drive_c/CONFIG.SYS")),
            Changed("DOS6.SYS", {{3, "BUFFERS=20,0"}, {4, "FILES=30"}},
                    {{12, "DEVICE=C:\\SOUND\\SNDDRV.SYS /P:220"}}));
  EXPECT_EQ(LinesOf(box_.Read("drive_c/AUTOEXEC.BAT")),
            Changed("AUTOEXEC.BAT",
                    {{3,
                      "SET PATH=C:\\DOS;C:\\WINDOWS;C:\\UTIL;C:\\BATCH;C:\\NORTON;C:\\TOOLS\\BIN;"
                      "D:\\LANG\\BC\\BIN;D:\\LANG\\MASM\\BIN;C:\\SOUND;"}},
                    {{9, "SET SOUND=C:\\SOUND"}}));
  // AddOrChangeLineWith shows both its outcomes here: the load= line is replaced where it stands,
  // while snd= is added as a new line.
  EXPECT_EQ(LinesOf(box_.Read("drive_c/WINDOWS/WIN.INI")),
            Changed("WIN.INI", {{3, "load=C:\\SOUND\\MIXER.EXE"}},
                    {{19, "snd=C:\\SOUND\\PLAYER.EXE ^.snd"}}));
  EXPECT_EQ(
      LinesOf(box_.Read("drive_c/WINDOWS/SYSTEM.INI")),
      Changed("SYSTEM.INI", {}, {{19, "device=C:\\SOUND\\VSOUND.386"}, {22, "wave=sndwave.drv"}}));

  // Backups are compared as whole strings and not through LinesOf, so a changed line ending would
  // fail as well.
  EXPECT_EQ(box_.Read("drive_c/CONFIG.01"), Fixture("DOS6.SYS"));
  EXPECT_EQ(box_.Read("drive_c/AUTOEXEC.01"), Fixture("AUTOEXEC.BAT"));
  EXPECT_EQ(box_.Read("drive_c/WINDOWS/WIN.01"), Fixture("WIN.INI"));
  EXPECT_EQ(box_.Read("drive_c/WINDOWS/SYSTEM.01"), Fixture("SYSTEM.INI"));
  EXPECT_EQ(FilesIn("drive_c"), (std::vector<std::string>{"AUTOEXEC.01", "AUTOEXEC.BAT",
                                                          "CONFIG.01", "CONFIG.SYS", "WINDOWS"}));
  EXPECT_EQ(FilesIn("drive_c/WINDOWS"),
            (std::vector<std::string>{"SYSTEM.01", "SYSTEM.INI", "WIN.01", "WIN.INI"}));

  EXPECT_TRUE(r.AnyFrameContains(" Please indicate your computer's true boot drive.  This "));
  EXPECT_TRUE(r.AnyFrameContains("[C:\\WINDOWS\\WIN.INI"));
  EXPECT_FALSE(r.AnyFrameContains("active device driver")) << "no old driver in CONFIG.SYS";
  EXPECT_TRUE(r.AnyFrameContains("   C:\\CONFIG.SYS   C:\\AUTOEXEC.BAT   C:\\WINDOWS\\WIN.INI"));
  EXPECT_TRUE(r.AnyFrameContains(" We saved a backup copy of C:\\AUTOEXEC.BAT as AUTOEXEC.01."));
  EXPECT_TRUE(r.AnyFrameContains(" We saved a backup copy of C:\\CONFIG.SYS as CONFIG.01."));
  EXPECT_TRUE(r.AnyFrameContains(" We saved a backup copy of C:\\WINDOWS\\WIN.INI as WIN.01."));
  EXPECT_TRUE(r.AnyFrameContains(" Therefore, we need to restart your computer in "));
  EXPECT_TRUE(r.AnyFrameContains("Please remember to reboot your computer."));
}

TEST_F(SystemFilesScenario, ExampleFilesHoldTheChangesAndTheRealFilesStay) {
  std::vector<std::string> script = kProductScript;
  // Goes in right after the leading ";;" line, ahead of every block, so that it is in force before
  // the first file is handled.
  script.insert(script.begin() + 1, "NOSYSFILECONFIRMATION");
  // Without the confirmations the first stop is the handling question, where Down moves to the
  // second choice. The other two Enters answer the notice and the reminder; no N is needed because
  // no restart is offered.
  const Result r = RunScript(box_, script, "Down Enter Enter Enter");
  ASSERT_EQ(r.status, 3) << r.err;

  EXPECT_EQ(box_.Read("drive_c/CONFIG.SYS"), Fixture("DOS6.SYS"));
  EXPECT_EQ(box_.Read("drive_c/AUTOEXEC.BAT"), Fixture("AUTOEXEC.BAT"));
  EXPECT_EQ(box_.Read("drive_c/WINDOWS/WIN.INI"), Fixture("WIN.INI"));
  // The example file holds just the lines the script asked for, in the order of its commands, and
  // nothing of the real CONFIG.SYS.
  EXPECT_EQ(
      LinesOf(box_.Read("drive_c/CONFIG.EXM")),
      (std::vector<std::string>{"FILES=30", "BUFFERS=20", "DEVICE=C:\\SOUND\\SNDDRV.SYS /P:220"}));
  // With no existing path to extend, the component becomes a PATH line of its own, without the SET
  // and the closing semicolon seen in the changed AUTOEXEC.BAT.
  EXPECT_EQ(LinesOf(box_.Read("drive_c/AUTOEXEC.EXM")),
            (std::vector<std::string>{"PATH=C:\\SOUND", "SET SOUND=C:\\SOUND"}));
  // The block naming the real WIN.INI works on its example file beside it.
  EXPECT_EQ(
      LinesOf(box_.Read("drive_c/WINDOWS/WIN.EXM")),
      (std::vector<std::string>{"load=C:\\SOUND\\MIXER.EXE", "snd=C:\\SOUND\\PLAYER.EXE ^.snd"}));
  EXPECT_EQ(box_.Read("drive_c/WINDOWS/SYSTEM.01"), Fixture("SYSTEM.INI"))
      << "SYSTEM.INI is no system file: it is changed, with its backup";
  // No .01 file belongs here, since the real CONFIG.SYS and AUTOEXEC.BAT were not written.
  EXPECT_EQ(FilesIn("drive_c"), (std::vector<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.EXM",
                                                          "CONFIG.EXM", "CONFIG.SYS", "WINDOWS"}));
  EXPECT_EQ(FilesIn("drive_c/WINDOWS"),
            (std::vector<std::string>{"SYSTEM.01", "SYSTEM.INI", "WIN.EXM", "WIN.INI"}));
  // The notice names the example files and offers no restart.
  EXPECT_TRUE(r.AnyFrameContains("   C:\\CONFIG.EXM   C:\\AUTOEXEC.EXM   C:\\WINDOWS\\WIN.EXM"));
  EXPECT_TRUE(r.AnyFrameContains(" Please make the .EXM file updates in your actual files."));
  EXPECT_FALSE(r.AnyFrameContains("We saved a backup copy"));
  EXPECT_FALSE(r.AnyFrameContains("to reboot"));
  EXPECT_TRUE(r.AnyFrameContains("Please remember to make the requested system file changes."));
}

TEST_F(SystemFilesScenario, BypassLeavesEveryFileAlone) {
  std::vector<std::string> script = kProductScript;
  script.insert(script.begin() + 1, "NOSYSFILECONFIRMATION");
  // Overwrites the closing SOLONG, so this variant ends with ENDSCRIPT instead.
  script.back() = "ENDSCRIPT";
  // Two Downs reach the third choice of the handling question. That single Enter is the last key,
  // so a notice or reminder after it would find no key left.
  const Result r = RunScript(box_, script, "Down Down Enter");
  ASSERT_EQ(r.status, 3) << r.err << " (SYSTEM.INI is no system file: it is changed)";
  // SYSTEM.INI is missing from these comparisons because its block still runs, which is also where
  // the exit code 3 comes from.
  EXPECT_EQ(box_.Read("drive_c/CONFIG.SYS"), Fixture("DOS6.SYS"));
  EXPECT_EQ(box_.Read("drive_c/AUTOEXEC.BAT"), Fixture("AUTOEXEC.BAT"));
  EXPECT_EQ(box_.Read("drive_c/WINDOWS/WIN.INI"), Fixture("WIN.INI"));
  EXPECT_EQ(FilesIn("drive_c"),
            (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS", "WINDOWS"}));
  EXPECT_FALSE(r.AnyFrameContains("Please remember"));
}

TEST_F(SystemFilesScenario, AGameAddsItsDriverToOneConfiguration) {
  // Replaces the single-configuration file that SetUp wrote; the other three files stay as they
  // were.
  box_.Write("drive_c/CONFIG.SYS", Fixture("MULTI.SYS"));
  const Result r =
      RunScript(box_,
                {"NOSYSFILECONFIRMATION", "MODIFYTEXTFILE C:\\CONFIG.SYS", "InSection [GAMES]",
                 "AddOrChangeLineWith (DEVICE=,JOYSTICK.SYS,) AS "
                 "DEVICE=C:\\GAME\\JOYSTICK.SYS AT End",
                 "InSection [common]", "INSERTATLINE END SET GAMES=C:\\GAME", "EndModifyTextFile",
                 "MODIFYCONFIGSYS QUIETLY", "SetFilesToAtLeast 40", "SetBuffersToAtLeast 20",
                 "EndModifyConfigSys", "ENDSCRIPT"},
                "Enter Enter");
  // This script never sets an exit code, so a normal end gives 0.
  ASSERT_EQ(r.status, 0) << r.err;
  // The driver and the SET line come from the text-file block, each at the end of its own section,
  // and FILES=40 from the MODIFYCONFIGSYS block after it. No BUFFERS line is expected to change,
  // although the script asks for at least 20.
  EXPECT_EQ(LinesOf(box_.Read("drive_c/CONFIG.SYS")),
            Changed("MULTI.SYS", {{9, "FILES=40"}},
                    {{20, "DEVICE=C:\\GAME\\JOYSTICK.SYS"}, {21, "SET GAMES=C:\\GAME"}}));
  // The backup must equal the file from before the first block; a copy taken between the two
  // blocks would already contain the joystick driver.
  EXPECT_EQ(box_.Read("drive_c/CONFIG.01"), Fixture("MULTI.SYS")) << "one backup for both blocks";
  EXPECT_EQ(FilesIn("drive_c"),
            (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.01", "CONFIG.SYS", "WINDOWS"}));
  EXPECT_TRUE(r.AnyFrameContains("Please remember to reboot your computer."));
}

}  // namespace
}  // namespace scenario
