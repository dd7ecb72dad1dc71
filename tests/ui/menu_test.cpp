// Menus as the user sees and answers them: where the list stands, its six
// colours (and the monochrome set), check marks with Space and F10, the
// empty-choice questions, the quit key, the description box below the list
// and the menu that cannot be shown.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui_fixture.h"

namespace ui::testing {
namespace {

const char* const kNoneQuestion = "Did you wish to select none of the listed items?";
const char* const kMustQuestion = "You must select at least one of the listed items.  Try again?";
const char* const kConfirmation = "Please confirm that you wish to quit installing.";

class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MainScreen();
  }
  /// Items as GETMENUCHOICE makes them: the mark column in front.
  void Items(const std::vector<std::string>& texts) {
    Menu.Items.clear();
    for (const std::string& text : texts) Menu.Items.push_back({"  " + text, {}});
  }
  MenuOutcome RunWith(const std::string& keys, MenuRequest request = {}) {
    Keys(keys);
    if (request.attribute == 0) request.attribute = Look.PopupAttr;
    return RunMenu(request);
  }
  static MenuChoice Chosen(std::initializer_list<int> items) {
    MenuChoice chosen;
    for (int item : items) chosen.set(static_cast<size_t>(item));
    return chosen;
  }
  /// The rows of a frame between two rows, inclusive.
  static std::vector<std::string> Rows(const Frame& frame, int first, int last) {
    return {frame.rows.begin() + first - 1, frame.rows.begin() + last};
  }
  /// Whether a frame shows the text anywhere.
  static bool Shows(const Frame& frame, const std::string& text) {
    for (const std::string& row : frame.rows) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

MenuRequest Multiple(IfNoneChosen if_none = IfNoneChosen::kConfirm) {
  MenuRequest request;
  request.selection = MenuSelection::kSeveral;
  request.if_none = if_none;
  return request;
}

TEST_F(MenuTest, SingleChoiceIsTheItemOfEnterAndEscDoesNothing) {
  Items({"One", "Two", "Three"});
  const MenuOutcome outcome = RunWith("Esc Down Enter");
  EXPECT_EQ(outcome.chosen, Chosen({2}));
  EXPECT_EQ(outcome.highlighted, 2);
  // Width 7 (the longest item with its mark column): the list is centred by
  // (79 - 7) / 2 = 36; the lowest row is 22 with shadows, so the top is
  // (22 - 3) / 2 = 10, rounded.
  const std::vector<Frame> frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Rows(frames[0], 10, 14),
            (std::vector<std::string>{RowWith(36, "┌────────┐"), RowWith(36, "│  One   │"),
                                      RowWith(36, "│  Two   │"), RowWith(36, "│  Three │"),
                                      RowWith(36, "└────────┘")}));
  EXPECT_EQ(Rows(frames[0], 10, 14), Rows(frames[1], 10, 14)) << "Esc changed nothing";
  EXPECT_EQ(Row(11), RowWith(1, "")) << "the list is gone afterwards";
}

TEST_F(MenuTest, SixColoursFromTheBoxAttribute) {
  Items({"One", "Two", "Three"});
  MenuRequest request = Multiple();
  request.attribute = 0x1E;
  request.header = "Pick";
  RunWith("Space Down Down Enter", request);
  const Frame frame = FrameAt(4);  // item 1 marked, the bar on item 3
  EXPECT_EQ(frame.rows[9], RowWith(36, "┌──Pick──┐"));
  EXPECT_EQ(frame.Attr(10, 36), 0x1E) << "frame";
  EXPECT_EQ(frame.Attr(10, 39), 0x1E) << "header";
  EXPECT_EQ(frame.Attr(11, 37), 0x16) << "a marked item: bit 3 of the foreground cleared";
  EXPECT_EQ(frame.Attr(12, 37), 0x1E) << "a normal item";
  EXPECT_EQ(frame.Attr(13, 37), 0xE1) << "the bar: the two nibbles exchanged";
  EXPECT_EQ(frame.Attr(13, 44), 0xE1) << "across the interior";
  EXPECT_EQ(FrameAt(2).Attr(11, 37), 0xE1) << "the bar on a marked item";
  EXPECT_EQ(frame.Attr(11, 46), Look.ShadowAttr) << "the shadow";
}

TEST_F(MenuTest, MonochromeMenusUseTheMonochromeAttribute) {
  Look.MonochromeMode = true;
  Look.MonoAttr = 0x07;
  Items({"One", "Two"});
  RunWith("Enter");
  const Frame frame = FrameAt(1);
  EXPECT_EQ(frame.Attr(11, 40), 0x70);
  EXPECT_EQ(frame.Attr(12, 40), 0x07);
  EXPECT_EQ(frame.Attr(10, 40), 0x07);
}

TEST_F(MenuTest, SpaceMarksAndUnmarksTheHighlightedItem) {
  Items({"One", "Two", "Three"});
  const MenuOutcome outcome = RunWith("Space Down Space Down Space Up Space Enter", Multiple());
  EXPECT_EQ(outcome.chosen, Chosen({1, 3}));
  EXPECT_EQ(FrameAt(2).rows[10], RowWith(36, "│√ One   │"));
  EXPECT_EQ(FrameAt(8).rows[11], RowWith(36, "│  Two   │"));
  EXPECT_EQ(FrameAt(8).rows[12], RowWith(36, "│√ Three │"));
}

TEST_F(MenuTest, F10MarksEveryItemOrClearsEveryMark) {
  Items({"One", "Two", "Three"});
  EXPECT_EQ(RunWith("F10 Enter", Multiple()).chosen, Chosen({1, 2, 3}));
  EXPECT_EQ(FrameAt(2).rows[12], RowWith(36, "│√ Three │"));
  Items({"One", "Two", "Three"});
  EXPECT_EQ(RunWith("Down Space F10 F10 Enter", Multiple()).chosen, Chosen({1, 2, 3}))
      << "F10 on a marked item clears all; on an unmarked one marks all";
  EXPECT_EQ(FrameAt(5).rows[11], RowWith(36, "│√ Two   │"));
  EXPECT_EQ(FrameAt(6).rows[11], RowWith(36, "│  Two   │")) << "F10 on the marked item";
  Items({"One", "Two", "Three"});
  EXPECT_TRUE(RunWith("F10 F10 Enter Y", Multiple()).chosen.none());
}

TEST_F(MenuTest, WithoutCheckMarksSpaceOnlyAddsItems) {
  Look.CheckMarksOn = false;
  Menu.Items = {{" One", {}}, {" Two", {}}};
  EXPECT_EQ(RunWith("Space Space Down Enter", Multiple()).chosen, Chosen({1}));
  // Width 4: (79 - 4) / 2 = 38 rounded.
  const Frame frame = FrameAt(4);
  EXPECT_EQ(frame.rows[10], RowWith(38, "│ One │")) << "the mark column stays blank";
  EXPECT_EQ(frame.Attr(11, 40), 0x37) << "chosen, it shows in the alternative colour";
}

struct NoneCase {
  const char* what;
  IfNoneChosen if_none;
  std::string keys;
  std::vector<std::string> questions;  // the questions asked, in order
  MenuChoice chosen;
};
void PrintTo(const NoneCase& c, std::ostream* os) {
  *os << c.what;
}

class EmptyChoiceTest : public MenuTest, public ::testing::WithParamInterface<NoneCase> {};

TEST_P(EmptyChoiceTest, IsAskedAboutOrAllowed) {
  const NoneCase& c = GetParam();
  Items({"One", "Two", "Three"});
  const MenuOutcome outcome = RunWith(c.keys, Multiple(c.if_none));
  std::vector<std::string> asked;
  for (const Frame& frame : Frames()) {
    for (const char* question : {kNoneQuestion, kMustQuestion}) {
      if (Shows(frame, question)) asked.push_back(question);
    }
  }
  EXPECT_EQ(asked, c.questions);
  EXPECT_EQ(outcome.chosen, c.chosen);
}

MenuChoice Items2() {
  MenuChoice chosen;
  chosen.set(2);
  return chosen;
}

INSTANTIATE_TEST_SUITE_P(
    EveryRule, EmptyChoiceTest,
    ::testing::Values(
        NoneCase{"ConfirmYAccepts", IfNoneChosen::kConfirm, "Enter Y", {kNoneQuestion}, {}},
        // The menu comes back with the bar where it was.
        NoneCase{"ConfirmNShowsTheMenuAgain",
                 IfNoneChosen::kConfirm,
                 "Down Enter N Space Enter",
                 {kNoneQuestion},
                 Items2()},
        NoneCase{"DisallowNAccepts", IfNoneChosen::kDisallow, "Enter N", {kMustQuestion}, {}},
        NoneCase{"DisallowYShowsTheMenuAgain",
                 IfNoneChosen::kDisallow,
                 "Enter Y Enter N",
                 {kMustQuestion, kMustQuestion},
                 {}},
        NoneCase{"AllowAsksNothing", IfNoneChosen::kAllow, "Enter", {}, {}}),
    [](const ::testing::TestParamInfo<NoneCase>& param_info) {
      return std::string(param_info.param.what);
    });

TEST_F(MenuTest, QuitKeyAsksForConfirmationAndTheMenuComesBack) {
  Items({"One", "Two"});
  const Outcome outcome = Run([this] { EXPECT_EQ(RunWith("Down Ctrl-X N Enter").highlighted, 2); });
  EXPECT_FALSE(outcome.ended);
  const std::vector<Frame> frames = Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(Shows(frames[2], kConfirmation));
  EXPECT_EQ(frames[3].Attr(12, 40), 0xF3) << "shown again with the bar where it was";
  engine::Variables.Numbers[engine::kExitCodeSlot] = "7";
  Items({"One", "Two"});
  const Outcome quit = Run([this] { RunWith("Ctrl-X Y"); });
  EXPECT_TRUE(quit.ended);
  EXPECT_EQ(quit.status, 7);
}

TEST_F(MenuTest, QuitKeyWithNothingMarkedAsksAboutTheEmptyChoiceFirst) {
  Items({"One", "Two"});
  // "N" to the empty choice shows the menu again; the quit key then asks
  // again, "Y" accepts the empty choice and the quit confirmation follows.
  const Outcome outcome = Run([this] { RunWith("Ctrl-X N Ctrl-X Y N Enter Y", Multiple()); });
  EXPECT_FALSE(outcome.ended);
  std::vector<std::string> asked;
  for (const Frame& frame : Frames()) {
    for (const char* question : {kNoneQuestion, kConfirmation}) {
      if (Shows(frame, question)) asked.push_back(question);
    }
  }
  EXPECT_EQ(asked,
            (std::vector<std::string>{kNoneQuestion, kNoneQuestion, kConfirmation, kNoneQuestion}));
}

TEST_F(MenuTest, DescriptionOfTheHighlightedItemShowsBelowTheList) {
  Menu.Items = {{"  Program", {"The program itself", "needed to run it", "", ""}},
                {"  Help", {}},
                {"  Examples", {"Samples"}}};
  Menu.HasDescriptions = true;
  RunWith("Down Down Enter");
  // With descriptions the lowest row is 16, 15 with shadows: the list is at
  // rows (15 - 3) / 2 = 6 to 10. The box is drawn in place at row 18.
  const Frame first = FrameAt(1);
  EXPECT_EQ(first.rows[5], RowWith(35, "┌───────────┐"));
  EXPECT_EQ(first.rows[9], RowWith(35, "└───────────┘"));
  EXPECT_EQ(Rows(first, 18, 21),
            (std::vector<std::string>{RowWith(26, "┌────────Description────────┐"),
                                      RowWith(26, "│ The program itself        │"),
                                      RowWith(26, "│ needed to run it          │"),
                                      RowWith(26, "└───────────────────────────┘")}));
  EXPECT_EQ(first.Attr(19, 30), 0x3F) << "in the menu's normal colour";
  const Frame help = FrameAt(2);
  EXPECT_EQ(help.rows[18], RowWith(1, "")) << "an item without one clears the box away";
  EXPECT_EQ(help.Attr(19, 30), 0x17) << "in the background read at row 19, column 29";
  const Frame examples = FrameAt(3);
  EXPECT_EQ(examples.rows[18], RowWith(26, "│ Samples" + std::string(19, ' ') + "│"));
  EXPECT_EQ(Row(19), RowWith(1, "")) << "and the box is gone when the menu ends";
}

// A box drawn in place with no line in it would have no rows inside its
// frame and end the installation; blank description lines count as none.
TEST_F(MenuTest, BlankDescriptionLinesShowNoBox) {
  Menu.Items = {{"  One", {"", "   ", "", ""}}, {"  Two", {"Second"}}};
  Menu.HasDescriptions = true;
  const Outcome outcome = Run([this] { RunWith("Down Up Enter"); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_FALSE(Shows(FrameAt(1), "Description"));
  EXPECT_TRUE(Shows(FrameAt(2), "Second"));
  EXPECT_FALSE(Shows(FrameAt(3), "Second")) << "cleared away again";
}

TEST_F(MenuTest, MenuTooLowToShowEndsTheInstallation) {
  Items({"One"});
  MenuRequest request;
  request.y = 19;  // the lowest row is 22: the top may be 18 at most
  const Outcome outcome = Run([&] { RunWith("Enter", request); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(Shows(FrameAt(1), "Can't display menu properly."));
  EXPECT_EQ(Frames().size(), 1u) << "no confirmation is asked";
}

TEST_F(MenuTest, PlacementAtAColumnAndRowOrAtTheCursor) {
  Items({"One"});
  MenuRequest request;
  request.x = 5;
  request.y = 4;
  RunWith("Enter", request);
  EXPECT_EQ(FrameAt(1).rows[3], RowWith(7, "┌──────┐")) << "the column is x + 2";
  platform::GotoXY(20, 8);
  request.x = kWhereNow;
  request.y = kWhereNow;
  Items({"One"});
  RunWith("Enter", request);
  EXPECT_EQ(FrameAt(2).rows[7], RowWith(20, "┌──────┐"));
}

TEST_F(MenuTest, ManyItemsStartAtRow3AndScroll) {
  std::vector<std::string> texts;
  for (int n = 1; n <= 254; ++n) texts.push_back("Item " + std::to_string(n));
  Items(texts);
  const MenuOutcome outcome = RunWith("End Up Enter");
  EXPECT_EQ(outcome.chosen, Chosen({253}));
  // 254 items are more than the rows below row 3: the list starts there and
  // reaches the lowest row, 22, showing 18 items.
  const Frame frame = FrameAt(3);
  EXPECT_EQ(frame.rows[2], RowWith(35, "┌───────────┐"));
  EXPECT_EQ(frame.rows[3], RowWith(35, "│  Item 237 │"));
  EXPECT_EQ(frame.rows[20], RowWith(35, "│  Item 254 │"));
  EXPECT_EQ(frame.rows[21], RowWith(35, "└───────────┘"));
  EXPECT_EQ(frame.Attr(20, 40), 0xF3) << "the bar on item 253";
}

TEST_F(MenuTest, EmptyMenuChoosesNothing) {
  Menu.Items.clear();
  EXPECT_TRUE(RunWith("Enter").chosen.none());
}

}  // namespace
}  // namespace ui::testing
