// Scripts as a vendor writes them: procedures, conditions, jumps, variables
// and text output together, and the question about a line the installer does
// not know, for an external and for an attached script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"

namespace scenario {
namespace {

// A row of the double-framed main window: the frame around 78 columns.
std::string Inside(const std::string& text) {
  // The padding is counted in bytes, so the text has to be plain ASCII of at most 78 characters; a
  // longer one would wrap the unsigned subtraction. "   Step 1" has 9 characters and gets 69
  // blanks.
  return "║" + text + std::string(78 - text.size(), ' ') + "║";
}

// Runs the loop at [POINT1] three times: [NUMBER1] goes from 0 to 3, ShowStep prints a row on each
// pass, and the jump is left out once the number is no longer below 3.
TEST(EngineVendorScript, ProceduresConditionsJumpsAndVariablesBuildTheScreen) {
  // Keywords and names are matched in either case: "DO greeting" finds "PROCEDURE Greeting".
  // "C:\EXAMPLE" has 10 characters, and from the fourth to the end it reads "EXAMPLE"; both values
  // end up in the right-aligned row.
  const std::vector<std::string> script = {
      ";; EXAMPLE.INF - installs the Example Editor",
      "SETMAINBORDERTO DOUBLE",
      "SETTOPLINETO Example Editor 2.1 Setup",
      "SETBOTTOMLINETO Press Ctrl-X to leave",
      "PROCEDURE Greeting",  // reached by straight-line execution: skipped
      "  .C Welcome to [STRING1]",
      "  .T",
      "ENDPROCEDURE",
      "[STRING1] := Example   Editor",
      "[STRING2] := C:\\EXAMPLE",
      "[NUMBER1] := 0",
      "DO greeting",
      "[POINT1]",
      "INCREMENTNUMBER [NUMBER1]",
      "DO ShowStep",
      "IF [NUMBER1] < 3",
      "  GOTO [POINT1]",
      "ENDIF",
      "IF FREESPACEONDRIVE C > 1,000,000",
      "  .T Drive C has room for [STRING1].",
      "ELSE",
      "  .T Drive C is too small.",
      "ENDIF",
      "[NUMBER2] := LENGTHOF [STRING2]",
      "[STRING3] := SUBSTRINGOF [STRING2] FROM 4 TO END",
      ".R [STRING3] ([NUMBER2] characters)",
      "[VANTIDOREXITCODE] := [NUMBER1]",
      "PRESSANYKEY",
      "",
      "PROCEDURE ShowStep",  // called before the script reaches it
      "  IF [NUMBER1] = 2",
      "    .I Step [NUMBER1]: checking the target",
      "  ELSE",
      "    .I Step [NUMBER1]",
      "  ENDIF",
      "ENDPROCEDURE",
  };
  Sandbox box;
  // The 2,000,000 free bytes are more than the 1,000,000 the script asks for, which selects the
  // first branch of the IF. The single key answers PRESSANYKEY.
  const Result r = RunScript(box, script, "Enter",
                             {"--drive", "C=" + box.Dir("drive_c").string() + ",free=2000000"});
  ASSERT_GE(r.frames.size(), 2u) << r.err;

  // The three blanks within "Example   Editor" come out as one. Centred text of 25 characters
  // leaves 53 blanks, 26 of them on the left, and right-aligned text stops one blank short of the
  // frame.
  std::vector<std::string> expected = {
      "╔══════════════════════════Example Editor 2.1 Setup════════════════════════════╗",
      Inside("                          Welcome to Example Editor"),
      Inside(""),
      Inside("   Step 1"),
      Inside("   Step 2: checking the target"),
      Inside("   Step 3"),
      Inside(" Drive C has room for Example Editor."),
      Inside("                                                      EXAMPLE (10 characters) "),
      Inside(" Press a key to continue or <CtrlX> to quit."),
  };
  while (expected.size() < 24) expected.push_back(Inside(""));
  // Nine rows are listed and the loop adds 15 empty ones, so the bottom border is row 25. Whole
  // rows are compared, which also catches stray text in the empty ones.
  expected.push_back(
      "╚════════════════════════════Press Ctrl-X to leave═════════════════════════════╝");
  EXPECT_EQ(LastScreen(r).rows, expected) << LastScreen(r).Text();
  EXPECT_EQ(r.Last().kind, "end");
  // The script copied [NUMBER1] into its exit code after the loop, so the status repeats the
  // number of passes.
  EXPECT_EQ(r.status, 3);
}

TEST(EngineVendorScript, FiftyProceduresAndALowerCaseLabel) {
  // The first call is for the procedure defined last, and the jump spells its label in another
  // case than the label line. Nothing may be printed between the two calls and the label.
  std::vector<std::string> script = {"DO Part50",  "DO part1", "GOTO [POINT5]",
                                     ".T skipped", "[point5]", "PRESSANYKEY"};
  // The definitions come after PRESSANYKEY, so both DO lines have to find procedures that
  // execution has not yet passed.
  for (int n = 1; n <= 50; ++n) {
    script.push_back("PROCEDURE Part" + std::to_string(n));
    script.push_back(".T in part " + std::to_string(n));
    script.push_back("endprocedure");
  }
  Sandbox box;
  const Result r = RunScript(box, script, "Enter");
  ASSERT_GE(r.frames.size(), 2u) << r.err;
  const Frame& screen = LastScreen(r);
  // This script sets no main border, so the text starts in the very first row instead of inside a
  // frame.
  EXPECT_EQ(Trimmed(screen.rows[0]), " in part 50") << screen.Text();
  EXPECT_EQ(Trimmed(screen.rows[1]), " in part 1") << screen.Text();
  EXPECT_FALSE(screen.Contains("skipped"));
  EXPECT_EQ(r.status, 0);
}

// ---- a line the installer does not know ------------------------------------------

// The texts inside the box that holds the given text, without the frame.
std::vector<std::string> BoxLines(const Frame& frame, const std::string& first) {
  std::vector<std::string> lines;
  // RowOf counts rows from 1 and gives 0 for a text that is not there, hence the early return and
  // the step back by one for the index. The text must stand in the box's first row, since rows
  // above it are not collected.
  const int top = frame.RowOf(first);
  if (top == 0) return lines;
  for (size_t row = static_cast<size_t>(top) - 1; row < frame.rows.size(); ++row) {
    const std::string& text = frame.rows[row];
    const size_t left = text.find("│");
    const size_t right = text.rfind("│");
    // A row without two separate bars lies outside the box or is its bottom border, and ends the
    // list.
    if (left == std::string::npos || right == left) break;
    // The bar takes three bytes in UTF-8: the text starts 3 bytes after the left bar, and its
    // length leaves the same 3 bytes out.
    lines.push_back(Trimmed(text.substr(left + 3, right - left - 3)));
  }
  return lines;
}

const std::vector<std::string> kUnknownLineScript = {"[VANTIDOREXITCODE] := 6", "Go To [POINT1]",
                                                     ".T after the question", "PRESSANYKEY"};
const char* const kQuestion = " We've encountered an unrecognized installation instruction";

TEST(EngineUnknownInstruction, ExternalScriptShowsTheLine) {
  Sandbox box;
  // "Y" answers the question and "Enter" the PRESSANYKEY behind it. That makes at least three
  // frames: the question, the screen with the text, and the closing one.
  const Result r = RunScript(box, kUnknownLineScript, "Y Enter");
  ASSERT_GE(r.frames.size(), 3u) << r.err;
  const std::vector<std::string> expected = {
      kQuestion,
      " on script line    2.",
      "",
      "   Go To [POINT1]",
      "",
      " We strongly recommend that this situation be resolved",
      " before continuing.  Shall we continue?",
      "",
      "      Press \"Y\" for Yes, \"N\" for No or <CtrlX> to quit.",
  };
  EXPECT_EQ(BoxLines(r.frames[0], kQuestion), expected) << r.frames[0].Text();
  // "Y" goes on with the next line.
  EXPECT_TRUE(LastScreen(r).Contains(" after the question")) << LastScreen(r).Text();
  EXPECT_EQ(r.status, 6);
}

TEST(EngineUnknownInstruction, AttachedScriptHidesTheLine) {
  Sandbox box;
  // The script lies in build, not beside the installer, so the run in the product directory has no
  // external SETUP.INF to take and must use the bundled one.
  const fs::path script = box.Write("build/SETUP.INF", DosText(kUnknownLineScript));
  const fs::path installer = box.Dir("product") / "INSTALL.EXE";
  const Result built = RunBuilder({"bundle", "--installer", VantidorBinary(), "--script",
                                   script.string(), "-o", installer.string()},
                                  box.root());
  ASSERT_EQ(built.status, 0) << built.err;

  for (const std::string answer : {"Y", "N"}) {
    const Result r =
        RunVantidor(box, {"--installer", installer.string(), "--keys-text", answer + " Enter"},
                    installer.parent_path());
    // Two frames are the least for both answers: after "N" there is just the question and the
    // closing frame.
    ASSERT_GE(r.frames.size(), 2u) << r.err;
    const std::vector<std::string> expected = {
        kQuestion,
        " on script line    2.",
        "",
        " We strongly recommend that this situation be resolved",
        " before continuing.  Shall we continue?",
        "",
        "      Press \"Y\" for Yes, \"N\" for No or <CtrlX> to quit.",
    };
    // Compared with the box for an external script, the quoted line and one blank row are gone;
    // the line number is still given.
    EXPECT_EQ(BoxLines(r.frames[0], kQuestion), expected) << r.frames[0].Text();
    EXPECT_FALSE(r.AnyFrameContains("Go To")) << "the line of an attached script stays hidden";
    // Any answer but "Y" ends the installation there, without a confirmation.
    EXPECT_EQ(r.AnyFrameContains(" after the question"), answer == "Y") << answer;
    EXPECT_FALSE(r.AnyFrameContains("confirm")) << answer;
    EXPECT_EQ(r.status, 6) << answer;
  }
}

}  // namespace
}  // namespace scenario
