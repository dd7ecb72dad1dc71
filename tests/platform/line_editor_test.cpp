// The line editor on a plain screen: keys in, field contents, cursor and
// result out, through tables of keys as a user types them.
#include "platform/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_end.h"
#include "platform/screen_support.h"

namespace platform {
namespace {

/// The field's cells as they show now.
std::string FieldCells(const LineEditSpec& spec) {
  std::string cells;
  // Takes exactly spec.width cells, trailing blanks included, so expected strings must be padded:
  // "Bob" in a field of ten has seven blanks after it.
  for (int col = spec.col; col < spec.col + spec.width; ++col)
    cells += static_cast<char>(ReadCell(spec.row, col).ch);
  return cells;
}

// Each test runs in its own fixture object, so the notes start empty and index i belongs to the
// wait for key i of the script.
class LineEditorTest : public testing::ScreenTest {
 protected:
  /// Keys of the key script as the field's key source; the cursor and the
  /// field's cells are noted at each wait, before the key is taken.
  void Keys(LineEditSpec& spec, std::string_view text) {
    std::string error;
    // A failed ASSERT leaves only this helper, not the test that called it; read_key would then
    // stay unset.
    ASSERT_TRUE(LoadKeyScript(text, error)) << error;
    // Holds a reference to the caller's spec, so that object must stay in place until EditLine
    // returns. Fields set on it after this call still count, which some tests use.
    spec.read_key = [this, &spec] {
      cursors_.push_back(GetCursor());
      cells_.push_back(FieldCells(spec));
      return ReadKeyOrRestart();
    };
  }
  // One entry for each wait. An entry shows the effect of the keys before it, so the first one is
  // the state before any key.
  std::vector<CursorState> cursors_;
  std::vector<std::string> cells_;
};

// A max_length of 0 makes the width the limit, as the case that stops after ten digits shows. The
// first cell is column 10, so a cursor after three characters stands in column 13.
LineEditSpec Field(int width, size_t max_length = 0) {
  LineEditSpec spec;
  spec.row = 5;
  spec.col = 10;
  spec.width = width;
  spec.max_length = max_length;
  spec.attr = 0x1F;
  spec.quit_key = CtrlKey('x');
  return spec;
}

// One row of the key table. The description doubles as the source of the test's name, so it must
// stay unique once everything but letters and digits is dropped.
struct EditCase {
  const char* what;
  std::string initial;
  std::string keys;
  std::string text;  // the result
  // Rows that end with Enter can leave this out; just Esc, Ctrl-Break and the quit key need
  // another value.
  EditEnd end = EditEnd::kAccepted;
};
// GoogleTest finds this by argument type and prints the description in place of the struct's raw
// bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.what;
}

class EditKeysTest : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditKeysTest, KeysGiveTheText) {
  const EditCase& c = GetParam();
  // Ten cells with no separate limit, so a row's result can't be longer than ten characters unless
  // it started so.
  LineEditSpec spec = Field(10);
  Keys(spec, c.keys);
  const LineEditResult result = EditLine(spec, c.initial);
  EXPECT_EQ(result.text, c.text) << c.keys;
  EXPECT_EQ(result.end, c.end) << c.keys;
}

// The cursor starts after the initial text. In "one two" Ctrl-Left goes to the t, x gives "one
// xtwo", and Ctrl-Right reaches the end for y. For Ctrl-Home, Left puts the cursor before the last
// o, so "one tw" goes. With Ins, x and y replace a and b; after the second Ins, z goes in before
// c, giving "xyzc". After Ctrl-P, Ctrl-A is stored as character 1 and moves nothing.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, EditKeysTest,
    ::testing::Values(
        EditCase{"typing appends after the text", "abc", "\"de\" Enter", "abcde"},
        EditCase{"typing stops at the field's width", "", "\"0123456789AB\" Enter", "0123456789"},
        EditCase{"left and right move one character", "ace", "Left Left b Right d Enter", "abcde"},
        EditCase{"Ctrl-S and Ctrl-D move too", "ace", "Ctrl-S Ctrl-S b Ctrl-D d Enter", "abcde"},
        EditCase{"home and end", "bc", "Home a End d Enter", "abcd"},
        EditCase{"Ctrl-Q S and Ctrl-Q D", "bc", "Ctrl-Q s a Ctrl-Q Ctrl-D d Enter", "abcd"},
        EditCase{"a word left and right", "one two", "Ctrl-Left x Ctrl-Right y Enter", "one xtwoy"},
        EditCase{"Ctrl-A and Ctrl-F", "one two", "Ctrl-A Ctrl-A > Ctrl-F Ctrl-F < Enter",
                 ">one two<"},
        EditCase{"backspace deletes left", "abcd", "Backspace Left Backspace Enter", "ac"},
        EditCase{"Ctrl-Backspace is backspace", "abc", "Ctrl-Backspace Enter", "ab"},
        EditCase{"backspace at the start does nothing", "abc", "Home Backspace Enter", "abc"},
        EditCase{"Del and Ctrl-G delete at the cursor", "abcd", "Home Del Ctrl-G Enter", "cd"},
        EditCase{"Del at the end does nothing", "abc", "Del Enter", "abc"},
        EditCase{"Ctrl-T deletes the word and its blanks", "one two", "Home Ctrl-T Enter", "two"},
        EditCase{"Ctrl-Y clears the field", "abc", "Ctrl-Y \"new\" Enter", "new"},
        EditCase{"Ctrl-End deletes to the end", "one two", "Home Right Ctrl-End Enter", "o"},
        EditCase{"Ctrl-Q Y deletes to the end", "one two", "Home Right Ctrl-Q y Enter", "o"},
        EditCase{"Ctrl-Home deletes to the start", "one two", "Left Ctrl-Home Enter", "o"},
        EditCase{"Ctrl-R gives the starting text back", "abc", "Ctrl-Y x Ctrl-R Enter", "abc"},
        EditCase{"Ctrl-Q L gives it back too", "abc", "Ctrl-Y x Ctrl-Q l Enter", "abc"},
        EditCase{"Ctrl-P takes the next key as a character", "", "Ctrl-P Ctrl-A Enter", "\x01"},
        EditCase{"extended keys and F1 type nothing", "ab", "F1 Up PgDn Tab Enter", "ab"},
        EditCase{"Ins switches to overwrite", "abc", "Home Ins x y Ins z Enter", "xyzc"},
        EditCase{"overwrite at the end appends", "ab", "Ins c Enter", "abc"},
        EditCase{"Esc gives back the starting text", "abc", "Backspace x Esc", "abc",
                 EditEnd::kEscaped},
        EditCase{"Ctrl-Break is Esc", "abc", "Ctrl-Y Ctrl-Break", "abc", EditEnd::kEscaped},
        EditCase{"the quit key ends with the text as it stands", "abc", "Backspace Ctrl-X", "ab",
                 EditEnd::kQuit}),
    [](const ::testing::TestParamInfo<EditCase>& param_info) {
      // GoogleTest takes only letters, digits and underscores in a parameter's name, so blanks,
      // hyphens and commas are left out.
      std::string name;
      for (const char* p = param_info.param.what; *p != 0; ++p) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST_F(LineEditorTest, FieldShowsTheTextInItsColourAndTheCursorAfterIt) {
  LineEditSpec spec = Field(10);
  Keys(spec, "Enter");
  // The brackets stand in columns 9 and 20, right outside the cells 10 to 19, and would show a
  // write one cell too far on either side.
  WriteText(5, 9, 0x07, "[");
  WriteText(5, 20, 0x07, "]");
  EditLine(spec, "Bob");
  // The field is padded with blanks to its width and still shows the text after the editor has
  // returned.
  EXPECT_EQ(FieldCells(spec), "Bob       ");
  EXPECT_EQ(ReadCell(5, 9).ch, '[') << "only the field's own cells are written";
  EXPECT_EQ(ReadCell(5, 20).ch, ']');
  for (int col = 10; col < 20; ++col) EXPECT_EQ(ReadCell(5, col).attr, 0x1F) << col;
}

TEST_F(LineEditorTest, CursorFollowsTheKeysAndItsShapeShowsTheMode) {
  struct Step {
    const char* key;
    int col;
    uint8_t start_line;
  };
  // Each key is read after the previous one took effect: the cursor is
  // looked at while the editor waits for the next.
  const std::vector<Step> steps = {
      {"Left", 12, 6}, {"Home", 10, 6}, {"Ins", 10, 0}, {"x", 11, 0}, {"Ins", 11, 6}};
  std::string keys;
  for (const Step& step : steps) keys += std::string(step.key) + " ";
  LineEditSpec spec = Field(10);
  // The closing Enter adds one more wait, at which the effect of the last step can be seen.
  Keys(spec, keys + "Enter");
  // Taken before EditLine moves or reshapes the cursor, to compare with the state after it
  // returns.
  const CursorState before = GetCursor();
  EditLine(spec, "abc");
  const std::vector<CursorState>& seen = cursors_;
  // Five steps and Enter make six waits. seen[0] is the state before any key, so the effect of
  // steps[i] is in seen[i + 1].
  ASSERT_EQ(seen.size(), steps.size() + 1);
  EXPECT_EQ(seen[0].col, 13) << "the cursor starts after the text";
  EXPECT_EQ(seen[0].start_line, 6) << "insert mode: the underline cursor";
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(seen[i + 1].row, 5) << steps[i].key;
    EXPECT_EQ(seen[i + 1].col, steps[i].col) << steps[i].key;
    EXPECT_EQ(seen[i + 1].start_line, steps[i].start_line) << steps[i].key;
    EXPECT_FALSE(seen[i + 1].hidden) << steps[i].key;
  }
  const CursorState after = GetCursor();
  EXPECT_EQ(after.row, before.row);
  EXPECT_EQ(after.col, before.col);
  EXPECT_EQ(after.start_line, before.start_line) << "the cursor comes back as it was";
}

TEST_F(LineEditorTest, InsWithoutACommandKeepsInserting) {
  LineEditSpec spec = Field(10);
  Keys(spec, "Home Ins x Enter");
  // Ins now does nothing, so x goes in before a. Overwriting would have given "xbc".
  spec.insert_key = InsertKey::kNoCommand;
  EXPECT_EQ(EditLine(spec, "abc").text, "xabc");
}

TEST_F(LineEditorTest, UpperCaseFieldsUpperCaseTypedLettersOnly) {
  LineEditSpec spec = Field(20);
  Keys(spec, "\"c:\\\xC3\xA4pps\" Enter");  // a-umlaut, code page 437 84h
  spec.letters = LetterCase::kUpper;
  // The script's ä becomes 84h and is stored as 8Eh, its capital in code page 437, so the
  // conversion isn't limited to ASCII. The x was there before typing and keeps its case.
  EXPECT_EQ(EditLine(spec, "x").text, "xC:\\\x8EPPS") << "the starting text stays as it was";
}

TEST_F(LineEditorTest, LongTextScrollsInsideTheField) {
  LineEditSpec spec = Field(5, 20);
  Keys(spec, "\"abcdefgh\" Home Right End Enter");
  const LineEditResult result = EditLine(spec, "");
  const std::vector<std::string>& shown = cells_;
  EXPECT_EQ(result.text, "abcdefgh");
  // Eight letters, Home, Right, End and Enter make twelve waits. At shown[5] five letters are in
  // and the cursor needs a sixth place, so the view begins at b. At shown[8] the cursor is after
  // eight letters and the view begins at e.
  ASSERT_EQ(shown.size(), 12u);
  EXPECT_EQ(shown[5], "bcde ") << "after e the cursor is on the fifth cell";
  EXPECT_EQ(shown[8], "efgh ") << "after h";
  EXPECT_EQ(shown[9], "abcde") << "Home shows the start";
  EXPECT_EQ(shown[10], "abcde") << "Right stays in view";
  EXPECT_EQ(shown[11], "efgh ") << "End";
}

TEST_F(LineEditorTest, FullFieldKeepsItsCursorOnTheLastCharacter) {
  LineEditSpec spec = Field(4);
  Keys(spec, "x Enter");
  EXPECT_EQ(EditLine(spec, "abcd").text, "abcd") << "no room for another character";
  EXPECT_EQ(FieldCells(spec), "abcd");
  // After the fourth character the cursor would be in column 14, outside the field. With no room
  // to type more it stays on the last cell, 10 + 4 - 1 = 13, and the text doesn't scroll.
  EXPECT_EQ(cursors_.at(0).col, 13);
}

TEST_F(LineEditorTest, StartingTextLongerThanTheLimitIsKeptWhole) {
  LineEditSpec spec = Field(4);
  Keys(spec, "x Backspace Enter");
  // Seven characters are over the limit of four, so x is refused, yet nothing is cut off:
  // Backspace takes away just the g.
  EXPECT_EQ(EditLine(spec, "abcdefg").text, "abcdef");
}

TEST_F(LineEditorTest, CtrlAltDelRestartsTheMachine) {
  LineEditSpec spec = Field(4);
  Keys(spec, "a {reboot}");
  // The restart leaves EditLine as a thrown RunEnd, in the middle of an edit since one letter is
  // already typed. A normal return would reach ADD_FAILURE.
  try {
    EditLine(spec, "");
    ADD_FAILURE() << "the editor came back";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.kind, RunEndKind::kReboot);
  }
}

}  // namespace
}  // namespace platform
