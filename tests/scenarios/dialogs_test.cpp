// Menus and dialogs end to end: the components example (examples/components)
// packed with vantidor-build and installed headless with its key script, as
// the README shows it; a menu whose choice decides which file groups arrive;
// and the endings a user can reach from a menu or a dialog.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

using Files = std::set<std::string>;

std::string AttrAt(const Frame& frame, int row, int column) {
  return frame.attributes.at(static_cast<size_t>(row - 1))
      .substr(static_cast<size_t>(column - 1) * 2, 2);
}

/// The index of the first frame that shows the text, -1 when none does.
int FrameShowing(const Result& result, const std::string& text) {
  for (size_t i = 0; i < result.frames.size(); ++i) {
    if (result.frames[i].Contains(text)) return static_cast<int>(i);
  }
  return -1;
}

class ComponentsExample : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path example = fs::path(VANTIDOR_SOURCE_DIR) / "examples/components";
    const Result packed = RunBuilder(
        {"pack", (example / "components.manifest").string(), "-o", "media"}, box_.root());
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    fs::copy_file(example / "SETUP.INF", box_.root() / "media/DISK1/SETUP.INF");
    keys_file_ = (example / "keys.txt").string();
  }

  Result Install(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"--drive", "A=" + (box_.root() / "media/DISK1").string()};
    args.insert(args.end(), keys.begin(), keys.end());
    return RunVantidor(box_, args, box_.root() / "media/DISK1");
  }

  Files FilesOnC() const {
    Files files;
    const fs::path c = box_.root() / "drive_c";
    for (const auto& entry : fs::recursive_directory_iterator(c)) {
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), c).generic_string());
    }
    return files;
  }

  Sandbox box_;
  std::string keys_file_;
};

TEST_F(ComponentsExample, RunsWithItsKeyScript) {
  const Result r = Install({"--keys", keys_file_});
  ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
  EXPECT_EQ(FilesOnC(), (Files{"COMPS/PROGRAM.EXE", "COMPS/PROGRAM.CFG",
                               "COMPS/EXAMPLES/EXAMPLE1.TXT", "COMPS/EXAMPLES/EXAMPLE2.TXT"}))
      << "the program files and the examples, not the help";
  EXPECT_EQ(box_.Read("drive_c/COMPS/EXAMPLES/EXAMPLE2.TXT"), "The second example.\r\n");

  // The menu: the items and the header are 23 wide, centred at column 28;
  // with descriptions and shadows the lowest row is 15, so the three items
  // stand at rows 7 to 9 and the description box at row 18.
  const Frame& menu = r.frames.at(0);
  EXPECT_EQ(menu.RowOf("┌─Choose the components──┐"), 6) << menu.Text();
  EXPECT_EQ(menu.RowOf("│  Program files         │"), 7);
  EXPECT_EQ(menu.RowOf("┌─────────────Description──────────────┐"), 18);
  EXPECT_EQ(menu.RowOf("│ The program itself and its settings. │"), 19);
  EXPECT_EQ(AttrAt(menu, 7, 30), "F3") << "the bar";
  EXPECT_EQ(AttrAt(menu, 8, 30), "3F") << "an item";
  EXPECT_EQ(AttrAt(menu, 19, 30), "3F") << "the description in the menu's colour";
  const Frame& marked = r.frames.at(4);  // program and examples marked, the bar on examples
  EXPECT_EQ(marked.RowOf("│√ Program files         │"), 7) << marked.Text();
  EXPECT_EQ(marked.RowOf("│  Help files            │"), 8);
  EXPECT_EQ(marked.RowOf("│√ Examples              │"), 9);
  EXPECT_EQ(AttrAt(marked, 7, 30), "37") << "a marked item in the alternative colour";
  EXPECT_EQ(AttrAt(marked, 8, 30), "3F");

  // The number is asked again after a slip, the name taken, both shown.
  const int slip = FrameShowing(r, "Invalid number.  Please enter again (digits only).");
  ASSERT_GT(slip, 0);
  EXPECT_TRUE(r.frames.at(static_cast<size_t>(slip + 1)).Contains("[1        ]"))
      << "asked again with the value it had";
  EXPECT_TRUE(r.AnyFrameContains("for 3 users, licensed to Ann Lee."));
}

TEST_F(ComponentsExample, TheMenuChoiceDecidesTheFileGroups) {
  struct Case {
    const char* keys;
    Files files;
  };
  const std::vector<Case> cases = {
      {"Down Space Enter", {"COMPS/HELP/HELP.TXT"}},
      {"F10 Enter",
       {"COMPS/PROGRAM.EXE", "COMPS/PROGRAM.CFG", "COMPS/HELP/HELP.TXT",
        "COMPS/EXAMPLES/EXAMPLE1.TXT", "COMPS/EXAMPLES/EXAMPLE2.TXT"}},
      // Nothing marked: the menu must have one ("Y" tries again).
      {"Enter Y Space Enter", {"COMPS/PROGRAM.EXE", "COMPS/PROGRAM.CFG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove_all(box_.root() / "drive_c");
    const Result r = Install({"--keys-text", std::string(c.keys) + " Enter \"Bo\" Enter Enter"});
    ASSERT_EQ(r.status, 0) << r.err << LastScreen(r).Text();
    EXPECT_EQ(FilesOnC(), c.files);
  }
}

TEST_F(ComponentsExample, QuitKeyInTheMenuEndsTheInstallationOnceConfirmed) {
  const Result r = Install({"--keys-text", "Space Ctrl-X N Ctrl-X Y"});
  EXPECT_EQ(r.status, 0) << "the script had set no exit code yet";
  EXPECT_EQ(FilesOnC(), Files{});
  EXPECT_EQ(r.frames.size(), 6u) << "menu, confirmation, menu, confirmation, the end";
  EXPECT_TRUE(r.frames.at(2).Contains("Please confirm that you wish to quit installing."));
  EXPECT_TRUE(r.frames.at(3).Contains("│√ Program files         │")) << "the menu as it was";
}

TEST(DialogScenario, BootDriveMustBeAPresentDrive) {
  Sandbox box;
  const Result r = RunScript(box,
                             {"DIALOG [BOOTDRIVE]", "Which drive do you start from?", "ENDDIALOG",
                              "[VANTIDOREXITCODE] := 7", ".TBoot drive [BOOTDRIVE]", "PRESSANYKEY"},
                             "Q Enter Enter Enter Enter");
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_TRUE(r.AnyFrameContains("Drive Q is invalid or not present.  Try again."));
  EXPECT_TRUE(LastScreen(r).Contains("Boot drive C")) << LastScreen(r).Text();
}

TEST(DialogScenario, MenuTooLowForItsItemsEndsTheInstallation) {
  Sandbox box;
  const Result r = RunScript(box,
                             {"[VANTIDOREXITCODE] := 3", "GETMENUCHOICE @XY(10,20)", "One", "Two",
                              "ENDGETMENUCHOICE", "[VANTIDOREXITCODE] := 0"},
                             "Enter");
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.frames.at(0).Contains("Can't display menu properly.")) << r.frames.at(0).Text();
}

}  // namespace
}  // namespace scenario
