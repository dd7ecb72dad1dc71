// What the user sees and answers, end to end: colours and their errors,
// the monochrome set, the top and bottom lines, borders taken while the script
// is read, cursor positions, the fatal box, the quit key at every prompt, the
// quit sequence, and the machine as the probes see it.
#include <gtest/gtest.h>

#include <map>

#include "scenarios/scenario.h"

namespace scenario {
namespace {

// Writes the script as SETUP.INF into the sandbox's product directory and runs the program there
// with the given keys; further options follow the keys. An entry's place in the script, counted
// from 1, is the line number that the error boxes name.
Result RunProduct(const Sandbox& box, const std::vector<std::string>& script,
                  const std::string& keys, std::vector<std::string> args = {}) {
  const fs::path product = box.Dir("product");
  box.Write("product/SETUP.INF", DosText(script));
  std::vector<std::string> all = {"--keys-text", keys};
  all.insert(all.end(), args.begin(), args.end());
  return RunVantidor(box, all, product);
}

// The attribute of a cell, row 1..25 and column 1..80, as two hex digits.
std::string AttrAt(const Frame& frame, int row, int column) {
  // Each cell takes two characters, so column 40 starts at index 78. The first digit is the
  // background, the second the foreground: white on red is "4F".
  return frame.attributes.at(static_cast<size_t>(row - 1))
      .substr(static_cast<size_t>(column - 1) * 2, 2);
}

// Counts of each attribute over the whole frame.
std::map<std::string, int> AttributeCounts(const Frame& frame) {
  // A full frame adds up to 25 * 80 = 2000.
  std::map<std::string, int> counts;
  for (const std::string& row : frame.attributes)
    for (size_t i = 0; i + 1 < row.size(); i += 2) ++counts[row.substr(i, 2)];
  return counts;
}

// The characters of a row from a column on (the row is UTF-8 text).
std::u32string Cells(const Frame& frame, int row) {
  // Decodes the whole row into one element for each character. Box-drawing characters take three
  // bytes in UTF-8, so a byte offset is no column once one of them stands to the left.
  std::u32string cells;
  const std::string& text = frame.rows.at(static_cast<size_t>(row - 1));
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte; each following byte adds six. For E2 94 8C the
    // length is 3 and the mask 0x0F: 0x2, then 0x94, then 0x250C, which is '┌'.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    // The second bound keeps a sequence cut off at the end of the row from being read past it.
    for (size_t k = 1; k < length && i + k < text.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    cells.push_back(c);
    i += length;
  }
  return cells;
}

// Row and column count from 1; one outside the frame throws instead of giving a wrong character.
char32_t CellAt(const Frame& frame, int row, int column) {
  return Cells(frame, row).at(static_cast<size_t>(column - 1));
}

TEST(AppearanceScenario, ColourInstructionsColourTheirPartsOfTheScreen) {
  Sandbox box;
  const Result r = RunProduct(
      box,
      {"SETSCREENATTRTO 1E", "SETATTENTIONATTRTO YellowOnMagenta", "SETSHADOWATTRTO BlackOnBlack",
       "SETTOPLINEATTRTO WhiteOnRed", "SETBOTTOMLINEATTRTO 70", "SETTOPLINETO Top",
       "SETBOTTOMLINETO Bottom", "POPUP Hello there"},
      "Enter");
  ASSERT_FALSE(r.frames.empty()) << r.err;
  // The first frame is the one with the popup, after all the colour lines have run.
  const Frame& f = r.frames[0];
  ASSERT_EQ(f.attributes.size(), 25u);
  // The attention box of " Hello there": columns 28..55, rows 11..14.
  EXPECT_EQ(CellAt(f, 11, 28), U'┌') << f.Text();
  EXPECT_EQ(CellAt(f, 14, 55), U'┘') << f.Text();
  // Yellow (E) on magenta (5), from SETATTENTIONATTRTO: the popup is drawn in the attention
  // colour.
  EXPECT_EQ(AttrAt(f, 12, 40), "5E");
  EXPECT_EQ(AttrAt(f, 12, 56), "00") << "shadow right of the box";
  EXPECT_EQ(AttrAt(f, 15, 30), "00") << "shadow below the box";
  // The lower shadow starts two columns in from the box's left edge, 28 + 2 = 30, so column 29
  // still has the screen colour.
  EXPECT_EQ(AttrAt(f, 15, 29), "1E");
  // "Top" is centred on columns 39 to 41, and only these take the colour of the top line.
  EXPECT_EQ(AttrAt(f, 1, 39), "4F") << "top line text";
  EXPECT_EQ(AttrAt(f, 1, 38), "1E") << "the rest of row 1 keeps the screen";
  EXPECT_EQ(AttrAt(f, 25, 37), "70") << "bottom line text";
  EXPECT_EQ(AttrAt(f, 5, 5), "1E");
  EXPECT_EQ(r.status, 0);
}

TEST(AppearanceScenario, UnreadableColoursAndBordersAreFatalScriptErrors) {
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"SETPOPUPATTRTO \"White On Blue\"", "   window colors."},
      {"SETATTENTIONATTRTO LightPinkOnBlue", "   window colors."},
      {"SETPOPUPATTRTO 123", "   color string too long."},
      {"SETPOPUPATTRTO BlueOnBlue", "   background/foreground colors same."},
      {"SETBOTTOMLINEATTRTO 00", "   background/foreground colors same."},
  };
  for (const Case& c : cases) {
    Sandbox box;
    const Result r =
        RunProduct(box, {"[STRING1] := x", c.line, "[VANTIDOREXITCODE] := 9"}, "Enter");
    ASSERT_FALSE(r.frames.empty()) << c.line << r.err;
    const Frame& f = r.frames[0];
    EXPECT_TRUE(f.Contains(" On script line    2 we had a problem: ")) << c.line << "\n"
                                                                       << f.Text();
    EXPECT_TRUE(f.Contains(c.message)) << c.line << "\n" << f.Text();
    EXPECT_EQ(r.status, 0) << c.line;
  }
  // Equal colours are allowed for the shadow.
  Sandbox box;
  // No keys are given as no prompt is expected; status 9 shows that the script ran on past the
  // colour line.
  const Result r = RunProduct(box, {"SETSHADOWATTRTO BlackOnBlack", "[VANTIDOREXITCODE] := 9"}, "");
  EXPECT_EQ(r.status, 9) << r.Last().Text();
}

TEST(AppearanceScenario, LoadTimeSettingsFailWhileTheScriptIsRead) {
  // The bad line stands after a prompt that is never reached: loading stops
  // on it before the first line runs.
  for (const std::string& line :
       {std::string("SETSCREENATTRTO RedOnRed"), std::string("SETMAINBORDERTO THICK")}) {
    Sandbox box;
    const Result r = RunProduct(box, {"PRESSANYKEY", line}, "Enter");
    ASSERT_FALSE(r.frames.empty()) << line << r.err;
    const Frame& f = r.frames[0];
    EXPECT_TRUE(f.Contains(" On script line    2 we had a problem: ")) << line << "\n" << f.Text();
    EXPECT_FALSE(f.Contains("Press a key to continue or")) << line << "\n" << f.Text();
  }
}

TEST(AppearanceScenario, FatalBoxIsCentredInTheAttentionColourWithItsShadow) {
  Sandbox box;
  // The failing line changes no colour, so the defaults are seen below: 4F for the box, 07 for its
  // shadow, 17 for the screen.
  const Result r = RunProduct(box, {"SETPOPUPATTRTO BlueOnBlue"}, "Enter");
  ASSERT_FALSE(r.frames.empty()) << r.err;
  const Frame& f = r.frames[0];
  // Lines of 39 characters and the press-a-key line: 42 columns inside, 7
  // rows; the frame runs from (19, 9) to (62, 16).
  const int left = 19, top = 9, right = 62, bottom = 16;
  // With its frame the box is 44 columns wide, which leaves 18 on either side: columns 19 to 62 of
  // 80.
  EXPECT_EQ(CellAt(f, top, left), U'┌') << f.Text();
  EXPECT_EQ(CellAt(f, bottom, right), U'┘') << f.Text();
  EXPECT_EQ(f.RowOf("Press a key to continue..."), 15);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = row >= top && row <= bottom && column >= left && column <= right;
      // Two strips that share a corner: columns 63 and 64 in rows 10 to 17, and row 17 from column
      // 21 to 64. The row beside the top edge and the first two columns below the box stay free.
      const bool shadow =
          (row > top && row <= bottom + 1 && column > right && column <= right + 2) ||
          (row == bottom + 1 && column >= left + 2 && column <= right + 2);
      const std::string expected = inside ? "4F" : shadow ? "07" : "17";
      ASSERT_EQ(AttrAt(f, row, column), expected) << "row " << row << " column " << column;
    }
  }
}

TEST(AppearanceScenario, MonochromeShowsEveryCellLightGreyOnBlack) {
  // Each entry is one way to end up in monochrome: a switch in either case, an adapter, a video
  // mode, or a monochrome monitor on a colour adapter.
  const std::vector<std::vector<std::string>> machines = {
      {"-M"},
      {"-m"},
      {"--set", "video=HGC"},
      {"--set", "video=MDA"},  // starts in mode 7 of its own
      {"--set", "video_mode=7"},
      {"--set", "video=VGA", "--set", "mono_monitor=yes"},
  };
  for (const auto& machine : machines) {
    Sandbox box;
    // Every colour set here differs from 07, so any of them that got through would show up in the
    // counts.
    const Result r = RunProduct(box,
                                {"SETSCREENATTRTO YellowOnGreen", "SETATTENTIONATTRTO WhiteOnRed",
                                 "SETBOTTOMLINEATTRTO BlackOnCyan", "SETBOTTOMLINETO Bottom line",
                                 "GOTOXY @XY(1,3)", ".CSome text", "POPUP Hello"},
                                "Enter", machine);
    ASSERT_FALSE(r.frames.empty()) << machine.back() << r.err;
    const Frame& f = r.frames[0];
    // Needed before the count: an empty grey screen would pass it too.
    ASSERT_TRUE(f.Contains("Hello")) << f.Text();
    const std::map<std::string, int> all_grey = {{"07", 2000}};
    EXPECT_EQ(AttributeCounts(f), all_grey) << machine.back();
  }
}

TEST(AppearanceScenario, TopAndBottomLinesArePlacedByTheirCodes) {
  struct Case {
    std::string instruction;
    int row;
    std::string shown;
    int column;  // where the shown text starts
  };
  // Without a code the text is centred, starting at (81 - length) / 2 rounded down: 39 for "Odd",
  // 37 for "Quoted", 33 for the 14 characters of " Spaced title ". An even length thus leaves two
  // more blanks on the right than on the left. After .R the text ends in column 80, so 9
  // characters start at 72.
  const std::vector<Case> cases = {
      {"SETBOTTOMLINETO .RRight end", 25, "Right end", 72},
      {"SETBOTTOMLINETO .L Left", 25, " Left", 1},
      {"SETBOTTOMLINETO \"Quoted\"", 25, "Quoted", 37},
      {"SETBOTTOMLINETO Odd", 25, "Odd", 39},
      {"SETTOPLINETO .RTop right", 1, "Top right", 72},
      {"SETTOPLINETO \" Spaced title \"", 1, " Spaced title ", 33},
  };
  for (const Case& c : cases) {
    Sandbox box;
    // Moves the press-a-key prompt to row 12, so that rows 1 and 25 hold nothing but the line
    // under test.
    const Result r = RunProduct(box, {c.instruction, "GOTOXY @XY(1,12)", "PRESSANYKEY"}, "Enter");
    ASSERT_FALSE(r.frames.empty()) << c.instruction << r.err;
    const Frame& f = r.frames[0];
    const std::string& row = f.rows[static_cast<size_t>(c.row - 1)];
    // A byte offset serves as the column here, since the expected rows are plain ASCII.
    EXPECT_EQ(row.find(c.shown), static_cast<size_t>(c.column - 1)) << c.instruction << "\n" << row;
    EXPECT_EQ(row.find_first_not_of(' '), row.find(c.shown) + c.shown.find_first_not_of(' '))
        << "nothing else on the line: " << c.instruction;
    for (int column = 1; column <= 80; ++column) {
      // The colour covers the text with its own blanks and no more: for " Left" columns 1 to 5,
      // the leading blank included.
      const bool text = column >= c.column && column < c.column + static_cast<int>(c.shown.size());
      EXPECT_EQ(AttrAt(f, c.row, column), text ? "7F" : "17")
          << c.instruction << " column " << column;
    }
  }
}

TEST(AppearanceScenario, BordersAreTakenWhileTheScriptIsReadEvenInAnUntakenBranch) {
  Sandbox box;
  const Result r = RunProduct(
      box, {"IF 808X", "SETMAINBORDERTO DOUBLE", "SETPOPUPBORDERTO WIDE", "ENDIF", "POPUP Framed"},
      "Enter");
  ASSERT_FALSE(r.frames.empty()) << r.err;
  const Frame& f = r.frames[0];
  // Opposite corners show that the main border runs around the whole screen, 80 by 25.
  EXPECT_EQ(CellAt(f, 1, 1), U'╔') << f.Text();
  EXPECT_EQ(CellAt(f, 25, 80), U'╝') << f.Text();
  EXPECT_EQ(CellAt(f, 12, 1), U'║');
  EXPECT_NE(f.rows[0].find("VANTIDOR"), std::string::npos) << "the header is the installer's name";
  // The box of " Framed": columns 28..55, rows 11..14, in full blocks.
  EXPECT_EQ(CellAt(f, 11, 28), U'█') << f.Text();
  // The wide border uses the same block for sides and corners, unlike the line-drawing frames.
  EXPECT_EQ(CellAt(f, 12, 28), U'█') << f.Text();
  EXPECT_EQ(CellAt(f, 14, 55), U'█') << f.Text();
}

TEST(AppearanceScenario, GotoXYPlacesTheCursorInsideTheWindow) {
  Sandbox box;
  // Two prompts need a key: PRESSANYKEY and the error box for the last line.
  const Result r = RunProduct(box,
                              {"GOTOXY @XY(CENTER,3)", ".TX", "GOTOXY @XY(81,3)", ".TY",
                               "GOTOXY @XY(20,WHERENOW)", ".TZ", "PRESSANYKEY", "GOTOXY @XY(,5)"},
                              "Enter Enter");
  ASSERT_GE(r.frames.size(), 2u) << r.err;
  const Frame& f = r.frames[0];
  // CENTER gives column 40 of 80. The text line then ends, which takes the cursor to column 1 of
  // row 4.
  EXPECT_EQ(CellAt(f, 3, 40), U'X') << f.Text();
  // Positions outside the window leave the cursor where the line end put it.
  EXPECT_EQ(CellAt(f, 4, 1), U'Y') << f.Text();
  // Column 20 was asked for, but the cursor did not move: Z follows in column 1 of the next row.
  EXPECT_EQ(CellAt(f, 5, 1), U'Z') << f.Text();
  EXPECT_TRUE(r.frames[1].Contains(" On script line    8 we had a problem: "))
      << r.frames[1].Text();
  EXPECT_TRUE(r.frames[1].Contains("   GoToXY values.")) << r.frames[1].Text();
}

// ---- the quit key ------------------------------------------------------------

struct Prompt {
  // One kind of prompt and the way to reach it. Both quit key tests run through the same list, so
  // a prompt added there is tested for "no" and for "yes".
  const char* name;
  // The callers put a line that sets the exit code in front of these.
  std::vector<std::string> script;
  std::vector<std::string> args;
  std::string shows;   // a text of the prompt
  // May also hold drive events in braces, which take effect at their place among the keys.
  std::string before;  // keys that lead to the prompt
  std::string answer;  // a key that answers it
};

std::vector<Prompt> Prompts(const Sandbox& box) {
  // The directory belongs to the sandbox passed in, not to the one made for each run, so the
  // caller keeps it for as long as the list is used.
  const std::string drive_d = "D=" + box.Dir("d").string();
  return {
      {"acknowledge", {"POPUP Please read this."}, {}, "Please read this.", "", "Enter"},
      {"yes/no",
       {"IF DRIVEISREMOVEABLE D", "ENDIF"},
       {"--drive", drive_d, "--set", "ioctl.D=removable_fails"},
       "Is drive D a removeable media type with a door handle?",
       "",
       "N"},
      {"unrecognised instruction", {"FROBNICATE"}, {}, "Shall we continue?", "", "Y"},
      {"fatal error", {"GOTO [POINT9]"}, {}, "We've encountered an error as follows:", "", "Enter"},
      {"drive door",
       {"PRESSANYKEY", "IF FILEEXISTS A:\\SETUP.INF", "ENDIF"},
       {},
       "Please close drive A's door",
       "{fault A notready} Enter",
       "{fault A none} Enter"},
  };
}

TEST(QuitKeyScenario, AsksForConfirmationAndNoReturnsToTheSamePrompt) {
  Sandbox scratch;
  for (const Prompt& p : Prompts(scratch)) {
    Sandbox box;
    std::vector<std::string> script = p.script;
    // The first line, so that the code is set whichever prompt comes next; status 6 at the end
    // shows that the run went on and ended normally.
    script.insert(script.begin(), "[VANTIDOREXITCODE] := 6");
    // For the drive door the keys become: fault A, Enter for PRESSANYKEY, Ctrl-X, N, then the
    // fault removed and Enter.
    const Result r = RunProduct(box, script, p.before + " Ctrl-X N " + p.answer, p.args);
    ASSERT_GE(r.frames.size(), 3u) << p.name << r.err;
    // Frames: ... the prompt, the confirmation over it, the prompt again.
    size_t at = 0;
    while (at < r.frames.size() && !r.frames[at].Contains(p.shows)) ++at;
    // The prompt is searched for by its text because another may come first, as PRESSANYKEY does
    // in the drive door case. Two more frames have to follow it.
    ASSERT_LT(at + 2, r.frames.size()) << p.name;
    EXPECT_TRUE(r.frames[at + 1].Contains("Please confirm that you wish to quit installing."))
        << p.name << "\n"
        << r.frames[at + 1].Text();
    EXPECT_TRUE(r.frames[at + 1].Contains("Press \"Y\" for Yes or \"N\" for No")) << p.name;
    // The whole screen is compared, so anything the confirmation left behind would be found.
    EXPECT_EQ(r.frames[at + 2].rows, r.frames[at].rows) << p.name << "\n"
                                                        << r.frames[at + 2].Text();
    EXPECT_EQ(r.Last().kind, "end") << p.name;
    EXPECT_EQ(r.status, 6) << p.name;
  }
}

TEST(QuitKeyScenario, YesEndsTheInstallationWithTheExitCode) {
  Sandbox scratch;
  for (const Prompt& p : Prompts(scratch)) {
    Sandbox box;
    std::vector<std::string> script = p.script;
    // Only the low byte reaches the host as the status: 262 - 256 = 6.
    script.insert(script.begin(), "[VANTIDOREXITCODE] := 262");
    // Never to be reached: status 9 would mean that the script went on after the "Y".
    script.push_back("[VANTIDOREXITCODE] := 9");
    const Result r = RunProduct(box, script, p.before + " Ctrl-X Y", p.args);
    EXPECT_EQ(r.status, 6) << p.name << "\n" << r.err;
    ASSERT_FALSE(r.frames.empty()) << p.name;
    EXPECT_EQ(r.Last().kind, "end") << p.name;
    EXPECT_TRUE(r.Last().Contains("Setting up for installation...one moment please."))
        << "the screen as DOS had it: " << p.name << "\n"
        << r.Last().Text();
  }
}

TEST(QuitKeyScenario, PressAnyKeyEndsOnTheQuitKeyWhenTheUserGoesOn) {
  Sandbox box;
  // One Enter is enough for two prompts: Ctrl-X followed by N counts as the key for the first, and
  // Enter answers the second.
  const Result r = RunProduct(box, {"PRESSANYKEY", ".LGoing on", "PRESSANYKEY"}, "Ctrl-X N Enter");
  // The first prompt, the confirmation, the second prompt and the end.
  ASSERT_EQ(r.frames.size(), 4u) << r.err;
  EXPECT_TRUE(r.frames[1].Contains("Please confirm that you wish to quit installing."));
  EXPECT_TRUE(r.frames[2].Contains("Going on")) << r.frames[2].Text();
  EXPECT_EQ(r.status, 0);
}

TEST(QuitKeyScenario, AtTheChoiceOfScripts) {
  Sandbox box;
  const fs::path product = box.Dir("product");
  box.Write("product/ONE.INF", DosText({"EndScript"}));
  box.Write("product/TWO.INF", DosText({"EndScript"}));
  // Run without RunProduct, which would add a SETUP.INF. Two scripts are there and none is named,
  // so the program asks for one.
  const Result r = RunVantidor(box, {"--keys-text", "Ctrl-X N Ctrl-X Y"}, product);
  // The choice, the confirmation, the choice again, the confirmation again, and the end.
  ASSERT_EQ(r.frames.size(), 5u) << r.err;
  EXPECT_TRUE(r.frames[0].Contains("Please choose an available script on the command line."));
  EXPECT_TRUE(r.frames[1].Contains("Please confirm that you wish to quit installing."));
  EXPECT_EQ(r.frames[2].rows, r.frames[0].rows);
  EXPECT_EQ(r.status, 0);
}

// ---- the quit sequence ---------------------------------------------------------

TEST(QuitSequenceScenario, UnfinishedInstallationSaysSoBeforeEnding) {
  struct Case {
    std::vector<std::string> script;
    std::string keys;
  };
  // Three ways to end: running off the last line, SOLONG, and the quit key. The first also shows
  // that the status word may be in lower case. Each needs an Enter for the message itself.
  const std::vector<Case> cases = {
      {{"SETCOMPLETIONSTATUSTO unfinished", "[VANTIDOREXITCODE] := 2"}, "Enter"},
      {{"SETCOMPLETIONSTATUSTO UNFINISHED", "[VANTIDOREXITCODE] := 2", "SOLONG"}, "Enter"},
      {{"SETCOMPLETIONSTATUSTO UNFINISHED", "[VANTIDOREXITCODE] := 2", "PRESSANYKEY"},
       "Ctrl-X Y Enter"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    const Result r = RunProduct(box, c.script, c.keys);
    ASSERT_GE(r.frames.size(), 2u) << c.script.back() << r.err;
    // The last frame is the end of the run, so the message is in the one before it.
    const Frame& told = r.frames[r.frames.size() - 2];
    EXPECT_TRUE(told.Contains("The installation process is not complete.")) << told.Text();
    EXPECT_TRUE(told.Contains("Press a key to continue.")) << told.Text();
    EXPECT_EQ(r.status, 2) << c.script.back();
  }
  Sandbox box;
  // A word that is not a known status is reported as an error rather than ignored.
  const Result r = RunProduct(box, {"SETCOMPLETIONSTATUSTO DONE"}, "Enter");
  EXPECT_TRUE(r.AnyFrameContains("   unknown completion status.")) << r.err;
}

TEST(QuitSequenceScenario, FilesLeftInTheQueueAreMentioned) {
  Sandbox box;
  box.Write("src/README.TXT", "Read me.\r\n");
  box.Write("left.man",
            "[product]\nname = Left\nversion = 1\nbase = LEFT\ndisk-id = no\n"
            "[medium]\nname = Disk 1\ncapacity = 360K\n[files]\nsrc/README.TXT\n");
  // Packs a real set with one file, so that QUEALLFILES has something to queue.
  ASSERT_EQ(RunBuilder({"pack", "left.man", "-o", "set"}, box.root()).status, 0);
  // Written after the packing, which makes the DISK1 directory. The script queues the file and
  // ends without installing it.
  box.Write("set/DISK1/SETUP.INF",
            DosText({"QUEALLFILES", "[VANTIDOREXITCODE] := 1", "ENDSCRIPT"}));
  const Result r = RunVantidor(box, {"--keys-text", "Enter"}, box.root() / "set" / "DISK1");
  ASSERT_GE(r.frames.size(), 2u) << r.err;
  EXPECT_TRUE(r.frames[0].Contains("Some files were selected but not installed."))
      << r.frames[0].Text();
  EXPECT_EQ(r.status, 1);
}

// ---- the machine as the probes see it -------------------------------------------

TEST(ProbeScenario, EachOfTheNineAdaptersIsSeenByItsCondition) {
  // The adapter's name as the video setting takes it, then the word for it in a script condition.
  const std::vector<std::pair<std::string, std::string>> adapters = {
      {"MDA", "MDA"},          {"HGC", "HGC"},
      {"HGC Plus", "HGCPLUS"}, {"Hercules InColor", "HERCULESINCOLOR"},
      {"CGA", "CGA"},          {"MCGA", "MCGA"},
      {"EGA", "EGA"},          {"VGA", "VGA"},
      {"PGC", "PGC"}};
  // One script asks for all nine adapters, so each run also shows that the other eight conditions
  // do not hold.
  std::vector<std::string> script;
  for (const auto& adapter : adapters) {
    script.push_back("IF " + adapter.second);
    script.push_back(".LThe display adapter is " + adapter.first);
    script.push_back("ENDIF");
  }
  script.push_back("PRESSANYKEY");
  for (const auto& adapter : adapters) {
    Sandbox box;
    const Result r = RunProduct(box, script, "Enter", {"--set", "video=" + adapter.first});
    ASSERT_FALSE(r.frames.empty()) << adapter.first << r.err;
    const Frame& f = r.frames[0];
    // "The display adapter is " has 23 characters, and blanks fill the row to 80: 49 of them after
    // "HGC Plus". Comparing the whole row keeps "HGC" from passing for "HGC Plus".
    EXPECT_EQ(f.rows[0], ("The display adapter is " + adapter.first) +
                             std::string(80 - 23 - adapter.first.size(), ' '))
        << f.Text();
    EXPECT_EQ(f.RowOf("The display adapter is"), 1) << "only one condition holds\n" << f.Text();
    // The prompt follows the last line written; a second condition that held would push it down to
    // row 3.
    EXPECT_EQ(f.RowOf("Press a key to continue"), 2) << f.Text();
  }
}

TEST(ProbeScenario, OneFloppyDriveMakesDriveBAbsentEvenWhenDosHasIt) {
  for (const int floppies : {1, 2}) {
    Sandbox box;
    // DOS is given drive B in both runs; only the number of floppy drives differs.
    const Result r = RunProduct(
        box,
        {"IF DRIVEISPRESENT B", ".LB is present", "ELSE", ".LB is absent", "ENDIF", "PRESSANYKEY"},
        "Enter",
        {"--drive", "B=" + box.Dir("b").string(), "--set", "floppies=" + std::to_string(floppies)});
    ASSERT_FALSE(r.frames.empty()) << r.err;
    EXPECT_TRUE(r.frames[0].Contains(floppies == 1 ? "B is absent" : "B is present"))
        << r.frames[0].Text();
  }
}

TEST(ProbeScenario, DriveOfUnknownKindIsAskedAboutOnce) {
  Sandbox box;
  // The keys hold a single Y for two conditions on the same drive; the Enter is for PRESSANYKEY.
  const Result r = RunProduct(
      box,
      {"IF DRIVEISREMOVEABLE D", ".LD is removable", "ENDIF", "IF DRIVEISREMOVEABLE D",
       ".LD is still removable", "ENDIF", "PRESSANYKEY"},
      "Y Enter", {"--drive", "D=" + box.Dir("d").string(), "--set", "ioctl.D=removable_fails"});
  // The question, the press-a-key prompt with both lines, and the end: a second question would add
  // a frame.
  ASSERT_EQ(r.frames.size(), 3u) << r.err;
  EXPECT_TRUE(r.frames[0].Contains("Is drive D a removeable media type with a door handle?"));
  EXPECT_TRUE(r.frames[1].Contains("D is removable"));
  EXPECT_TRUE(r.frames[1].Contains("D is still removable"));
  EXPECT_FALSE(r.frames[1].Contains("door handle")) << r.frames[1].Text();
}

TEST(ProbeScenario, ExtendedMemoryThroughTheOldProbeOnlyOnDos3And4) {
  // 3072 KB from 1 MB on, no RAM disk: all but the 24 bytes of the header
  // looked for are available.
  const std::vector<std::pair<std::string, std::string>> versions = {
      {"3.30", "Present 3,072, available 3,071"},
      {"4.01", "Present 3,072, available 3,071"},
      {"5.0", "Present 0, available 0"},
      {"6.22", "Present 0, available 0"}};
  // 3072 * 1024 - 24 = 3,145,704 bytes, which is 3,071 whole KB. From DOS 5.0 on both figures are
  // expected to be 0, though the machine is otherwise set up the same.
  for (const auto& [version, shown] : versions) {
    Sandbox box;
    const Result r =
        RunProduct(box,
                   {"[NUMBER1] := EXTENDEDMEMORYPRESENT", "[NUMBER2] := EXTENDEDMEMORYAVAILABLE",
                    ".LPresent [NUMBER1], available [NUMBER2]", "PRESSANYKEY"},
                   "Enter", {"--set", "dos_version=" + version});
    ASSERT_FALSE(r.frames.empty()) << version << r.err;
    EXPECT_TRUE(r.frames[0].Contains(shown)) << version << "\n" << r.frames[0].Text();
  }
}

}  // namespace
}  // namespace scenario
