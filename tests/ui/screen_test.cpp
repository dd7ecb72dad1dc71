// The look of the screen: colour words and their errors, numbers and
// positions, the main window with its top and bottom lines, borders taken
// while the script is read, the background character and the switches.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ui/ui_fixture.h"

namespace ui::testing {
namespace {

// Appends whole strings rather than single characters, so a border or shade glyph that takes
// several UTF-8 bytes can be repeated, which std::string(n, ch) cannot do. A count of zero or less
// gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---- colour words --------------------------------------------------------------

struct ColourCase {
  std::string text;
  // Whether foreground and background may be equal. BlackOnBlack passes with true, while
  // BlueOnBlue with false ends in the fatal message.
  bool allow_same;
  // The background is the high hexadecimal digit and the foreground the low one: WhiteOnBlue is 1
  // for blue and F for white, so 0x1F.
  int attribute;      // expected when no fatal error
  std::string fatal;  // expected fatal message, empty when none
};

class ParseColourTest : public UiTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ParseColourTest, GivesTheAttributeOrTheFatalError) {
  const ColourCase& c = GetParam();
  Keys("Enter");  // acknowledges a fatal report
  // No attribute is negative, so -1 shows up if ParseColour never delivers a value. In the fatal
  // cases the assignment is not reached and only the message counts.
  int attribute = -1;
  const Outcome outcome = Run([&] { attribute = ParseColour(c.text, c.allow_same); });
  if (c.fatal.empty()) {
    EXPECT_FALSE(outcome.ended) << c.text;
    EXPECT_EQ(attribute, c.attribute) << c.text;
  } else {
    EXPECT_TRUE(outcome.ended) << c.text;
    EXPECT_EQ(outcome.fatal, c.fatal) << c.text;
  }
}

// A single digit is the foreground on black, so "f" is 0x0F, and "0" is black on black and fails
// like "00". An empty word gives 0x07. The message depends on more than length: "123" is too long,
// yet the longer "White" is reported as a window colour error because it has no "On" part.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseColourTest,
    ::testing::Values(ColourCase{"WhiteOnBlue", false, 0x1F, ""},
                      ColourCase{"whiteonblue", false, 0x1F, ""},
                      ColourCase{"YellowOnLightMagenta", false, 0xDE, ""},
                      ColourCase{"LightGrayOnBlack", false, 0x07, ""},
                      ColourCase{"1F", false, 0x1F, ""}, ColourCase{"f", false, 0x0F, ""},
                      ColourCase{"", false, 0x07, ""}, ColourCase{"BlackOnBlack", true, 0x00, ""},
                      ColourCase{"White On Blue", false, 0, "window colors"},
                      ColourCase{"White", false, 0, "window colors"},
                      ColourCase{"WhiteOnPurple", false, 0, "window colors"},
                      ColourCase{"1G", false, 0, "window colors"},
                      ColourCase{"123", false, 0, "color string too long"},
                      ColourCase{"BlueOnBlue", false, 0, "background/foreground colors same"},
                      ColourCase{"0", false, 0, "background/foreground colors same"},
                      ColourCase{"00", false, 0, "background/foreground colors same"}));

// Narrower than ParseColour, which also takes hexadecimal digits: "1F" is a valid colour but not a
// colour word. Letter case does not matter, but spaces inside the word do.
TEST(IsColourWord, CountsOnlyTheNameFormWithKnownNames) {
  EXPECT_TRUE(IsColourWord("WhiteOnBlue"));
  EXPECT_TRUE(IsColourWord("lightcyanonblack"));
  EXPECT_FALSE(IsColourWord("1F"));
  EXPECT_FALSE(IsColourWord("WhiteOnPurple"));
  EXPECT_FALSE(IsColourWord("White On Blue"));
  EXPECT_FALSE(IsColourWord("USEHEADER"));
}

TEST_F(UiTest, AttributeInstructionsSetTheirColours) {
  struct Case {
    std::string line;
    // Points into the global Look, so reading it after Exec gives the value the instruction has
    // just stored. The shadow row also shows that SETSHADOWATTRTO accepts equal colours, which
    // ParseColour refuses unless told otherwise.
    uint8_t* field;
    uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"SETPOPUPATTRTO WhiteOnBlue", &Look.PopupAttr, 0x1F},
      {"SETPOPUPATTRTO 1F", &Look.PopupAttr, 0x1F},
      {"SETATTENTIONATTRTO 4e", &Look.AttentionAttr, 0x4E},
      {"SETBOTTOMLINEATTRTO BlackOnCyan", &Look.BottomLineAttr, 0x30},
      {"SETTOPLINEATTRTO YellowOnBlue", &Look.TopLineAttr, 0x1E},
      {"SETSHADOWATTRTO BlackOnBlack", &Look.ShadowAttr, 0x00},
      {"SETMONOMENUATTRTO WhiteOnBlack", &Look.MonoAttr, 0x0F},
      {"SETSCREENATTRTO LightGrayOnGreen", &Look.ScreenAttr, 0x27},
  };
  MainScreen();
  for (const Case& c : cases) {
    Exec(c.line);
    EXPECT_EQ(*c.field, c.expected) << c.line;
  }
}

// With -M every colour word gives light grey on black, and so every box does.
TEST_F(UiTest, MonochromeModeShowsEverythingLightGreyOnBlack) {
  ui::Look.MonochromeMode = true;
  ApplyMonochromeColourSet();
  MainScreen();
  Exec("SETPOPUPATTRTO WhiteOnBlue");
  Exec("SETATTENTIONATTRTO 123");  // no error: the colour is not even read
  Exec("SETBOTTOMLINEATTRTO YellowOnRed");
  Exec("SETBOTTOMLINETO Bottom");
  // One key for the prompt and one for the box. Each of them leaves one captured frame, hence the
  // two frames expected below.
  Keys("Enter Enter");
  ShowPrompt("Attention", kPromptAcknowledge);
  ClearBoxText();
  Prompts.BoxText[1] = "Popup";
  Window window = 0;
  BoxSpec spec;
  spec.header = "Header";
  ShowBox(window, spec);
  const std::vector<Frame> frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  for (const Frame& frame : frames) {
    for (int row = 1; row <= 25; ++row) {
      // A row of attrs is text with two hexadecimal digits per cell, so 80 times "07" covers all
      // 80 columns. Screen rows count from 1 and the vector from 0.
      EXPECT_EQ(frame.attrs[static_cast<size_t>(row - 1)], Repeat("07", 80)) << "row " << row;
    }
  }
}

TEST_F(UiTest, MonochromeDisplayReplacesAttributesAfterEachInstruction) {
  struct Case {
    const char* name;
    uint8_t video_mode;
    const char* adapter;
    uint8_t expected;
  };
  // Either sign of a monochrome display is enough: video mode 7 with a VGA adapter, or a Hercules
  // adapter name in mode 3. WhiteOnBlue then ends up as MonoAttr, 0x70, instead of 0x1F.
  const std::vector<Case> cases = {
      {"colour display", 3, "VGA", 0x1F},
      {"video mode 7", 7, "VGA", 0x70},
      {"Hercules adapter", 3, "HGC Plus", 0x70},
  };
  for (const Case& c : cases) {
    // The reset comes first so that it cannot undo the settings made for this case, and so that
    // the popup colour of the case before does not carry over.
    ResetAppearance();
    Look.MonoAttr = 0x70;
    platform::Screen.video_mode = c.video_mode;
    ui::Look.DisplayAdapter = c.adapter;
    Exec("SETPOPUPATTRTO WhiteOnBlue");
    EXPECT_EQ(Look.PopupAttr, c.expected) << c.name;
  }
}

// ---- numbers and positions --------------------------------------------------------

TEST(ParseNumber, ReadsScriptNumbers) {
  struct Case {
    std::string text;
    int32_t value;
    bool error;
  };
  // Spaces and commas are dropped wherever they stand, so " 1 2 " is 12. A sign goes before the
  // "$" of a hexadecimal number: "-$10" is -16. CENTERIT and WHERENOW stand for 255 and 254. The
  // range is that of int32_t, so 2147483647 passes and 2147483648 is an error. CENTER is refused
  // here, though ParseXY accepts it as a coordinate.
  const std::vector<Case> cases = {
      {"", 0, false},
      {"12", 12, false},
      {"1,000", 1000, false},
      {" 1 2 ", 12, false},
      {"-5", -5, false},
      {"+7", 7, false},
      {"$1F", 31, false},
      {"$ff", 255, false},
      {"-$10", -16, false},
      {"CENTERIT", 255, false},
      {"centerit", 255, false},
      {"WHERENOW", 254, false},
      {"2147483647", 2147483647, false},
      {"-2147483648", INT32_MIN, false},
      {"2147483648", 0, true},
      {"12a", 0, true},
      {"$", 0, true},
      {"1-", 0, true},
      {"CENTER", 0, true},
  };
  for (const Case& c : cases) {
    bool error = false;
    const int32_t value = ParseNumber(c.text, error);
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
    // The zero in the error rows is a filler; what ParseNumber returns along with an error is not
    // checked.
    if (!c.error) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(ParseXY, SplitsThePositionWord) {
  struct Case {
    std::string word;
    bool accepted;
    std::string x, y;
  };
  // The word needs the "@XY(" start, a comma and the closing bracket. The parts come back as text
  // and are not checked as numbers: "center" becomes "255", a third number is dropped, and a part
  // is cut after 12 characters. An empty x yields "5)", which is accepted here and turned into a
  // fatal position error by BoxOptions.
  const std::vector<Case> cases = {
      {"@XY(10,5)", true, "10", "5"},
      {"@xy(center,3)", true, "255", "3"},
      {"@XY(,5)", true, "5)", "5"},
      {"@XY(1,2,3)", true, "1", "2"},
      {"@XY(10,)", true, "10", ""},
      {"@XY(10 5)", false, "", ""},
      {"@XY(10,5", false, "", ""},
      {"XY(1,2)", false, "", ""},
      {"@XY(1234567890123,1)", true, "123456789012", "1"},
  };
  for (const Case& c : cases) {
    std::string x, y;
    EXPECT_EQ(ParseXY(c.word, x, y), c.accepted) << c.word;
    if (!c.accepted) continue;
    EXPECT_EQ(x, c.x) << c.word;
    EXPECT_EQ(y, c.y) << c.word;
  }
}

struct OptionsCase {
  std::vector<std::string> words;  // word 1 first
  // An x1 or y1 of 255 means no fixed position. Zeros in x2 and y2 mean that no second position
  // was given, and a zero attribute that no colour word was found.
  int x1, y1, x2, y2, attribute;
  std::string header;
  // Left empty where the remaining words do not matter; the loop over it then compares nothing.
  std::vector<std::string> left;  // the words after BoxOptions, word 1 first
  std::string fatal;
};

class BoxOptionsTest : public UiTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(BoxOptionsTest, TakesAndBlanksItsWords) {
  const OptionsCase& c = GetParam();
  std::array<std::string, 21> words{};
  // Script words count from 1, so slot 0 stays empty and every word moves up by one.
  for (size_t i = 0; i < c.words.size(); ++i) words[i + 1] = c.words[i];
  Keys("Enter");
  BoxPlacement placement;
  const Outcome outcome =
      Run([&] { placement = BoxOptions(words, static_cast<int>(c.words.size())); });
  if (!c.fatal.empty()) {
    // The failure text uses the second word, so each fatal case must have at least two.
    EXPECT_EQ(outcome.fatal, c.fatal) << c.words[1];
    return;
  }
  ASSERT_FALSE(outcome.ended);
  EXPECT_EQ(placement.x1, c.x1);
  EXPECT_EQ(placement.y1, c.y1);
  EXPECT_EQ(placement.x2, c.x2);
  EXPECT_EQ(placement.y2, c.y2);
  EXPECT_EQ(placement.attribute, c.attribute);
  EXPECT_EQ(placement.header, c.header);
  for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(words[i + 1], c.left[i]) << "word " << i + 1;
}

// Up to two positions and one colour word are taken and blanked; a third position or a second
// colour stays in place. USEHEADER also takes the word after it. Coordinates are cut to a byte
// before the range check: 300 becomes 300 - 256 = 44 and passes, -1 becomes 255. For the first
// position, 81 and 26 lie outside the 80 by 25 screen and are fatal, while 254 and 255 are let
// through. A second position of 100,100 is accepted as it is.
INSTANTIATE_TEST_SUITE_P(
    Words, BoxOptionsTest,
    ::testing::Values(
        OptionsCase{{"TEXTBOX", "@XY(CENTER,3)"}, 255, 3, 0, 0, 0, "", {"TEXTBOX", ""}, ""},
        OptionsCase{{"TEXTBOX", "@XY(0,0)"}, 255, 255, 0, 0, 0, "", {"TEXTBOX", ""}, ""},
        OptionsCase{{"TEXTBOX"}, 255, 255, 0, 0, 0, "", {"TEXTBOX"}, ""},
        OptionsCase{{"DIALOG", "[STRING1]", "@XY(10,5)", "40"},
                    10,
                    5,
                    0,
                    0,
                    0,
                    "",
                    {"DIALOG", "[STRING1]", "", "40"},
                    ""},
        OptionsCase{{"RUN", "@xy(2,3)", "@XY(70,20)", "@XY(1,1)"},
                    2,
                    3,
                    70,
                    20,
                    0,
                    "",
                    {"RUN", "", "", "@XY(1,1)"},
                    ""},
        OptionsCase{{"RUN", "@XY(1,1)", "@XY(100,100)"}, 1, 1, 100, 100, 0, "", {}, ""},
        OptionsCase{{"TEXTBOX", "WhiteOnBlue", "YellowOnRed"},
                    255,
                    255,
                    0,
                    0,
                    0x1F,
                    "",
                    {"TEXTBOX", "", "YellowOnRed"},
                    ""},
        OptionsCase{{"TEXTBOX", "usEHeader", "Welcome", "x"},
                    255,
                    255,
                    0,
                    0,
                    0,
                    "Welcome",
                    {"TEXTBOX", "", "", "x"},
                    ""},
        OptionsCase{{"TEXTBOX", "@XY(300,3)"}, 44, 3, 0, 0, 0, "", {}, ""},
        OptionsCase{{"TEXTBOX", "@XY(-1,3)"}, 255, 3, 0, 0, 0, "", {}, ""},
        OptionsCase{{"TEXTBOX", "@XY(WHERENOW,254)"}, 254, 254, 0, 0, 0, "", {}, ""},
        OptionsCase{{"TEXTBOX", "@XY(81,3)"}, 0, 0, 0, 0, 0, "", {}, "dialog/menu xy position"},
        OptionsCase{{"TEXTBOX", "@XY(10,26)"}, 0, 0, 0, 0, 0, "", {}, "dialog/menu xy position"},
        OptionsCase{{"TEXTBOX", "@XY(a,3)"}, 0, 0, 0, 0, 0, "", {}, "dialog/menu xy position"},
        OptionsCase{{"TEXTBOX", "@XY(,5)"}, 0, 0, 0, 0, 0, "", {}, "dialog/menu xy position"}));

// ---- the main window and its lines ---------------------------------------------------

struct LineCase {
  std::string line;
  int col;           // where the text shows
  std::string text;  // what shows there
};

class BottomLineTest : public UiTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(BottomLineTest, PlacesTheTextOnRow25) {
  const LineCase& c = GetParam();
  // Set before the instruction runs, because [STRING1] is replaced by its value and the centring
  // uses the resulting length.
  engine::Variables.Strings[1] = "2.0";
  MainScreen();
  Exec(c.line);
  EXPECT_EQ(Row(25), RowWith(c.col, c.text)) << c.line;
  // Only the text takes the line's attribute; the cell to its left keeps the window's 0x17. At
  // column 1 there is no such cell.
  EXPECT_EQ(AttrAt(25, c.col), 0x7F);
  if (c.col > 1) {
    EXPECT_EQ(AttrAt(25, c.col - 1), 0x17);
  }
}

// Centred text starts at column 40 minus half its length, rounded down: "Hello" has 5 characters,
// so 40 - 2 = 38. For 80 characters this would be 0, and the text starts at column 1 instead.
// Right-aligned text starts at 81 minus its length: 17 characters give column 64.
INSTANTIATE_TEST_SUITE_P(
    Placement, BottomLineTest,
    ::testing::Values(LineCase{"SETBOTTOMLINETO .RPress F1 for help", 64, "Press F1 for help"},
                      LineCase{"SETBOTTOMLINETO .rright", 76, "right"},
                      LineCase{"SETBOTTOMLINETO .LLeft", 1, "Left"},
                      LineCase{"SETBOTTOMLINETO \"Hello\"", 38, "Hello"},
                      LineCase{"SETBOTTOMLINETO Version [STRING1]", 35, "Version 2.0"},
                      LineCase{"SETBOTTOMLINETO " + std::string(79, 'A'), 1, std::string(79, 'A')},
                      LineCase{"SETBOTTOMLINETO " + std::string(80, 'B'), 1,
                               std::string(80, 'B')}));

TEST_F(UiTest, TopLineIsRow1InItsAttribute) {
  MainScreen();
  Exec("SETTOPLINEATTRTO WhiteOnRed");
  Exec("SETTOPLINETO .LMy Product 1.0");
  EXPECT_EQ(Row(1), RowWith(1, "My Product 1.0"));
  EXPECT_EQ(AttrAt(1, 1), 0x4F);
  // The text has 14 characters, so column 15 is the first cell after it.
  EXPECT_EQ(AttrAt(1, 15), 0x17);
}

// The kept row is taken after each drawing, so a shorter text leaves the
// ends of the longer one and BLANKSTRING leaves the line as it was, until
// the screen is cleared.
TEST_F(UiTest, LinesKeepWhatTheyShowedUntilTheScreenIsCleared) {
  MainScreen();
  Exec("SETBOTTOMLINETO ABCDEFGHIJ");
  Exec("SETBOTTOMLINETO XY");
  // The ten letters fill columns 35 to 44. XY is centred at 40 - 1 = 39 and so covers only E and
  // F.
  EXPECT_EQ(Row(25), RowWith(35, "ABCDXYGHIJ"));
  Exec("SETTOPLINETO Title");
  Exec("SETTOPLINETO BLANKSTRING");
  Exec("SETBOTTOMLINETO BLANKSTRING");
  EXPECT_EQ(Row(1), RowWith(38, "Title"));
  EXPECT_EQ(Row(25), RowWith(35, "ABCDXYGHIJ"));
  Exec("CLEARSCREEN");
  EXPECT_EQ(Row(1), RowWith(1, ""));
  EXPECT_EQ(Row(25), RowWith(1, ""));
}

TEST_F(UiTest, DoubleMainBorderFramesTheScreenUnderTheLines) {
  // The border has to be loaded before MainScreen, which draws it. Word 0 is unused, as in the
  // other word lists.
  LoadSetMainBorder(std::vector<std::string>{"", "SETMAINBORDERTO", "double"});
  ui::Look.InstallerTitle = "SETUP";
  MainScreen();
  // The title is centred like a line text: column 40 - 2 = 38, after the corner and 36 border
  // characters.
  EXPECT_EQ(Row(1), "╔" + Repeat("═", 36) + "SETUP" + Repeat("═", 37) + "╗");
  EXPECT_EQ(Row(2), "║" + std::string(78, ' ') + "║");
  // Text ending at the window's right edge: column 79 inside the frame.
  Exec("SETBOTTOMLINETO .RHelp");
  EXPECT_EQ(Row(25), "╚" + Repeat("═", 74) + "Help╝");
  Exec("SETTOPLINETO .LSetup program");
  // With .L the text starts at column 1 even in a framed window and replaces the corner. Its 13
  // characters and 24 border characters end at column 37, so the title stays whole.
  EXPECT_EQ(Row(1), "Setup program" + Repeat("═", 24) + "SETUP" + Repeat("═", 37) + "╗");
  // Clearing clears the interior only; the lines stay.
  Exec("CLEARSCREEN");
  EXPECT_EQ(Row(25), "╚" + Repeat("═", 74) + "Help╝");
  EXPECT_EQ(AttrAt(2, 1), 0x17);
}

TEST_F(UiTest, ScreenAttributeAtRunTimeClearsTheScreenAndRedrawsTheLines) {
  MainScreen();
  Exec("SETBOTTOMLINETO Bottom");
  // Gives the clearing something to remove; row 1 must be empty afterwards, while the bottom line
  // comes back in its own attribute.
  platform::ConsoleWrite("some text");
  Exec("SETSCREENATTRTO YellowOnBlack");
  EXPECT_EQ(Row(1), RowWith(1, ""));
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
  EXPECT_EQ(AttrAt(13, 40), 0x0E);
  EXPECT_EQ(Row(25), RowWith(37, "Bottom"));
  EXPECT_EQ(AttrAt(25, 37), 0x7F);
}

// ---- borders, background and switches ---------------------------------------------------

TEST_F(UiTest, PopupBorderIsTakenWhileTheScriptIsRead) {
  LoadSetPopupBorder(std::vector<std::string>{"", "SETPOPUPBORDERTO", "WIDE"});
  MainScreen();
  Exec("SETPOPUPBORDERTO DOUBLE");  // nothing at run time
  Keys("Enter");
  ShowPrompt("Hello", kPromptAcknowledge);
  const Frame frame = FrameAt(1);
  // rows counts from 0, so rows[10] is screen row 11, the top of the box. The box is 28 columns
  // wide, which leaves 26 inside: 10 blanks, "Hello" and 11 blanks, the odd blank going to the
  // right.
  EXPECT_EQ(frame.rows[10], RowWith(28, Repeat("█", 28)));
  EXPECT_EQ(frame.rows[11],
            RowWith(28, "█" + std::string(10, ' ') + "Hello" + std::string(11, ' ') + "█"));
}

TEST_F(UiTest, UnknownBorderNameIsFatal) {
  for (const char* keyword : {"SETMAINBORDERTO", "SETPOPUPBORDERTO"}) {
    Keys("Enter");
    const Outcome outcome = Run([&] {
      std::vector<std::string> words = {"", keyword, "TRIPLE"};
      if (std::string(keyword) == "SETMAINBORDERTO") {
        LoadSetMainBorder(words);
      } else {
        LoadSetPopupBorder(words);
      }
    });
    EXPECT_EQ(outcome.fatal, "unrecognized window border type") << keyword;
  }
}

TEST_F(UiTest, BackgroundCharacterIsAHexadecimalCode) {
  struct Case {
    std::string line;
    int code;  // -1: fatal
    std::string fatal;
  };
  // The "$" is optional and only the low byte is kept, so 1FF gives 0xFF. A missing word gives
  // code 0, while a word without valid digits is fatal and is quoted in the message.
  const std::vector<Case> cases = {
      {"SETBACKGROUNDCHARTO B0", 0xB0, ""},
      {"SETBACKGROUNDCHARTO $b1", 0xB1, ""},
      {"SETBACKGROUNDCHARTO 1FF", 0xFF, ""},
      {"SETBACKGROUNDCHARTO", 0x00, ""},
      {"SETBACKGROUNDCHARTO XY", -1, "background XY"},
      {"SETBACKGROUNDCHARTO $", -1, "background $"},
  };
  for (const Case& c : cases) {
    ResetAppearance();
    Keys("Enter");
    const Outcome outcome = Run([&] { Exec(c.line); });
    if (c.code < 0) {
      EXPECT_EQ(outcome.fatal, c.fatal) << c.line;
    } else {
      EXPECT_FALSE(outcome.ended) << c.line;
      // The cast keeps codes from 0x80 up from comparing as negative numbers where the character
      // type is signed.
      EXPECT_EQ(static_cast<uint8_t>(Look.BackgroundChar), c.code) << c.line;
    }
  }
}

TEST_F(UiTest, BackgroundCharacterFillsTheScreen) {
  LoadSetBackgroundChar(std::vector<std::string>{"", "SETBACKGROUNDCHARTO", "B0"});
  MainScreen();
  EXPECT_EQ(Row(13), Repeat("░", 80));
  // Unlike the popup border, the character can also be changed at run time, and the screen is
  // refilled at once. Codes B0 and B1 are the light and medium shades of the DOS character set.
  Exec("SETBACKGROUNDCHARTO B1");
  EXPECT_EQ(Row(13), Repeat("▒", 80));
  EXPECT_EQ(AttrAt(13, 1), 0x17);
}

// Surrounding spaces and letter case are ignored. Any other word, such as YES, switches it off
// without an error, whereas the switches in the next test treat an unknown word as fatal.
TEST_F(UiTest, DirectVideoIsOnExactlyForOn) {
  for (const auto& [word, on] : std::vector<std::pair<std::string, bool>>{
           {"ON", true}, {" on ", true}, {"OFF", false}, {"YES", false}}) {
    LoadSetDirectVideo(std::vector<std::string>{"", "SETDIRECTVIDEO", word});
    EXPECT_EQ(Look.DirectVideo, on) << word;
  }
}

TEST_F(UiTest, SwitchesReadOnAndOff) {
  struct Case {
    std::string line;
    // Null marks a case that must end with the fatal message.
    bool* field;
    bool expected;
    std::string fatal;
  };
  const std::vector<Case> cases = {
      {"SETSHADOWS OFF", &Look.ShadowsOn, false, ""},
      {"SETSHADOWS on", &Look.ShadowsOn, true, ""},
      {"SETSOUND Off", &Look.SoundOn, false, ""},
      {"SETCHECKMARKS OFF", &Look.CheckMarksOn, false, ""},
      {"SETSHADOWS MAYBE", nullptr, false, "unrecognized SetShadows setting"},
      {"SETSOUND", nullptr, false, "unrecognized SetSound setting"},
      {"SETCHECKMARKS 1", nullptr, false, "unrecognized SetCheckMarks setting"},
  };
  // The cases build on each other: shadows are switched off by the first and on again by the
  // second, so both directions are seen to work.
  for (const Case& c : cases) {
    Keys("Enter");
    const Outcome outcome = Run([&] { Exec(c.line); });
    if (c.field == nullptr) {
      EXPECT_EQ(outcome.fatal, c.fatal) << c.line;
    } else {
      EXPECT_FALSE(outcome.ended) << c.line;
      EXPECT_EQ(*c.field, c.expected) << c.line;
    }
  }
}

TEST_F(UiTest, ShadowsColourTheCellsRightOfAndBelowABox) {
  MainScreen();
  Keys("Enter Enter");
  ShowPrompt("Hello", kPromptAcknowledge);  // box 28..55, rows 11..14
  Exec("SETSHADOWS OFF");
  ShowPrompt("Hello", kPromptAcknowledge);
  // The shadow is two columns wide and one row high, set off from the box by the same amounts. For
  // this box it covers columns 56 and 57 from row 12 on, and row 15 from column 30 to 57. The
  // cells at row 11, column 56 and row 15, column 29 lie just outside it.
  const Frame with = FrameAt(1), without = FrameAt(2);
  EXPECT_EQ(with.Attr(12, 56), 0x07);
  EXPECT_EQ(with.Attr(15, 57), 0x07);
  EXPECT_EQ(with.Attr(15, 30), 0x07);
  EXPECT_EQ(with.Attr(15, 29), 0x17);
  EXPECT_EQ(with.Attr(11, 56), 0x17);
  EXPECT_EQ(without.Attr(12, 56), 0x17);
  EXPECT_EQ(without.Attr(15, 30), 0x17);
}

// ---- opening boxes -----------------------------------------------------------------

TEST_F(UiTest, BoxThatCannotOpenReportsAndWaits) {
  MainScreen();
  // The failure message is written at the cursor, so this decides the row checked below.
  platform::GotoXY(1, 5);
  platform::Windows.fail_next_opens = 1;
  // The difference is compared exactly, so the two-second pause must be the only thing that moves
  // this clock.
  const uint64_t before = platform::NowMs();
  Window window = 0;
  EXPECT_FALSE(OpenBox(window, 10, 5, 30, 10, 0x3F, FailureMode::kReport, "None"));
  EXPECT_EQ(Row(5), RowWith(1, "Failure in setting up window."));
  EXPECT_EQ(platform::NowMs() - before, 2000u);
  EXPECT_EQ(window, 0);
}

TEST_F(UiTest, WindowFailureEndsTheInstallation) {
  MainScreen();
  // The exit code is kept as text; "9" becomes the status 9 with which the installation ends.
  engine::Variables.Numbers[engine::kExitCodeSlot] = "9";
  platform::Windows.fail_next_opens = 1;
  Keys("x");
  const Outcome outcome = Run([] {
    Window window = 0;
    OpenBox(window, 10, 5, 30, 10, 0x3F, FailureMode::kFatal, "");
  });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.status, 9);
  const Frame frame = FrameAt(1);
  // The 24 characters are centred on row 12 from column 40 - 12 = 28, in the main window's own
  // attribute rather than in a box.
  EXPECT_EQ(frame.rows[11], RowWith(28, "Unable to set up window."));
  EXPECT_EQ(frame.Attr(12, 28), 0x17);
}

TEST_F(UiTest, BoxHeaderNoneMeansNoHeader) {
  MainScreen();
  Window window = 0;
  ASSERT_TRUE(OpenBox(window, 10, 5, 20, 8, 0x3F, FailureMode::kFatal, "none"));
  EXPECT_EQ(Row(5), RowWith(10, "┌" + Repeat("─", 9) + "┐"));
  CloseBox(window);
  ASSERT_TRUE(OpenBox(window, 10, 5, 20, 8, 0x3F, FailureMode::kFatal, "Hi"));
  // Columns 10 to 20 leave 9 cells between the corners. The header takes 2 of the remaining cells,
  // with 3 border characters before it and 4 after.
  EXPECT_EQ(Row(5), RowWith(10, "┌" + Repeat("─", 3) + "Hi" + Repeat("─", 4) + "┐"));
  CloseBox(window);
  // Closing the box brings back the blank row that was under it.
  EXPECT_EQ(Row(5), RowWith(1, ""));
}

}  // namespace
}  // namespace ui::testing
