// TEXTBOX, DIALOG and GETMENUCHOICE as a script runs them: the text they
// gather, the box and field each dialog type shows, what the answer does to
// the script's variables, the menu's options and item lines, and the
// faults of long texts, wide fields and too many items.
#include "engine/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/probe.h"
#include "platform/clock.h"
#include "ui/menu.h"
#include "ui/ui_fixture.h"

namespace engine {
namespace {

using ui::Prompts;
using ui::testing::Frame;
using ui::testing::Outcome;
using ui::testing::Row;
using ui::testing::RowWith;

// This text is looked for in the recorded frames and not in the fatal message, because a box that
// cannot open tells the user on the screen.
const char* const kUnableToSetUpWindow = "Unable to set up window.";

// Repeats a string and not a char because the line-drawing characters take several bytes in UTF-8,
// which std::string(n, c) cannot fill with. A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
// x is the 1-based screen column of the left corner, and inner counts the columns between the
// corners, so the whole box is inner + 2 wide.
std::string BoxTop(int x, int inner) {
  return RowWith(x, "┌" + Repeat("─", inner) + "┐");
}
std::string BoxBottom(int x, int inner) {
  return RowWith(x, "└" + Repeat("─", inner) + "┘");
}
// The padding is worked out from bytes, so content has to be plain ASCII and no longer than inner.
// Longer content would wrap the unsigned subtraction to a huge count, and the string constructor
// would throw.
std::string BoxRow(int x, int inner, const std::string& content) {
  return RowWith(
      x, "│" + content + std::string(static_cast<size_t>(inner) - content.size(), ' ') + "│");
}

/// The width of the answer field a frame shows: the cells between "[" and "]".
int FieldWidthShown(const Frame& frame) {
  // The first row with a "[" and a later "]" decides, so bracketed text above the field would be
  // measured in its place. "[C]" gives 1; a frame without a field gives -1, which no real width
  // can equal.
  for (const std::string& row : frame.rows) {
    const size_t open = row.find('[');
    const size_t close = row.find(']', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
      return static_cast<int>(close - open - 1);
    }
  }
  return -1;
}

/// The row of a frame that shows the text (1-based), 0 when none does.
int RowShowing(const Frame& frame, const std::string& text) {
  // The result counts from 1 as the screen does, whereas frame.rows counts from 0: screen row 19
  // is rows[18].
  for (size_t i = 0; i < frame.rows.size(); ++i) {
    if (frame.rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Runs complete scripts on the test screen and keeps the frames recorded when something waits for
// a key. Frames pile up over all RunScript calls of one test, which is why several tests take the
// count beforehand and check for before + 1.
class DialogTest : public ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MainScreen();
  }

  /// Runs the lines as the run loop does, with the keys; how it ended.
  Outcome RunScript(const std::vector<std::string>& lines, const std::string& keys = {}) {
    // Keys are queued before the run starts, since the script takes them while it runs. With no
    // keys given nothing is added to the queue.
    if (!keys.empty()) Keys(keys);
    // Script lines count from 1, so slot 0 gets an empty filler and lines[0] lands in
    // Script.Lines[1]. LineCount leaves the filler out.
    Script.Lines.assign(1, std::string());
    Script.Lines.insert(Script.Lines.end(), lines.begin(), lines.end());
    Script.LineCount = static_cast<int16_t>(lines.size());
    // A statement such as DIALOG reads its own text lines and moves CurrentLine on by itself. The
    // loop therefore asks CurrentLine each time and does not count its passes.
    return Run([] {
      Script.CurrentLine = 1;
      while (Script.CurrentLine <= Script.LineCount) {
        ExecuteLine();
        AdvanceLine();
      }
    });
  }

  /// The index (1-based) of the first frame showing the text, 0 for none.
  size_t FrameShowing(const std::string& text) {
    // Looks through every frame of the test so far, oldest first, so a text that an earlier
    // RunScript showed is found there. The result can be given to FrameAt, which also counts from
    // 1.
    const std::vector<Frame> frames = Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
      if (RowShowing(frames[i], text) != 0) return i + 1;
    }
    return 0;
  }
};

// ---- DIALOG: the types that wait ---------------------------------------------------

TEST_F(DialogTest, WithoutATypeOrWithOnlyBoxOptionsItWaitsForAKey) {
  // Each line waits exactly once, so the nth line of the list makes frame n. The checks after the
  // loop build on that: frame 2 is the @XY line and frame 4 the WhiteOnBlue line, so adding a line
  // in front would shift them.
  for (const std::string line :
       {"DIALOG", "DIALOG @XY(5,3)", "DIALOG PressAKey", "DIALOG WhiteOnBlue", "DIALOG @odd"}) {
    SCOPED_TRACE(line);
    const size_t before = Frames().size();
    const Outcome outcome = RunScript({line, "Hello", "ENDDIALOG", "[STRING1] := after"}, "x");
    EXPECT_FALSE(outcome.ended);
    const std::vector<Frame> frames = Frames();
    ASSERT_EQ(frames.size(), before + 1);
    EXPECT_NE(RowShowing(frames.back(), "Press a key to continue..."), 0);
    // The key typed was a small x: the answer is kept in upper case.
    EXPECT_EQ(Prompts.BoxAnswer, "X");
    EXPECT_EQ(Variables.Strings[1], "after") << "the run goes on after ENDDIALOG";
  }
  // "Hello" and the prompt line: 31 columns, 3 interior rows; at @XY(5,3).
  const Frame placed = FrameAt(2);
  // rows counts from 0, so rows[2] is screen row 3, the row asked for. The three interior rows are
  // 4 to 6 and the bottom border is row 7.
  EXPECT_EQ(placed.rows[2], BoxTop(5, 31));
  EXPECT_EQ(placed.rows[3], BoxRow(5, 31, " Hello"));
  EXPECT_EQ(placed.rows[6], BoxBottom(5, 31));
  // An attribute holds the background in the high digit and the foreground in the low one: 0x1F is
  // 1 for blue and 15 for white.
  EXPECT_EQ(FrameAt(4).Attr(12, 30), 0x1F) << "the colour word";
  EXPECT_EQ(FrameAt(1).Attr(12, 30), 0x3F) << "the popup colour";
}

TEST_F(DialogTest, YesOrNoVariableTakesTheAnswerAfterTheQuitKeyAsks) {
  // One frame is recorded for each key. The x is neither yes nor no and is passed over, Ctrl-X
  // brings up the quit question as the third frame, N returns to the dialog as the fourth, and y
  // answers it.
  const Outcome outcome =
      RunScript({"DIALOG [YESORNO3]", "Install now?", "ENDDIALOG"}, "x Ctrl-X N y");
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(Variables.YesNo[3], "Y");
  const std::vector<Frame> frames = Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_NE(RowShowing(frames[0], "Press \"Y\" for Yes, \"N\" for No or <CtrlX> to quit."), 0);
  EXPECT_NE(RowShowing(frames[2], "Please confirm that you wish to quit installing."), 0);
  EXPECT_NE(RowShowing(frames[3], "Install now?"), 0) << "the same dialog waits again";
}

TEST_F(DialogTest, NumberedTypesAreShowBoxModes) {
  // 1 asks yes or no without a variable (LastAnswer stays); 0 and 6 leave
  // their box; a larger number waits that long.
  Prompts.LastAnswer = 'Q';
  RunScript({"DIALOG 1", "Sure?", "ENDDIALOG"}, "n");
  EXPECT_EQ(Prompts.BoxAnswer, "N");
  EXPECT_EQ(Prompts.LastAnswer, 'Q');

  // The exact difference of 3000 shows that the number is taken as milliseconds and that nothing
  // else in the run moves the clock. The single frame counted below is the one left by DIALOG 1.
  const uint64_t before = platform::NowMs();
  RunScript({"DIALOG 3000", "Three seconds", "ENDDIALOG"});
  EXPECT_EQ(platform::NowMs() - before, 3000u);
  EXPECT_FALSE(platform::IsWindowOpen(Prompts.DialogWindow));
  EXPECT_EQ(Frames().size(), 1u) << "nothing waited for a key";

  // Mode 0 returns at once, so the assignment after it runs while the window is still open. Its
  // box is 8 + 2 columns wide, which leaves 35 on each side of an 80-column screen and puts the
  // border in column 36. ClosePleaseWait then takes it away.
  RunScript({"DIALOG 0", "Stays", "ENDDIALOG", "[STRING1] := on"});
  EXPECT_EQ(Variables.Strings[1], "on");
  EXPECT_TRUE(platform::IsWindowOpen(Prompts.DialogWindow)) << "DIALOG 0 leaves the box open";
  EXPECT_EQ(Row(13), BoxRow(36, 8, " Stays"));
  ui::ClosePleaseWait();
  EXPECT_EQ(Row(13), RowWith(1, ""));

  // The stack still holds one window afterwards, so this mode opens none of its own and there is
  // nothing to close later.
  RunScript({"DIALOG 6 @XY(3,2)", "In place", "ENDDIALOG"});
  EXPECT_EQ(Row(2), BoxTop(3, 27));
  EXPECT_EQ(platform::Windows.stack.size(), 1u) << "drawn into the screen";
}

TEST_F(DialogTest, UnknownTypeIsFatal) {
  // Square brackets alone do not make a type valid: a bracketed word that is not accepted as a
  // target gets the same message as a plain unknown word.
  for (const std::string line : {"DIALOG XYZ", "DIALOG [STRING10]", "DIALOG [NUMBER21X]"}) {
    const Outcome outcome = RunScript({line, "Text", "ENDDIALOG"}, "Enter");
    EXPECT_EQ(outcome.fatal, "invalid dialog type") << line;
  }
}

// ---- DIALOG: the answer fields ---------------------------------------------------------

TEST_F(DialogTest, FieldWidthByTypeAndWord) {
  // width is the number of cells between the brackets on the screen, as FieldWidthShown measures
  // them.
  struct Case {
    std::string line;
    int width;
  };
  // Strings start at 25 cells and directories at 63, and a number later in the line replaces that.
  // A word that is not a number is passed over, so "x 12" gives 12. Number fields stay at 9 even
  // when 30 is asked for. For 300 the width is 300 - 256 = 44.
  const std::vector<Case> cases = {
      {"DIALOG [STRING1] 40", 40},
      {"DIALOG [STRING1]", 25},
      {"DIALOG [STRING1] @XY(10,5) 40", 25},  // a blanked option word stops the search
      {"DIALOG [COMMANDLINE2] x 12", 12},
      {"DIALOG [DIR1]", 63},
      {"DIALOG [DIR1] 30", 30},
      {"DIALOG [NUMBER1] 30", 9},
      {"DIALOG [BOOTDRIVE]", 1},
      {"DIALOG 5 12", 12},
      {"DIALOG [STRING1] 75", 75},
      {"DIALOG [STRING1] 300", 44},  // the low 8 bits
  };
  // A directory field takes a full path only.
  Variables.Dirs[1] = "C:\\APP";
  for (const Case& c : cases) {
    const size_t before = Frames().size();
    // Enter alone accepts the value already in the field, so each case must record one frame. A
    // refused value would bring a message and more frames, and the count below would catch it.
    RunScript({c.line, "Value?", "ENDDIALOG"}, "Enter");
    const std::vector<Frame> frames = Frames();
    ASSERT_EQ(frames.size(), before + 1) << c.line;
    EXPECT_EQ(FieldWidthShown(frames.back()), c.width) << c.line;
  }
}

TEST_F(DialogTest, NumberFieldRefusesWhatIsNotANumber) {
  Variables.Numbers[2] = "7";
  // The first Enter offers 12a and is refused, and the second closes the message. Four keys came
  // before that, so the message is frame 5 and the field returns as frame 6. Ctrl-Y then clears
  // the old 7 before the new number is typed.
  const Outcome outcome = RunScript({"DIALOG [NUMBER2]", "How many?", "ENDDIALOG"},
                                    "1 2 a Enter Enter Ctrl-Y \"1,000\" Enter");
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(Variables.Numbers[2], "1,000") << "kept as typed: commas are only ignored";
  // The 9-character field of "How many?": 17 columns inside, the "[" in
  // column 35 of the last interior row.
  const Frame first = FrameAt(1);
  EXPECT_EQ(first.rows[10], BoxTop(32, 17));
  EXPECT_EQ(first.rows[13], BoxRow(32, 17, "  [7        ]"));
  const size_t message = FrameShowing("Invalid number.  Please enter again (digits only).");
  ASSERT_EQ(message, 5u);
  EXPECT_EQ(FrameAt(6).rows[13], BoxRow(32, 17, "  [7        ]")) << "again, with the old value";
}

TEST_F(DialogTest, AnswersGoToTheirVariables) {
  // The steps build on each other: the last one relies on the "Ann Lee" stored by the first.
  Variables.Strings[2] = "old";
  RunScript({"DIALOG [STRING2]", "Name?", "ENDDIALOG"}, "Ctrl-Y \"Ann Lee\" Enter");
  EXPECT_EQ(Variables.Strings[2], "Ann Lee");
  RunScript({"DIALOG [COMMANDLINE3]", "Switch?", "ENDDIALOG"}, "\"/q\" Enter");
  // Command-line variables share the Strings array with [STRINGn]: [COMMANDLINE3] is slot 13, ten
  // above its own number.
  EXPECT_EQ(Variables.Strings[13], "/q");
  RunScript({"DIALOG [DIR2]", "Where?", "ENDDIALOG"}, "\"c:\\apps\" Enter");
  EXPECT_EQ(Variables.Dirs[2], "C:\\APPS") << "a directory field upper-cases";
  // This one answer sets two variables: the directory, and the drive letter taken from its front.
  // Code that reads InstallationDrive relies on the two agreeing.
  RunScript({"DIALOG [InstallationDirectory]", "Where?", "ENDDIALOG"}, "\"d:\\prog\" Enter");
  EXPECT_EQ(Variables.InstallationDirectory, "D:\\PROG");
  EXPECT_EQ(Variables.InstallationDrive, 'D');
  RunScript({"DIALOG [STRING2]", "Name?", "ENDDIALOG"}, "x Esc");
  EXPECT_EQ(Variables.Strings[2], "Ann Lee") << "Esc keeps the value";
  EXPECT_TRUE(Prompts.BoxEscaped);
}

TEST_F(DialogTest, DriveFieldsRefuseAbsentDrives) {
  // Drives counts from A = 0, so the letter arithmetic gives slot 16 for Q.
  ProbeResults.Drives['Q' - 'A'].type = kDriveAbsent;
  ProbeResults.BootDrive = 'C';
  // Each wrong entry takes two Enters, one to offer the letter and one to close the message. That
  // makes q, Enter and Enter the first three frames, and frame 4 the field again with its old C. A
  // digit is refused with the same message as an absent drive.
  const Outcome outcome = RunScript({"DIALOG [BOOTDRIVE]", "Boot drive?", "ENDDIALOG"},
                                    "q Enter Enter 1 Enter Enter d Enter");
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(BootDriveLetter(), 'D');
  EXPECT_NE(FrameShowing("Drive Q is invalid or not present.  Try again."), 0u);
  EXPECT_NE(FrameShowing("Drive 1 is invalid or not present.  Try again."), 0u);
  EXPECT_EQ(FieldWidthShown(FrameAt(1)), 1);
  EXPECT_NE(FrameAt(1).rows[13].find("[C]"), std::string::npos) << "the boot drive first";
  EXPECT_NE(FrameAt(4).rows[13].find("[C]"), std::string::npos) << "and again after the message";

  // StartDrive is set to A so that the typed b must win over the probed drive. The getter returns
  // the answer in upper case.
  ProbeResults.StartDrive = 'A';
  RunScript({"DIALOG [INSTALLFROMDRIVE]", "From?", "ENDDIALOG"}, "b Enter");
  EXPECT_EQ(InstallFromDriveLetter(), 'B');
}

// ---- text longer than the box, fields wider than the screen ------------------------

TEST_F(DialogTest, TextOfMoreThan25LinesKeepsTheFirst25AndShowsWhatFits) {
  // The opening word is at index 0, the thirty texts at 1 to 30 and the closing word at 31. The
  // second half of the test overwrites 0 and 31 by those indexes to make a dialog of the same
  // text.
  std::vector<std::string> lines = {"TEXTBOX"};
  for (int n = 1; n <= 30; ++n) lines.push_back("Line " + std::to_string(n));
  lines.push_back("ENDTEXTBOX");
  lines.push_back("[STRING1] := after");
  const Outcome outcome = RunScript(lines);
  EXPECT_FALSE(outcome.ended);
  // BoxText counts from 1, so slot 25 is the last line that is kept.
  EXPECT_EQ(Prompts.BoxText[25], "Line 25");
  EXPECT_EQ(Variables.Strings[1], "after") << "the lines after the 25th were read and dropped";
  // Lines 1 to 24 are shown: the in-place box fills rows 1 to 25, and with
  // 23 rows inside it the 24th line runs on after the 23rd.
  EXPECT_EQ(Row(1), BoxTop(26, 27));
  EXPECT_EQ(Row(2), BoxRow(26, 27, " Line 1"));
  EXPECT_EQ(Row(24), BoxRow(26, 27, " Line 23 Line 24"));
  EXPECT_EQ(Row(25), BoxBottom(26, 27));

  // A dialog adds its prompt line: a box taller than the screen cannot open.
  lines[0] = "DIALOG";
  lines[31] = "ENDDIALOG";
  const Outcome dialog = RunScript(lines, "Enter");
  EXPECT_TRUE(dialog.ended);
  EXPECT_NE(FrameShowing(kUnableToSetUpWindow), 0u);
}

TEST_F(DialogTest, FieldWiderThanTheScreenEndsWithUnableToSetUpWindow) {
  // 76 is one more than the widest field that opens in the width test. The message must be frame
  // 1, which means that no dialog was shown before it.
  const Outcome outcome = RunScript({"DIALOG [STRING1] 76", "Name?", "ENDDIALOG"}, "Enter");
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(FrameShowing(kUnableToSetUpWindow), 1u);
}

TEST_F(DialogTest, MissingEndLineIsFatal) {
  // Both statements read on in search of their closing word, so the fault comes from moving past
  // the last line and has the same text for each.
  EXPECT_EQ(RunScript({"DIALOG", "Text"}, "Enter").fatal, "advancing past end of script");
  EXPECT_EQ(RunScript({"TEXTBOX", "Text"}, "Enter").fatal, "advancing past end of script");
}

// ---- TEXTBOX --------------------------------------------------------------------------

TEST_F(DialogTest, TextBoxesAreDrawnInPlaceAndPileUp) {
  Variables.Strings[1] = "World";
  // The boxes are drawn straight onto the screen, so the second does not remove the first, and
  // both are still there when the script is over.
  RunScript({"TEXTBOX @XY(5,3) YellowOnBlue", "Hello", "ENDTEXTBOX", "TEXTBOX @XY(40,10)",
             ".cHi [STRING1]", "ENDTEXTBOX"});
  EXPECT_TRUE(Frames().empty()) << "nothing waits";
  EXPECT_EQ(Row(3), BoxTop(5, 27));
  EXPECT_EQ(Row(4), BoxRow(5, 27, " Hello"));
  // 0x1E is 1 for the blue background and 14 for yellow.
  EXPECT_EQ(ui::testing::AttrAt(4, 10), 0x1E);
  // The variable is replaced before the line is centred: "Hi World" leaves 19 of the 27 columns, 9
  // of them in front. Centring the unreplaced "Hi [STRING1]" would leave 7 in front. The ".c"
  // itself is not shown.
  EXPECT_EQ(Row(11), BoxRow(40, 27, std::string(8, ' ') + " Hi World"))
      << "the text with its variables, centred";
  RunScript({"CLEARSCREEN"});
  EXPECT_EQ(Row(4), RowWith(1, ""));
  EXPECT_EQ(Row(11), RowWith(1, ""));
}

TEST_F(DialogTest, TextBoxHeader) {
  RunScript({"TEXTBOX UseHeader Welcome", "Hello", "ENDTEXTBOX"});
  // The header replaces part of the top border: 27 columns less the 7 of "Welcome" leave ten line
  // characters on either side.
  EXPECT_EQ(Row(12), RowWith(26, "┌──────────Welcome──────────┐"));
}

// ---- GETMENUCHOICE --------------------------------------------------------------------

std::vector<std::string> MenuScript(const std::string& first,
                                    const std::vector<std::string>& items) {
  // Wraps the items in a menu block and adds an INCASE that writes a word into [STRING1] to
  // [STRING3] for items 1 to 3. Tests can then see from the variables what a script would do with
  // the choice. A later item leaves no such mark and has to be read from ChosenItems.
  std::vector<std::string> lines = {first};
  lines.insert(lines.end(), items.begin(), items.end());
  lines.push_back("ENDGETMENUCHOICE");
  lines.insert(lines.end(), {"INCASE Choice is", "=1: [STRING1] := one", "=2: [STRING2] := two",
                             "=3: [STRING3] := three", "ENDINCASE"});
  return lines;
}

TEST_F(DialogTest, MenuChoiceFeedsIncase) {
  // Esc does not leave the menu or undo the move: Enter afterwards still takes the second item.
  const Outcome outcome =
      RunScript(MenuScript("GETMENUCHOICE", {"One", "Two", "Three"}), "Down Esc Enter");
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(Variables.Strings[1], "");
  EXPECT_EQ(Variables.Strings[2], "two");
  EXPECT_EQ(Variables.Strings[3], "");
  // ChosenItems uses the item numbers that the script sees, counted from 1.
  EXPECT_TRUE(Execution.ChosenItems.test(2));
  EXPECT_EQ(Execution.ChosenItems.count(), 1u);
  EXPECT_TRUE(ui::Menu.Items.empty()) << "the items are released";
}

TEST_F(DialogTest, HighlightOption) {
  // Enter is the only key, so the third item can be chosen only because the menu opened on it. A
  // word that is not a number ends the run.
  RunScript(MenuScript("GETMENUCHOICE Highlight 3", {"One", "Two", "Three"}), "Enter");
  EXPECT_EQ(Variables.Strings[3], "three");
  EXPECT_EQ(RunScript(MenuScript("GETMENUCHOICE HIGHLIGHT x", {"One"}), "Enter").fatal,
            "invalid initial menu selection");
}

TEST_F(DialogTest, MultipleChoiceOptions) {
  // Space marks the item under the bar and Down moves on without marking, so One and Three are
  // chosen and Two is not.
  RunScript(MenuScript("GETMENUCHOICE ALLOWMULTIPLE", {"One", "Two", "Three"}),
            "Space Down Down Space Enter");
  EXPECT_EQ(Execution.ChosenItems.count(), 2u);
  EXPECT_EQ(Variables.Strings[1], "one") << "every chosen option of the block runs";
  EXPECT_EQ(Variables.Strings[2], "");
  EXPECT_EQ(Variables.Strings[3], "three");
  // With ALLOWIFNONE an empty choice is accepted at once, so the menu is the only frame added. The
  // two runs after it bring up a question instead, which the N and the Y answer.
  const size_t before = Frames().size();
  RunScript(MenuScript("GETMENUCHOICE allowmultiple ALLOWIFNONE", {"One"}), "Enter");
  EXPECT_EQ(Frames().size(), before + 1) << "no question";
  EXPECT_TRUE(Execution.ChosenItems.none());
  RunScript(MenuScript("GETMENUCHOICE ALLOWMULTIPLE DISALLOWIFNONE", {"One"}), "Enter N");
  EXPECT_NE(FrameShowing("You must select at least one of the listed items.  Try again?"), 0u);
  RunScript(MenuScript("GETMENUCHOICE ALLOWMULTIPLE CONFIRMIFNONE", {"One"}), "Enter Y");
  EXPECT_NE(FrameShowing("Did you wish to select none of the listed items?"), 0u);
}

TEST_F(DialogTest, ItemLinesCommentsAndDescriptions) {
  Variables.Dirs[1] = "C:\\APP";
  // The first three lines make no item, so Program is item 1 and the Docs line is item 2. The
  // semicolon lines after Program belong to it as its description. Down and Enter therefore reach
  // the "=2:" branch.
  RunScript(MenuScript("GETMENUCHOICE UseHeader Parts",
                       {";; a comment", "", "x; a description without its item", "Program", ";One",
                        ";Two", ";Three", ";Four", ";Five", "Docs into [DIR1]"}),
            "Down Enter");
  const Frame first = FrameAt(1);
  // Items "  Program" and "  Docs into C:\APP" (18): the list at column 31,
  // rows 7 to 10 above the description box.
  EXPECT_EQ(first.rows[6], RowWith(31, "┌───────Parts───────┐"));
  // Two blanks stand in front of each item here. The 18 columns of the longer item and one blank
  // after it make 19 inside the border.
  EXPECT_EQ(first.rows[7], RowWith(31, "│  Program          │"));
  EXPECT_EQ(first.rows[8], RowWith(31, "│  Docs into C:\\APP │"));
  EXPECT_EQ(first.rows[9], RowWith(31, "└───────────────────┘"));
  // Four description lines are kept: rows 19 to 22 of the box at row 18.
  EXPECT_EQ(RowShowing(first, "One"), 19);
  // The limit drops the fifth description line without ending the run.
  EXPECT_EQ(RowShowing(first, "Four"), 22);
  EXPECT_EQ(RowShowing(first, "Five"), 0);
  EXPECT_EQ(RowShowing(FrameAt(2), "Description"), 0) << "the second item has none";
  EXPECT_EQ(Variables.Strings[2], "two");
}

TEST_F(DialogTest, TextBoxBeforeAMenuStaysWhileTheDescriptionsComeAndGo) {
  RunScript({"TEXTBOX @XY(2,1)", "Read this first", "ENDTEXTBOX", "GETMENUCHOICE", "One",
             ";About one", "Two", ";About two", "ENDGETMENUCHOICE"},
            "Down Enter");
  // The text box belongs to the screen itself, so closing the menu and its descriptions brings it
  // back into view unchanged.
  EXPECT_EQ(Row(2), BoxRow(2, 27, " Read this first"));
  EXPECT_EQ(RowShowing(FrameAt(2), "About two"), 19);
  EXPECT_EQ(Row(19), RowWith(1, "")) << "the description box went with the menu";
}

TEST_F(DialogTest, WithoutCheckMarksItemsHaveOneBlankInFront) {
  // Must be set before the menu is built, because it decides the blanks in front of each item: one
  // here, two in the menus that have check marks.
  ui::Look.CheckMarksOn = false;
  RunScript(MenuScript("GETMENUCHOICE", {"One"}), "Enter");
  EXPECT_EQ(FrameAt(1).rows[11], RowWith(38, "│ One │"));
}

TEST_F(DialogTest, AMenuHolds254Items) {
  std::vector<std::string> items;
  for (int n = 1; n <= 254; ++n) items.push_back("Item " + std::to_string(n));
  // End goes straight to the last item. INCASE has no branch for 254, so the choice is checked in
  // ChosenItems.
  const Outcome full = RunScript(MenuScript("GETMENUCHOICE", items), "End Enter");
  EXPECT_FALSE(full.ended);
  EXPECT_TRUE(Execution.ChosenItems.test(254));
  // One item more ends the run. Surplus lines of a box text are dropped, but a menu that lost
  // items would offer the wrong choices.
  items.push_back("Item 255");
  const Outcome overflow = RunScript(MenuScript("GETMENUCHOICE", items), "Enter");
  EXPECT_EQ(overflow.fatal, "menu overflow");
}

TEST_F(DialogTest, MenuPositionIsCheckedLikeEveryBox) {
  // Column 81 is one past the 80-column screen, while row 3 is an ordinary row, so the column
  // alone causes the fault.
  EXPECT_EQ(RunScript(MenuScript("GETMENUCHOICE @XY(81,3)", {"One"}), "Enter").fatal,
            "dialog/menu xy position");
}

}  // namespace
}  // namespace engine
