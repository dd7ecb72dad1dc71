// Real DOS programs (tests/programs, assembled with nasm, one compiled with
// bcc) run by RUN inside the virtual machine: their output in the window
// of the installer's screen, the key to return, the screen coming back, the
// exit code and start result the script reads, their keys from the key
// script, their files on drive C, a nested program, a window that scrolls,
// and the paths outside the drives that DOS refuses them.
#include <gtest/gtest.h>

#include "scenarios/program_scenario.h"

namespace scenario {
namespace {

// ---- the window ----

// The default window from (5,15) to (75,21) with the program in its top
// border, the program's line inside, the key to return below it; then the
// installer's screen as it was.
TEST(Programs, HelloInTheDefaultWindowThenTheScreenComesBack) {
  ProgramMachine m;
  const Result r =
      m.Run({".CBefore the program.", "PRESSANYKEY", "RUN C:\\PROGS\\HELLODOS.COM", "PRESSANYKEY"},
            "Enter Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& before = KeyFrame(r, 1);
  const Frame& shown = KeyFrame(r, 2);
  // The title is centred in the 69 columns of the top border.
  EXPECT_EQ(Columns(shown, 15, 5, 75), "┌" + Line(24) + "C:\\PROGS\\HELLODOS.COM" + Line(24) + "┐")
      << shown.Text();
  EXPECT_EQ(Columns(shown, 16, 5, 75), "│" + Padded("Hello, world!", 69) + "│");
  EXPECT_EQ(Columns(shown, 17, 6, 74), Padded("", 69));
  EXPECT_EQ(Columns(shown, 18, 6, 74), Padded(kReturn, 69));
  EXPECT_EQ(Columns(shown, 21, 5, 75), "└" + Line(69) + "┘");
  // The child writes in light grey on black.
  EXPECT_EQ(shown.attributes[15].substr(5 * 2, 2), "07");
  // The screen as it was, where the window stood.
  const Frame& after = KeyFrame(r, 3);
  for (size_t row = 13; row < 22; ++row) EXPECT_EQ(after.rows[row], before.rows[row]) << row + 1;
}

TEST(Programs, NopromptReturnsAsTheProgramEnds) {
  ProgramMachine m;
  const Result r = m.Run({"RUN C:\\PROGS\\HELLODOS.COM NOPROMPT", "PRESSANYKEY"}, "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_FALSE(r.frames[0].Contains("Hello, world!"));
  EXPECT_FALSE(r.frames[0].Contains(kReturn));
}

// Where the program writes for the corners RUN is given.
struct WindowCase {
  const char* what;
  std::string corners;
  int frame_top;  // 0: no frame anywhere
  int frame_left;
  int hello_row, hello_col;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.what;
}

class ProgramWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ProgramWindows, TheOutputGoesInside) {
  const WindowCase& c = GetParam();
  ProgramMachine m;
  const Result r = m.Run({"RUN C:\\PROGS\\HELLODOS.COM " + c.corners}, "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  EXPECT_EQ(shown.RowOf("Hello, world!"), c.hello_row) << shown.Text();
  EXPECT_EQ(Columns(shown, c.hello_row, c.hello_col, c.hello_col + 12), "Hello, world!");
  if (c.frame_top == 0) {
    EXPECT_FALSE(shown.Contains("┌")) << shown.Text();
  } else {
    EXPECT_EQ(Columns(shown, c.frame_top, c.frame_left, c.frame_left), "┌") << shown.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corners, ProgramWindows,
    ::testing::Values(WindowCase{"BothCorners", "@XY(10,5) @XY(70,12)", 5, 10, 6, 11},
                      // A centred first corner gives the default window, whatever follows.
                      WindowCase{"CentredFirstCorner", "@XY(CENTER,CENTER) @XY(70,12)", 15, 5, 16,
                                 6},
                      // The first corner alone: the current window, the whole screen on
                      // the main screen, unframed; the output starts one in from its corner.
                      WindowCase{"OnlyTheFirstCorner", "@XY(10,5)", 0, 0, 2, 2}),
    CaseWhat());

// QUIETLY: no frame, nothing cleared, and still nothing written outside
// the rectangle (6,16)-(74,20), though 200 lines scroll through it.
TEST(Programs, QuietlyKeepsTheScreenAndTheOutputInsideTheRectangle) {
  ProgramMachine m;
  std::vector<std::string> lines;
  for (int i = 0; i < 22; ++i) lines.push_back(".C" + std::string(70, static_cast<char>('a' + i)));
  lines.push_back("PRESSANYKEY");
  lines.push_back("RUN C:\\PROGS\\LINES.COM QUIETLY NOPROMPT");
  lines.push_back("PRESSANYKEY");
  const Result r = m.Run(lines, "Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& before = KeyFrame(r, 1);
  const Frame& after = KeyFrame(r, 2);
  for (int row = 1; row <= 25; ++row) {
    if (row >= 16 && row <= 20) {
      EXPECT_EQ(Columns(after, row, 1, 5), Columns(before, row, 1, 5)) << row;
      EXPECT_EQ(Columns(after, row, 75, 80), Columns(before, row, 75, 80)) << row;
    } else if (row <= 22) {  // below, PRESSANYKEY writes its line
      EXPECT_EQ(after.rows[static_cast<size_t>(row - 1)], before.rows[static_cast<size_t>(row - 1)])
          << row;
    }
  }
  EXPECT_EQ(Columns(after, 16, 6, 74), Padded("line 197", 69));
  EXPECT_EQ(Columns(after, 19, 6, 74), Padded("line 200", 69));
  EXPECT_EQ(Columns(after, 20, 6, 74), Padded("", 69));
}

// 200 lines scroll inside the frame, which stays.
TEST(Programs, TwoHundredLinesScrollInsideTheWindow) {
  ProgramMachine m;
  const Result r = m.Run({"RUN C:\\PROGS\\LINES.COM"}, "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  EXPECT_EQ(Columns(shown, 15, 5, 5), "┌") << shown.Text();
  EXPECT_EQ(Columns(shown, 16, 5, 75), "│" + Padded("line 199", 69) + "│");
  EXPECT_EQ(Columns(shown, 17, 5, 75), "│" + Padded("line 200", 69) + "│");
  EXPECT_EQ(Columns(shown, 18, 6, 74), Padded("", 69));
  EXPECT_EQ(Columns(shown, 19, 6, 74), Padded(kReturn, 69));
  EXPECT_EQ(Columns(shown, 20, 6, 74), Padded("", 69));
  EXPECT_EQ(Columns(shown, 21, 5, 5), "└");
  EXPECT_FALSE(shown.Contains("line 198"));
}

TEST(Programs, DirectVideoWritesShowWhereTheProgramPutsThem) {
  ProgramMachine m;
  const Result r = m.Run({"RUN C:\\PROGS\\VIDHELLO.COM"}, "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  EXPECT_EQ(Columns(shown, 16, 11, 33), "Hello from video memory") << shown.Text();
  EXPECT_EQ(shown.attributes[15].substr(10 * 2, 2), "1E");
}

// The command line is the program, a blank and the parameters, which begin
// with a blank of their own: the program's tail has two blanks before /Q.
TEST(Programs, TheCommandTailHasTheBlankOfTheCommandLineAndTheParameters) {
  ProgramMachine m;
  const Result d = m.Run({"RUN C:\\PROGS\\ARGS.COM /Q", "PRESSANYKEY"}, "Enter Enter");
  ASSERT_EQ(d.status, 0) << LastScreen(d).Text();
  EXPECT_EQ(Columns(KeyFrame(d, 1), 16, 6, 74), Padded("[  /Q]", 69)) << KeyFrame(d, 1).Text();
}

// ---- the results ----

struct ResultCase {
  const char* what;
  std::string run;
  int exit_code;
  int start_result;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
  *os << c.what;
}

class ProgramRunResults : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ProgramRunResults, ReadByTheConditions) {
  const ResultCase& c = GetParam();
  ProgramMachine m;
  // Bad programs of their own.
  m.File('C', "PROGS\\BAD.EXE", "MZ\x01");
  std::string big = ProgramMachine::Program("EXIT255.EXE");
  big[10] = '\x00';  // F000h paragraphs beyond its image: more than the machine has
  big[11] = '\xF0';
  m.File('C', "PROGS\\BIG.EXE", big);
  const Result r = m.Run(ThenResults({c.run + " NOPROMPT"}), "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains(Results(c.exit_code, c.start_result))) << LastScreen(r).Text();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramRunResults,
    ::testing::Values(ResultCase{"ExitCode0", "RUN C:\\PROGS\\HELLODOS.COM", 0, 0},
                      ResultCase{"ExitCode3", "RUN C:\\PROGS\\EXIT3.COM", 3, 0},
                      ResultCase{"ExitCode255OfAnExe", "RUN C:\\PROGS\\EXIT255.EXE", 255, 0},
                      ResultCase{"NotEnoughMemory", "RUN C:\\PROGS\\BIG.EXE", 0, 8},
                      ResultCase{"BadFormat", "RUN C:\\PROGS\\BAD.EXE", 0, 11}),
    CaseWhat());

TEST(Programs, ExitCodeTestedByIf) {
  ProgramMachine m;
  const Result r = m.Run(
      {"RUN C:\\PROGS\\EXIT3.COM NOPROMPT", "IF DOSEXITCODE <> 3", "  [VANTIDOREXITCODE] := 7",
       "  EXIT", "ENDIF", "IF DOSERRORCODE <> 0", "  [VANTIDOREXITCODE] := 8", "  EXIT", "ENDIF"},
      "");
  EXPECT_EQ(r.status, 0) << LastScreen(r).Text();
}

// ---- what programs do ----

// Keys of the key script reach the program by the BIOS and by DOS, with
// and without echo.
TEST(Programs, KeysFromTheKeyScript) {
  ProgramMachine m;
  const Result r =
      m.Run(ThenResults({"RUN C:\\PROGS\\KEYREAD.COM @XY(5,10) @XY(75,21)"}), "a b c Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, r.frames.size() - 2);
  EXPECT_EQ(Columns(shown, 11, 6, 17), "BIOS key: a ") << shown.Text();
  EXPECT_EQ(Columns(shown, 12, 6, 26), "DOS key with echo: b ");
  EXPECT_EQ(Columns(shown, 13, 6, 31), "DOS key without echo: <c> ");
  EXPECT_TRUE(r.AnyFrameContains(Results('c', 0)));
}

// A program that waits for a key when the key script has ended ends the
// run as the installer's own wait does.
TEST(Programs, AKeyAwaitedAfterTheKeyScriptEndsTheRun) {
  ProgramMachine m;
  const Result r = m.Run({"RUN C:\\PROGS\\KEYREAD.COM"}, "a");
  EXPECT_EQ(r.status, 124);
  EXPECT_NE(r.err.find("key script ended while waiting for a key"), std::string::npos) << r.err;
}

TEST(Programs, FilesMadeReadRenamedAndDeletedOnDriveC) {
  ProgramMachine m;
  const Result r = m.Run({"RUN C:\\PROGS\\FILES.COM"}, "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  EXPECT_EQ(Columns(shown, 16, 6, 31), "read: written by FILES.COM") << shown.Text();
  EXPECT_EQ(Columns(shown, 17, 6, 15), "files done");
  EXPECT_EQ(m.Bytes('C', "WORK\\B.TXT"), "written by FILES.COM\r\n");
  EXPECT_FALSE(m.Exists('C', "WORK\\A.TXT"));
  EXPECT_FALSE(m.Exists('C', "WORK\\C.TXT"));
}

TEST(Programs, ASecondProgramByExec) {
  ProgramMachine m;
  const Result r =
      m.Run(ThenResults({"RUN C:\\PROGS\\PARENT.COM C:\\PROGS\\EXIT3.COM"}), "Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  EXPECT_EQ(Columns(shown, 16, 6, 26), "parent runs the child") << shown.Text();
  EXPECT_EQ(Columns(shown, 17, 6, 31), "child ended: code 3, how 0");
  EXPECT_TRUE(r.AnyFrameContains(Results(0, 0)));
}

// Paths that would lead outside the drives find nothing there, as DOS
// answers a missing path; the devices open and harm nothing.
TEST(Programs, PathsOutsideTheDrivesAreRefused) {
  ProgramMachine m;
  m.box.Write("SECRET.TXT", "host file beside drive C\n");
  const Result r = m.Run({"RUN C:\\PROGS\\ESCAPE.COM @XY(2,3) @XY(79,20)"}, "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  const std::vector<std::string> expected = {
      "..\\..\\..\\etc\\passwd -> error 3",
      "C:\\..\\..\\SECRET.TXT -> error 2",
      "/etc/passwd -> error 3",
      "C:\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd -> error 3",
      "NUL -> opened",
      "NUL.TXT -> opened",
      "written through CON",
      "NUL took 5"};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Columns(shown, 4 + static_cast<int>(i), 3, 78), Padded(expected[i], 76))
        << shown.Text();
  EXPECT_EQ(m.box.Read("SECRET.TXT"), "host file beside drive C\n");
  EXPECT_EQ(m.FilesOnC().count("NUL"), 0u);
}

// The program's drive not ready: the door message, and the program runs
// again once the door is closed.
TEST(Programs, DriveNotReadyRunsTheProgramAgain) {
  ProgramMachine m;
  const Result r = m.Run(ThenResults({"PRESSANYKEY", "RUN C:\\PROGS\\EXIT3.COM"}),
                         "{fault C notready} Enter {fault C none} Enter Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains("Please close drive C's door or check the media."))
      << KeyFrame(r, 2).Text();
  EXPECT_TRUE(KeyFrame(r, 3).Contains(kReturn)) << KeyFrame(r, 3).Text();
  EXPECT_TRUE(r.AnyFrameContains(Results(3, 0)));
}

// A C program compiled for DOS with bcc.
TEST(Programs, ACProgramCompiledForDos) {
#ifndef VANTIDOR_TEST_C_PROGRAMS
  GTEST_SKIP() << "bcc is not installed: scripts/setup.sh installs it";
#else
  ProgramMachine m;
  const Result r =
      m.Run(ThenResults({"RUN C:\\PROGS\\CHELLO.COM one two @XY(5,10) @XY(75,21)"}), "Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  EXPECT_EQ(Columns(shown, 11, 6, 36), "Hello from C with 2 argument(s)") << shown.Text();
  EXPECT_EQ(Columns(shown, 12, 6, 20), "argument 1: one");
  EXPECT_EQ(Columns(shown, 13, 6, 20), "argument 2: two");
  EXPECT_TRUE(r.AnyFrameContains(Results(42, 0)));
#endif
}

}  // namespace
}  // namespace scenario
