// What the user sees and answers in boxes: the attention prompt of each
// kind, the text box with its line codes, modes and answer fields, the quit
// key with its confirmation at every prompt, the press-a-key line, the stop
// question and the one-moment box.
#include "ui/prompts.h"
#include "engine/dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/dialogs_basic.h"
#include "ui/ui_fixture.h"

namespace ui::testing {
namespace {

// Repeats a whole string because the frame characters take three bytes each in UTF-8, so the
// std::string(count, char) constructor cannot build a run of them. A count of 0 or less gives an
// empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The inner width counts the columns between the corners, so the box covers inner + 2 columns:
// BoxTop(28, 26) runs from column 28 to column 55. BoxBottom and BoxRow count the same way, so one
// x and one width describe a whole box.
std::string BoxTop(int x, int inner) {
  return RowWith(x, "┌" + Repeat("─", inner) + "┐");
}
std::string BoxBottom(int x, int inner) {
  return RowWith(x, "└" + Repeat("─", inner) + "┘");
}
/// A box row: the frame at x and x + inner + 1, the content from x + 1.
std::string BoxRow(int x, int inner, const std::string& content) {
  // The padding is counted in bytes, so the content must be plain ASCII and no longer than the
  // inner width. A longer one would wrap the unsigned subtraction to a huge count, and the string
  // constructor would throw.
  return RowWith(
      x, "│" + content + std::string(static_cast<size_t>(inner) - content.size(), ' ') + "│");
}

/// The cells of a UTF-8 row, one string each.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (size_t pos = 0; pos < row.size();) {
    const auto lead = static_cast<unsigned char>(row[pos]);
    // The lead byte alone gives the length of the character: "│" starts with 0xE2 and takes three
    // bytes, an ASCII letter takes one. This turns byte positions into screen columns, so that
    // cell i is column i + 1.
    const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    cells.push_back(row.substr(pos, len));
    pos += len;
  }
  return cells;
}

/// The text of a row inside the innermost frame around the screen's middle;
/// row 12 holds the message of a prompt, row 13 its prompt line (prompts are
/// centred).
std::string PromptMessage(const Frame& frame, int row = 12) {
  const std::vector<std::string> cells = Cells(frame.rows[static_cast<size_t>(row - 1)]);
  // The search goes outwards from the middle to the nearest "│" on each side, so a confirmation
  // drawn over a wider box gives its own text and not that of the box behind it. It can find only
  // boxes that span columns 40 and 41, and the row must have 80 cells.
  int left = 39, right = 40;  // 0-based columns 40 and 41
  while (left >= 0 && cells[static_cast<size_t>(left)] != "│") --left;
  while (right < 80 && cells[static_cast<size_t>(right)] != "│") ++right;
  // Without a frame on both sides the result is empty, which PressAnyKeyLineAsksBeforeQuitting
  // expects for a line that stands outside a box.
  if (left < 0 || right >= 80) return {};
  std::string text;
  for (int i = left + 1; i < right; ++i) text += cells[static_cast<size_t>(i)];
  return common::TrimBlanks(text);
}

// One entry per recorded frame, in order. A frame is recorded for each key that is read, so the
// list also shows how often a prompt went on waiting.
std::vector<std::string> PromptMessages(const std::vector<Frame>& frames) {
  std::vector<std::string> messages;
  for (const Frame& frame : frames) messages.push_back(PromptMessage(frame));
  return messages;
}

const char* const kConfirmation = "Please confirm that you wish to quit installing.";

// Draws the main screen once the base fixture is ready. The tests rely on that background: after a
// box has closed they expect blank rows and attribute 0x17 where it stood.
class PromptTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MainScreen();
  }
};

// ---- the attention prompt --------------------------------------------------------------

TEST_F(PromptTest, AcknowledgeBoxIsCentredInRows11To14) {
  // The keys are scripted before the prompt is shown, because ShowPrompt returns only after it has
  // read its answer. The open box can therefore be checked only through the recorded frame, while
  // Row and AttrAt see the screen after it has closed.
  Keys("Enter");
  ShowPrompt("Hello", kPromptAcknowledge);
  const Frame frame = FrameAt(1);
  EXPECT_EQ(frame.rows[10], BoxTop(28, 26));
  // The message is centred in the interior: (26 - 5) / 2 = 10 blanks stand before "Hello", nine
  // from the string and one from the literal. The width comes from the prompt line, 25 characters
  // with its leading blank, plus one blank.
  EXPECT_EQ(frame.rows[11], BoxRow(28, 26, std::string(9, ' ') + " Hello"));
  EXPECT_EQ(frame.rows[12], BoxRow(28, 26, " Press a key to continue."));
  EXPECT_EQ(frame.rows[13], BoxBottom(28, 26));
  EXPECT_EQ(frame.Attr(12, 28), 0x4F);
  EXPECT_EQ(frame.Attr(12, 40), 0x4F);
  // Closed again: the screen under it is back, the cursor where it was.
  EXPECT_EQ(Row(12), RowWith(1, ""));
  EXPECT_EQ(AttrAt(12, 40), 0x17);
  EXPECT_EQ(Prompts.LastAnswer, '\r');
  EXPECT_FALSE(Prompts.PromptActive);
}

TEST_F(PromptTest, LongMessageIsCutTo71CharactersAndDots) {
  Keys("Enter");
  ShowPrompt(std::string(80, 'M'), kPromptAcknowledge);
  // The 71 characters include the leading blank, so 70 of the 80 letters remain. With the dots and
  // a closing blank that is 1 + 70 + 3 + 1 = 75 columns, and the frame ends on column 79.
  EXPECT_EQ(FrameAt(1).rows[11], BoxRow(3, 75, " " + std::string(70, 'M') + "..."));
}

TEST_F(PromptTest, YesNoBoxTakesOnlyYAndN) {
  Keys("A Enter Esc F1 n");
  EXPECT_EQ(ShowPrompt("Continue?", kPromptYesNo), 'N');
  EXPECT_EQ(Prompts.LastAnswer, 'N');
  const std::vector<Frame> frames = Frames();
  // One frame for each of the five keys: the first four are refused and the box waits again, and
  // the small "n" is taken as "N".
  EXPECT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].rows[12], BoxRow(24, 33, " Press \"Y\" for Yes or \"N\" for No"));
}

TEST_F(PromptTest, AnswerKeyBoxTakesAnyKeyButEsc) {
  // Esc is passed over and the next key is returned in upper case. Frame 1 shows the box as it
  // stood before Esc was read.
  Keys("Esc r");
  EXPECT_EQ(ShowPrompt("Which one?", kPromptAnswerKey), 'R');
  EXPECT_EQ(Prompts.LastAnswer, 'R');
  EXPECT_EQ(PromptMessage(FrameAt(1)), "Which one?");
  EXPECT_EQ(FrameAt(1).rows[12],
            BoxRow(16, 49, " Press the key corresponding to your answer now."));
}

TEST_F(PromptTest, ExtendedKeysNeverAnswer) {
  // F1 and Up do not even acknowledge the box; the letter after them does, and it is stored in
  // upper case.
  Keys("F1 Up x");
  ShowPrompt("Hello", kPromptAcknowledge);
  EXPECT_EQ(Prompts.LastAnswer, 'X');
}

TEST_F(PromptTest, NoticeStaysWithoutWaiting) {
  // Set beforehand so that a notice that overwrote the last answer would be noticed.
  Prompts.LastAnswer = 'Y';
  EXPECT_EQ(ShowPrompt("Reading the diskette", kPromptNotice), 0);
  EXPECT_EQ(Prompts.LastAnswer, 'Y') << "a notice answers nothing";
  EXPECT_TRUE(Frames().empty());
  // A notice reads no key and so records no frame. One is put together from the live screen
  // instead; twelve rows are enough, since PromptMessage looks at row 12 only.
  EXPECT_EQ(PromptMessage(Frame{{Row(1), Row(2), Row(3), Row(4), Row(5), Row(6), Row(7), Row(8),
                                 Row(9), Row(10), Row(11), Row(12)},
                                {}}),
            "Reading the diskette");
  EXPECT_NE(Row(13).find(" One moment, please."), std::string::npos);
  // The notice stays on the screen after ShowPrompt has returned, so its caller has to close it.
  ClosePrompt();
  EXPECT_EQ(Row(12), RowWith(1, ""));
}

// ---- the quit key ---------------------------------------------------------------------

struct QuitCase {
  const char* name;
  std::function<void()> show;
  const char* answer;  // the key that answers the prompt after the quit key was declined
};

class QuitKeyTest : public PromptTest, public ::testing::WithParamInterface<QuitCase> {};

// The scripted keys give three stages: the prompt, the confirmation over it and, after "N", the
// prompt again. At least three frames are required and not exactly three, because the answer of a
// case may need several keys, as the directory name does.
TEST_P(QuitKeyTest, AsksForConfirmationAndNoReturnsToThePrompt) {
  const QuitCase& c = GetParam();
  Keys(std::string("Ctrl-X N ") + c.answer);
  const Outcome outcome = Run(c.show);
  EXPECT_FALSE(outcome.ended) << c.name;
  const std::vector<Frame> frames = Frames();
  ASSERT_GE(frames.size(), 3u) << c.name;
  EXPECT_EQ(PromptMessage(frames[1]), kConfirmation) << c.name;
  EXPECT_EQ(PromptMessage(frames[1], 13), "Press \"Y\" for Yes or \"N\" for No") << c.name;
  // Back to exactly the same prompt, still waiting.
  EXPECT_EQ(frames[2].rows, frames[0].rows) << c.name;
}

TEST_P(QuitKeyTest, YesEndsTheInstallation) {
  const QuitCase& c = GetParam();
  // The exit code is kept as text in a numbered variable. The value 5 differs from 0, so the check
  // shows that the status really comes from that slot.
  engine::Variables.Numbers[engine::kExitCodeSlot] = "5";
  Keys("Ctrl-X Y");
  const Outcome outcome = Run(c.show);
  EXPECT_TRUE(outcome.ended) << c.name;
  EXPECT_EQ(outcome.status, 5) << c.name;
}

/// A centred box in the popup colour by its mode, field width and initial answer.
BoxSpec Spec(BoxMode mode, uint8_t field_width = 0, std::string answer = {}) {
  BoxSpec spec;
  spec.mode = mode;
  spec.field_width = field_width;
  spec.answer = std::move(answer);
  return spec;
}

void ShowBoxWith(BoxMode mode, uint8_t field_width = 0) {
  // The box text is shared state and ShowBox leaves it in place, so lines of an earlier box would
  // show up in this one if they were not cleared first.
  ClearBoxText();
  Prompts.BoxText[1] = "Question";
  Window window = 0;
  ShowBox(window, Spec(mode, field_width));
}

// The fields need Enter to end, while the other prompts end with a single key. The directory field
// also needs a name typed first, because the directory rules refuse an empty one.
INSTANTIATE_TEST_SUITE_P(
    EveryPrompt, QuitKeyTest,
    ::testing::Values(
        QuitCase{"yes/no prompt", [] { ShowPrompt("Continue?", kPromptYesNo); }, "Y"},
        QuitCase{"acknowledge prompt", [] { ShowPrompt("Note", kPromptAcknowledge); }, "x"},
        QuitCase{"answer-key prompt", [] { ShowPrompt("Which?", kPromptAnswerKey); }, "x"},
        QuitCase{"yes/no box", [] { ShowBoxWith(BoxMode::kYesNo); }, "Y"},
        QuitCase{"press-a-key box", [] { ShowBoxWith(BoxMode::kPressKey); }, "x"},
        QuitCase{"one-key field", [] { ShowBoxWith(BoxMode::kOneKey); }, "Enter"},
        QuitCase{"text field", [] { ShowBoxWith(BoxMode::kText, 10); }, "Enter"},
        QuitCase{"directory field", [] { ShowBoxWith(BoxMode::kDirectory, 20); },
                 "\"C:\\APP\" Enter"}),
    [](const ::testing::TestParamInfo<QuitCase>& param_info) {
      // Test names may hold only letters, digits and underscores, so the other characters are
      // dropped: "yes/no box" becomes "yesnobox". The names in the list must stay distinct without
      // them.
      std::string name;
      for (const char* p = param_info.param.name; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// Alt-O sends the quit key's code as its second code: outermost prompts take
// it as the quit key, the confirmation (a nested prompt) ignores it.
TEST_F(PromptTest, ExtendedQuitCodeCountsOnlyInTheOutermostPrompt) {
  // The first Alt-O opens the confirmation, the second is ignored there and so records the
  // confirmation a second time, "N" goes back to the question and "Y" answers it: four keys, four
  // frames.
  Keys("Alt-O Alt-O N Y");
  const Outcome outcome = Run([] { ShowPrompt("Continue?", kPromptYesNo); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(Prompts.LastAnswer, 'Y');
  EXPECT_EQ(PromptMessages(Frames()),
            (std::vector<std::string>{"Continue?", kConfirmation, kConfirmation, "Continue?"}));
}

// ---- the text box -----------------------------------------------------------------------

TEST_F(PromptTest, PressKeyBoxWithEscapeHint) {
  Prompts.BoxText[1] = "Hello";
  Keys("Esc");
  Window window = 0;
  BoxSpec spec = Spec(BoxMode::kPressKey);
  // The header "NONE" leaves the top border plain.
  spec.header = "NONE";
  spec.escape = EscapeAllowed::kYes;
  const BoxResult result = ShowBox(window, spec);
  const Frame frame = FrameAt(1);
  // The prompt line sets the width: 45 characters with its two leading blanks, plus 3, give 48.
  // Without the hint the line has 28 characters and the box is 31 wide, as the next test expects.
  EXPECT_EQ(frame.rows[10], BoxTop(16, 48));
  EXPECT_EQ(frame.rows[11], BoxRow(16, 48, " Hello"));
  EXPECT_EQ(frame.rows[12], BoxRow(16, 48, ""));
  EXPECT_EQ(frame.rows[13], BoxRow(16, 48, "  Press a key to continue...or <Esc> to skip."));
  EXPECT_EQ(frame.rows[14], BoxBottom(16, 48));
  EXPECT_EQ(frame.Attr(12, 20), 0x3F);
  EXPECT_TRUE(result.escaped);
  EXPECT_EQ(result.answer, "\x1B");
  EXPECT_TRUE(Prompts.BoxEscaped);
  EXPECT_EQ(Prompts.BoxAnswer, "\x1B");
  EXPECT_EQ(Row(12), RowWith(1, ""));
}

TEST_F(PromptTest, PressKeyBoxWithoutHintStillTakesEsc) {
  Prompts.BoxText[1] = "Hello";
  Keys("Esc");
  Window window = 0;
  // The escape setting decides only whether the hint is shown. Esc ends the box and is reported as
  // an escape either way.
  EXPECT_TRUE(ShowBox(window, Spec(BoxMode::kPressKey)).escaped);
  EXPECT_EQ(FrameAt(1).rows[13], BoxRow(25, 31, "  Press a key to continue..."));
  EXPECT_TRUE(Prompts.BoxEscaped);
}

TEST_F(PromptTest, EmptyPressKeyBoxShowsThePromptLine) {
  Keys("x");
  Window window = 0;
  BoxSpec spec = Spec(BoxMode::kPressKey);
  // An x of 0 centres the box, which lands on column 25 just like the box of the same width in the
  // test before.
  spec.x = 0;
  const BoxResult result = ShowBox(window, spec);
  const Frame frame = FrameAt(1);
  EXPECT_EQ(frame.rows[10], BoxTop(25, 31));
  // With no text there are two interior rows instead of three: one blank row and the prompt line.
  EXPECT_EQ(frame.rows[11], BoxRow(25, 31, ""));
  EXPECT_EQ(frame.rows[12], BoxRow(25, 31, "  Press a key to continue..."));
  EXPECT_EQ(frame.rows[13], BoxBottom(25, 31));
  EXPECT_EQ(result.answer, "X");
  EXPECT_FALSE(result.escaped);
  EXPECT_FALSE(Prompts.BoxEscaped);
}

TEST_F(PromptTest, LinesAreWrittenByTheirCodes) {
  // ".r" sets a line to the right, ".i" in the middle and ".l" to the left. ".x" is no code, so
  // that line is shown as it is. Lines set to the left get one blank in front unless they already
  // begin with one.
  const std::vector<std::string> lines = {".rTotal", ".iItem", ".xyz", " keep", "plain", ".lLeft"};
  for (size_t i = 0; i < lines.size(); ++i) Prompts.BoxText[i + 1] = lines[i];
  Window window = 0;
  ShowBox(window, Spec(BoxMode::kStays));
  // The width is taken from the longest line with its code still on it: ".rTotal" has 7
  // characters, plus 3 gives 10. "Total" ends two columns before the frame, after 10 - 5 - 2 = 3
  // blanks.
  EXPECT_EQ(Row(9), BoxTop(35, 10));
  EXPECT_EQ(Row(10), BoxRow(35, 10, "   Total"));
  EXPECT_EQ(Row(11), BoxRow(35, 10, "   Item"));
  EXPECT_EQ(Row(12), BoxRow(35, 10, " .xyz"));
  EXPECT_EQ(Row(13), BoxRow(35, 10, " keep"));
  EXPECT_EQ(Row(14), BoxRow(35, 10, " plain"));
  EXPECT_EQ(Row(15), BoxRow(35, 10, " Left"));
  EXPECT_EQ(Row(16), BoxBottom(35, 10));
  // Mode 0 leaves the box open for its caller.
  EXPECT_TRUE(platform::IsWindowOpen(window));
  platform::CloseWindow(window);
  EXPECT_EQ(Row(10), RowWith(1, ""));
}

TEST_F(PromptTest, LongLineIsCutTo70CharactersAndDots) {
  Prompts.BoxText[1] = std::string(74, 'L');
  Window window = 0;
  ShowBox(window, Spec(BoxMode::kStays));
  EXPECT_EQ(Row(13), BoxRow(2, 76, " " + std::string(70, 'L') + "..."));
  // The stored line itself is shortened, not only what is shown, so the caller finds the cut text
  // in BoxText afterwards.
  EXPECT_EQ(Prompts.BoxText[1], std::string(70, 'L') + "...");
}

TEST_F(PromptTest, TimedModesWaitAtLeast200Milliseconds) {
  // Numbers below 200 are raised to 200: 7 and 150 both wait 200 ms, while 1000 is kept. The exact
  // comparison needs a clock that moves only by the waits themselves.
  for (const auto& [number, ms] :
       std::vector<std::pair<uint16_t, uint64_t>>{{7, 200}, {150, 200}, {1000, 1000}}) {
    Prompts.BoxText[1] = "Wait";
    Window window = 0;
    BoxSpec spec;
    spec.SetModeNumber(number);
    EXPECT_EQ(spec.mode, BoxMode::kWait) << number;
    const uint64_t before = platform::NowMs();
    ShowBox(window, spec);
    EXPECT_EQ(platform::NowMs() - before, ms) << number;
    EXPECT_FALSE(platform::IsWindowOpen(window)) << number;
  }
  EXPECT_TRUE(Frames().empty());
}

TEST_F(PromptTest, PlacementAtTheCursorAndAtAGivenCorner) {
  Prompts.BoxText[1] = "Here";
  platform::GotoXY(7, 4);
  Window window = 0;
  BoxSpec spec = Spec(BoxMode::kStays);
  // Both positions are taken from the cursor, so the corner stands at column 7, row 4. The header
  // sets the width here: 5 characters plus 6 give 11, more than the 4 + 3 = 7 of the text.
  spec.x = kWhereNow;
  spec.y = kWhereNow;
  spec.header = "Title";
  ShowBox(window, spec);
  EXPECT_EQ(Row(4), RowWith(7, "┌───Title───┐"));
  EXPECT_EQ(Row(5), BoxRow(7, 11, " Here"));
  platform::CloseWindow(window);
  spec.x = 20;
  // A y of 0 does not centre the box: its text is on row 5 as before, while the centred one-line
  // box of the long-line test has its text on row 13.
  spec.y = 0;
  spec.header.clear();
  ShowBox(window, spec);
  EXPECT_EQ(Row(5), BoxRow(20, 7, " Here"));
}

TEST_F(PromptTest, YesNoBoxStoresTheAnswer) {
  Prompts.BoxText[1] = "Install now?";
  // Neither "x" nor Enter answers, so the initial "N" cannot be accepted with Enter; the box waits
  // for an explicit Y or N.
  Keys("x Enter y");
  Window window = 0;
  EXPECT_EQ(ShowBox(window, Spec(BoxMode::kYesNo, 0, "N")).answer, "Y");
  EXPECT_EQ(Prompts.BoxAnswer, "Y");
  const Frame frame = FrameAt(1);
  EXPECT_EQ(frame.rows[13],
            BoxRow(13, 54, "  Press \"Y\" for Yes, \"N\" for No or <CtrlX> to quit."));
}

TEST_F(PromptTest, OneKeyFieldShowsTheAnswerAndTakesTheLastKey) {
  Prompts.BoxText[1] = "Drive?";
  // Each ordinary key replaces the one shown, F1 changes nothing and Enter accepts: [C], [D], then
  // E. Frame 2 is taken after "d" and before F1.
  Keys("d F1 e Enter");
  Window window = 0;
  const BoxResult result = ShowBox(window, Spec(BoxMode::kOneKey, 0, "C"));
  EXPECT_EQ(result.answer, "E");
  EXPECT_FALSE(result.escaped);
  EXPECT_EQ(FrameAt(1).rows[13], BoxRow(36, 9, "  [C]"));
  EXPECT_EQ(FrameAt(2).rows[13], BoxRow(36, 9, "  [D]"));
}

TEST_F(PromptTest, EscInAFieldRestoresTheAnswer) {
  for (BoxMode mode : {BoxMode::kOneKey, BoxMode::kText, BoxMode::kDirectory}) {
    Prompts.BoxText[1] = "Value?";
    // The "d" changes the field first, so an answer of "C" proves that Esc puts the initial value
    // back. The result still reports the escape, so a caller can tell it from an accepted "C".
    Keys("d Esc");
    Window window = 0;
    const BoxResult result = ShowBox(window, Spec(mode, 10, "C"));
    const int shown = static_cast<int>(mode);
    EXPECT_EQ(result.answer, "C") << shown;
    EXPECT_TRUE(result.escaped) << shown;
    EXPECT_EQ(Prompts.BoxAnswer, "C") << shown;
    EXPECT_TRUE(Prompts.BoxEscaped) << shown;
  }
}

TEST_F(PromptTest, TextFieldEditsTheAnswer) {
  struct Case {
    BoxMode mode;
    std::string initial;
    std::string keys;
    std::string result;
  };
  // The field is 10 wide in each case. Blanks at the end of the initial answer are dropped before
  // typing goes on, but those left by editing stay: in "one two", Ctrl-Left goes to the "t" and
  // Ctrl-End deletes from there, leaving "one ". The second case runs abc, xabc, xab, xaby.
  const std::vector<Case> cases = {
      {BoxMode::kText, "abc  ", "\"de\" Enter", "abcde"},
      {BoxMode::kText, "abc", "Home x End Backspace y Enter", "xaby"},
      {BoxMode::kText, "one two", "Ctrl-Left Ctrl-End Enter", "one "},
      {BoxMode::kText, "abc", "Ctrl-Y \"new\" Enter", "new"},
      {BoxMode::kText, "abc", "x Ctrl-R Enter", "abc"},
      {BoxMode::kText, "abc", "x Ctrl-X N Enter", "abc"},  // the quit key puts the copy back
      {BoxMode::kText, "", "\"0123456789ABC\" Enter", "0123456789"},
      {BoxMode::kDirectory, "", "\"c:\\apps\" Enter", "C:\\APPS"},
  };
  for (const Case& c : cases) {
    Prompts.BoxText[1] = "Value?";
    Keys(c.keys);
    Window window = 0;
    EXPECT_EQ(ShowBox(window, Spec(c.mode, 10, c.initial)).answer, c.result) << c.keys;
  }
}

TEST_F(PromptTest, DirectoryFieldRefusesANameTheRulesRefuseAndEditsItAgain) {
  Prompts.BoxText[1] = "Where?";
  // The first Enter submits the name, the second dismisses the refusal, and Ctrl-Y empties the
  // field before the valid name is typed.
  Keys("\"C:\\MY PROG\" Enter Enter Ctrl-Y \"C:\\APP\" Enter");
  Window window = 0;
  EXPECT_EQ(ShowBox(window, Spec(BoxMode::kDirectory, 0)).answer, "C:\\APP");
  const std::vector<Frame> frames = Frames();
  const auto refused = std::find_if(frames.begin(), frames.end(), [](const Frame& frame) {
    return PromptMessage(frame) == "\" \" not allowed in directory names.";
  });
  // The two checks must stay in this order: refused + 1 may be formed only once refused is known
  // not to be the end.
  ASSERT_NE(refused, frames.end());
  ASSERT_NE(refused + 1, frames.end());
  EXPECT_NE((refused + 1)->rows[13].find("[C:\\MY PROG"), std::string::npos)
      << "the field again, with what was typed";
}

TEST_F(PromptTest, TextFieldIsDrawnOnTheLastInteriorRow) {
  Prompts.BoxText[1] = "Name?";
  Keys("Enter");
  Window window = 0;
  ShowBox(window, Spec(BoxMode::kText, 10, "Bob"));
  // W = 10 + 3 + 5 = 18; three interior rows; the field's "[" at column 3.
  const Frame frame = FrameAt(1);
  EXPECT_EQ(frame.rows[10], BoxTop(31, 18));
  EXPECT_EQ(frame.rows[11], BoxRow(31, 18, " Name?"));
  EXPECT_EQ(frame.rows[12], BoxRow(31, 18, ""));
  EXPECT_EQ(frame.rows[13], BoxRow(31, 18, "  [Bob       ]"));
  EXPECT_EQ(frame.rows[14], BoxBottom(31, 18));
}

TEST_F(PromptTest, InPlaceBoxStaysAndTheNextOneClearsIt) {
  Prompts.BoxText[1] = "First";
  Window window = 0;
  BoxSpec spec = Spec(BoxMode::kInPlace);
  spec.x = 5;
  spec.y = 3;
  ShowBox(window, spec);
  EXPECT_EQ(Row(3), RowWith(5, "┌" + Repeat("─", 27) + "┐"));
  EXPECT_EQ(Row(4), BoxRow(5, 27, " First"));
  EXPECT_EQ(Row(5), RowWith(5, "└" + Repeat("─", 27) + "┘"));
  // The right frame is at column 5 + 27 + 1 = 33 and the bottom on row 5, so the shadow falls on
  // column 34 and on row 6.
  EXPECT_EQ(AttrAt(4, 34), 0x07);  // shadow
  EXPECT_EQ(AttrAt(6, 7), 0x07);
  EXPECT_EQ(platform::WhereY(), 6);
  EXPECT_EQ(platform::WhereX(), 1);
  EXPECT_EQ(platform::FillChar(), ' ');
  // The box is drawn straight onto the main window, without a window of its own, so there is none
  // for the caller to close. The next in-place box has to clear it.
  EXPECT_TRUE(platform::Windows.stack.size() == 1u);  // only the main window

  Prompts.BoxText[1] = "Second";
  spec.x = 40;
  spec.y = 10;
  ShowBox(window, spec);
  EXPECT_EQ(Row(4), RowWith(1, ""));
  // The shadow goes along with the old box, not just the frame and the text.
  EXPECT_EQ(AttrAt(4, 34), 0x17);
  EXPECT_EQ(Row(11), BoxRow(40, 27, " Second"));
  EXPECT_EQ(Look.PersistentBox.x1, 40);
}

// ---- the smaller prompts ------------------------------------------------------------------

TEST_F(PromptTest, PressAnyKeyLine) {
  platform::GotoXY(1, 5);
  Keys("x");
  HandlePRESSANYKEY(engine::CurrentInstruction());
  EXPECT_EQ(FrameAt(1).rows[4], RowWith(1, " Press a key to continue or <CtrlX> to quit."));
  EXPECT_EQ(platform::WhereY(), 6);
  EXPECT_EQ(platform::WhereX(), 1);
}

// The press-a-key line ends with any key, the quit key included once the
// user declined to quit.
TEST_F(PromptTest, PressAnyKeyLineAsksBeforeQuitting) {
  // The script holds no further key: once "N" is given, the line is finished and does not wait
  // again, unlike the prompts in QuitKeyTest.
  Keys("Ctrl-X N");
  EXPECT_FALSE(Run([] { PressAnyKey(false); }).ended);
  EXPECT_EQ(PromptMessages(Frames()), (std::vector<std::string>{"", kConfirmation}));
  Keys("Ctrl-X Y");
  EXPECT_TRUE(Run([] { PressAnyKey(false); }).ended);
}

TEST_F(PromptTest, CentredPressAnyKeyLine) {
  platform::GotoXY(1, 5);
  Keys("F10");  // an extended key ends it as well
  PressAnyKey(true);
  // The text has 44 characters with its leading blank, so it starts at (80 - 44) / 2 = 18.
  EXPECT_EQ(Row(5), RowWith(18, " Press a key to continue or <CtrlX> to quit."));
}

TEST_F(PromptTest, StopQuestionOnlyWhenAKeyWasPressed) {
  struct Case {
    bool enabled;
    std::string keys;
    bool stop;
    size_t frames;
  };
  const std::vector<Case> cases = {
      {true, "", false, 0},
      {true, "{busy x} Y", true, 1},
      {true, "{busy x} N", false, 1},
      {false, "{busy x}", false, 0},
  };
  for (const Case& c : cases) {
    // Script and transcript start afresh in each round, since leftover keys or frames of the round
    // before would spoil the frame count.
    platform::KeyScript.Reset();
    platform::Transcript.Reset();
    std::string error;
    ASSERT_TRUE(platform::OpenTranscript(log_path_, true, error));
    ui::Prompts.StopQueryEnabled = c.enabled;
    if (!c.keys.empty()) Keys(c.keys);
    EXPECT_EQ(StopRequested(), c.stop) << c.keys;
    const std::vector<Frame> frames = Frames();
    ASSERT_EQ(frames.size(), c.frames) << c.keys;
    if (c.frames == 1) {
      EXPECT_EQ(PromptMessage(frames[0]), "Do you wish to stop installing?");
    }
  }
}

TEST_F(PromptTest, OneMomentBox) {
  ShowPleaseWait();
  EXPECT_EQ(Row(12), BoxTop(27, 26));
  EXPECT_EQ(Row(13), BoxRow(27, 26, "  One moment, please..."));
  EXPECT_EQ(Row(14), BoxBottom(27, 26));
  EXPECT_EQ(AttrAt(13, 30), 0x3F);
  const uint64_t before = platform::NowMs();
  ClosePleaseWait();
  // Closing the box takes 400 ms on the tests' clock, although no key is waited for.
  EXPECT_EQ(platform::NowMs() - before, 400u);
  EXPECT_EQ(Row(13), RowWith(1, ""));
}

TEST_F(PromptTest, WriteCentredUsesTheWindowWidth) {
  struct Case {
    platform::TextWindow window;
    std::string text;
    int col;  // screen column where the text starts
  };
  // The column is (width - length) / 2, rounded down and counted inside the window. "abcd" in the
  // 20 columns from 11 to 30 gives 8, which is screen column 18; 79 characters in 80 columns give
  // 0.
  const std::vector<Case> cases = {
      {{1, 1, 80, 25}, "abc", 38},
      {{1, 1, 80, 25}, "ab", 39},
      {{11, 1, 30, 25}, "abcd", 18},
      {{1, 1, 80, 25}, std::string(78, 'w'), 1},
      {{1, 1, 80, 25}, std::string(79, 'x'), 5},  // column 0: the cursor stays
      {{1, 1, 80, 25}, std::string(80, 'v'), 5},  // column 0: the cursor stays
  };
  for (const Case& c : cases) {
    // The window is widened before clearing so that the whole screen is wiped. Text of an earlier
    // case would otherwise remain outside a narrow window and could upset the check of the cell to
    // the left.
    platform::SetTextWindow({1, 1, 80, 25});
    platform::ClearWindow();
    platform::SetTextWindow(c.window);
    platform::GotoXY(5, 3);
    WriteCentred(c.text, false);
    EXPECT_EQ(platform::ReadCell(3, c.col).ch, static_cast<uint8_t>(c.text[0])) << c.text;
    if (c.col > 1) {
      EXPECT_EQ(platform::ReadCell(3, c.col - 1).ch, ' ') << c.text;
    }
  }
}

// ---- the basic dialog instructions --------------------------------------------------------

TEST_F(PromptTest, PopupShowsTheTextAfterTheKeyword) {
  engine::Variables.Strings[1] = "Disk 2";
  Keys("Enter Enter");
  Exec("POPUP   Insert [STRING1] now  ");
  Exec("popup");
  const std::vector<Frame> frames = Frames();
  // Two Enters are scripted but only one frame exists: POPUP without text shows no box. The
  // keyword is matched in either case.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(PromptMessage(frames[0]), "Insert Disk 2 now");
  EXPECT_EQ(frames[0].rows[12], BoxRow(28, 26, " Press a key to continue."));
}

TEST_F(PromptTest, GotoXYMovesWithinTheWindow) {
  struct Case {
    std::string line;
    int x, y;
  };
  const std::vector<Case> cases = {
      {"GOTOXY @XY(CENTER,CENTER)", 40, 12},
      {"GOTOXY @XY(10,5)", 10, 5},
      {"GOTOXY @xy(centerit,1)", 40, 1},
      {"GOTOXY @XY(WHERENOW,3)", 7, 9},  // outside the window: no move
      {"GOTOXY @XY(0,3)", 7, 9},
      {"GOTOXY @XY(266,3)", 10, 3},  // the low 8 bits
  };
  for (const Case& c : cases) {
    // No case that moves ends at column 7, row 9, so finding the cursor there shows that the whole
    // move was dropped, not just one coordinate.
    platform::GotoXY(7, 9);
    Exec(c.line);
    EXPECT_EQ(platform::WhereX(), c.x) << c.line;
    EXPECT_EQ(platform::WhereY(), c.y) << c.line;
  }
}

TEST_F(PromptTest, GotoXYWithoutAPositionIsFatal) {
  // A missing or unreadable position ends in a fatal error, whereas a readable one outside the
  // window, as in the test above, is simply ignored.
  for (const std::string line : {"GOTOXY 10,5", "GOTOXY @XY(a,5)", "GOTOXY"}) {
    Keys("Enter");
    const Outcome outcome = Run([&] { Exec(line); });
    EXPECT_EQ(outcome.fatal, "GoToXY values") << line;
  }
}

}  // namespace
}  // namespace ui::testing
