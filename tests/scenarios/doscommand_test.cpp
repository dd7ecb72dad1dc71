// DOSCOMMAND: a command line run by the machine's command processor in the
// output window of RUN: an internal command, a program found through PATH
// with its exit code, a batch file, an unknown command, QUIETLY.
#include <gtest/gtest.h>

#include "scenarios/program_scenario.h"

namespace scenario {
namespace {

// The two Enters answer two waits in turn: the command window's own prompt, then PRESSANYKEY.
TEST(DosCommand, CopyFromTheDisketteInTheDefaultWindow) {
  ProgramMachine m;
  m.File('A', "X.TXT", "from the diskette\r\n");
  const Result r = m.Run({"DOSCOMMAND COPY A:\\X.TXT C:\\", "PRESSANYKEY"}, "Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "X.TXT"), "from the diskette\r\n");
  // Columns takes a row and its first and last column, both included. Columns 5 to 75 make 71
  // cells: two corners and 69 of line.
  const Frame& shown = KeyFrame(r, 1);
  // A frame without a title, the command's message inside it.
  EXPECT_EQ(Columns(shown, 15, 5, 75), "┌" + Line(69) + "┐") << shown.Text();
  // Columns 6 to 74 are the 69 cells between the borders, so the whole width is compared and stray
  // text beside the message would fail too.
  EXPECT_EQ(Columns(shown, 16, 6, 74), Padded("        1 file(s) copied", 69)) << shown.Text();
  EXPECT_EQ(Columns(shown, 18, 6, 74), Padded(kReturn, 69)) << shown.Text();
  EXPECT_EQ(Columns(shown, 21, 5, 75), "└" + Line(69) + "┘");
}

TEST(DosCommand, AProgramThroughPathGivesItsExitCode) {
  ProgramMachine m;
  // The command names no directory, and C:\PROGS comes second in PATH, so the search has to go
  // past C:\DOS. NOPROMPT removes the window's wait, which is why one Enter is enough here.
  const Result r = m.Run(ThenResults({"DOSCOMMAND EXIT3 NOPROMPT"}), "Enter",
                         {"--set", "env.PATH=C:\\DOS;C:\\PROGS"});
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains(Results(3, 0))) << LastScreen(r).Text();
}

TEST(DosCommand, ABatchFileRunsItsProgramsAndTheLastErrorLevelStays) {
  ProgramMachine m;
  // IF ERRORLEVEL 3 holds for 3 and above, so "level 3" proves that the batch file itself sees the
  // code EXIT3 left.
  m.File('C', "GO.BAT",
         "@ECHO OFF\r\nC:\\PROGS\\HELLO\r\nC:\\PROGS\\EXIT3\r\nIF ERRORLEVEL 3 ECHO level 3\r\n");
  const Result r =
      m.Run(ThenResults({"DOSCOMMAND C:\\GO.BAT @XY(5,10) @XY(75,21)"}), "Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  // The frame takes row 10 and column 5 of the rectangle, so text starts at row 11, column 6. The
  // next output follows directly on row 12: ECHO OFF keeps the command lines themselves off the
  // screen.
  EXPECT_EQ(Columns(shown, 11, 6, 17), "Hello, world") << shown.Text();
  EXPECT_EQ(Columns(shown, 12, 6, 12), "level 3") << shown.Text();
  // The ECHO that runs after EXIT3 must not reset the code, so the script still gets 3.
  EXPECT_TRUE(r.AnyFrameContains(Results(3, 0))) << LastScreen(r).Text();
}

TEST(DosCommand, AnUnknownCommandSaysSoAndStartsNothing) {
  ProgramMachine m;
  const Result r = m.Run(ThenResults({"DOSCOMMAND FROBNICATE"}), "Enter Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  // Row 16 is the first row inside the default window, whose top border is on row 15.
  EXPECT_EQ(Columns(KeyFrame(r, 1), 16, 6, 29), "Bad command or file name");
  EXPECT_TRUE(r.AnyFrameContains(Results(0, 0))) << LastScreen(r).Text();
}

TEST(DosCommand, QuietlyWritesInTheRectangleWithoutAFrame) {
  ProgramMachine m;
  const Result r =
      m.Run({".CBefore.", "DOSCOMMAND ECHO quiet words QUIETLY NOPROMPT", "PRESSANYKEY"}, "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& shown = KeyFrame(r, 1);
  // The text starts at the same cell as in the framed window, row 16 and column 6, although no
  // border is drawn.
  EXPECT_EQ(Columns(shown, 16, 6, 16), "quiet words") << shown.Text();
  EXPECT_FALSE(shown.Contains("┌"));
}

}  // namespace
}  // namespace scenario
