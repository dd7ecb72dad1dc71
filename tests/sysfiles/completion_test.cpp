// The end of an installation: the completion status, the support lines, and
// SOLONG with the important notice and its restart dialogue.
#include "sysfiles/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysfiles/quit.h"
#include "ui/ui_fixture.h"

namespace sysfiles {
namespace {

using ui::testing::Frame;
using ui::testing::Outcome;
using ui::testing::Row;
using ui::testing::RowWith;

// Repeats a whole string rather than one character, because the box-drawing characters take
// several bytes in UTF-8 and std::string(n, c) could not hold them. A count of zero or less gives
// an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

/// A row of a box whose frame is at column x and x + inner + 1.
std::string BoxRow(int x, int inner, const std::string& content) {
  // The padding is counted in bytes, so content has to be plain ASCII and no longer than inner: a
  // longer one would make the unsigned subtraction wrap. With inner 64, the 18 characters of "
  // IMPORTANT NOTICE " after 22 blanks leave 24 blanks to fill.
  return RowWith(
      x, "│" + content + std::string(static_cast<size_t>(inner) - content.size(), ' ') + "│");
}

/// The message of a centred prompt: row 12 inside its frame.
std::string MessageOf(const Frame& frame) {
  const std::string& row = frame.rows[11];
  const size_t first = row.find("│");
  const size_t last = row.rfind("│");
  if (first == std::string::npos || first == last) return {};
  // The frame character takes three bytes in UTF-8. With borders starting at bytes 10 and 60, the
  // text starts at byte 13 and is 60 - 10 - 3 = 47 bytes long before trimming.
  return common::TrimBlanks(row.substr(first + 3, last - first - 3));
}

// The title sits on row 4 of the screen, the second row of the notice's box. Moving the box breaks
// this check and the row loop in NoticeListsTheChangedFilesAndBackups together.
bool IsNotice(const Frame& frame) {
  return frame.rows[3].find(" IMPORTANT NOTICE ") != std::string::npos;
}

/// One entry per frame: "NOTICE" for the important notice, else the prompt's
/// message.
std::vector<std::string> Screens(const std::vector<Frame>& frames) {
  std::vector<std::string> screens;
  for (const Frame& frame : frames)
    screens.push_back(IsNotice(frame) ? "NOTICE" : MessageOf(frame));
  return screens;
}

const char* const kRebootQuestion =
    "Press \"R\" to reboot, \"N\" if you don't want to, \"C\" to read again.";

class CompletionTest : public ui::testing::UiTest {
 protected:
  // The base fixture is set up first, then the main screen. Neither leaves a recorded frame
  // behind: NoNoticeWhenNothingWasChanged relies on an empty list right after this.
  void SetUp() override {
    UiTest::SetUp();
    MainScreen();
  }

  // Loads the lines as a script counted from 1. Lines[0] is an empty filler, so Lines holds one
  // entry more than LineCount: five script lines give six entries and a count of 5, with
  // CurrentLine on the first.
  void SetScript(const std::vector<std::string>& lines) {
    engine::Script.Lines.assign(1, std::string());
    engine::Script.Lines.insert(engine::Script.Lines.end(), lines.begin(), lines.end());
    engine::Script.LineCount = static_cast<int16_t>(lines.size());
    engine::Script.CurrentLine = 1;
  }

  SystemFileFacts& Facts() { return engine::SystemFiles; }
};

// The word is matched without regard to case; an unknown word and a missing one are both fatal.
TEST_F(CompletionTest, CompletionStatusWords) {
  struct Case {
    std::string line;
    Completion status;
    std::string fatal;
  };
  const std::vector<Case> cases = {
      {"SETCOMPLETIONSTATUSTO unfinished", Completion::kUnfinished, ""},
      {"SETCOMPLETIONSTATUSTO FINISHED", Completion::kFinished, ""},
      {"SETCOMPLETIONSTATUSTO DontCare", Completion::kDontCare, ""},
      {"SETCOMPLETIONSTATUSTO DONE", Completion::kDontCare, "unknown completion status"},
      {"SETCOMPLETIONSTATUSTO", Completion::kDontCare, "unknown completion status"},
  };
  for (const Case& c : cases) {
    ResetCompletion();
    ResetQuit();
    Keys("Enter");
    const Outcome outcome = Run([&] { Exec(c.line); });
    EXPECT_EQ(outcome.fatal, c.fatal) << c.line;
    // For the fatal cases the status in the table is a filler and is not compared.
    if (c.fatal.empty()) {
      EXPECT_EQ(Completed.CompletionStatus, c.status) << c.line;
    }
  }
}

TEST_F(CompletionTest, SupportLinesAreTheSubstitutedLinesUpToTheEnd) {
  engine::Variables.Strings[1] = "Bob";
  // A line from an earlier instruction has to disappear: the block replaces the list instead of
  // adding to it.
  Completed.SupportLines = {"old line"};
  SetScript({"SETSUPPORTINFORMATION", "Call 555-1234", "Ask for [STRING1]",
             "EndSetSupportInformation", ".Tafter"});
  engine::ExecuteLine();
  EXPECT_EQ(Completed.SupportLines, (std::vector<std::string>{"Call 555-1234", "Ask for Bob"}));
  EXPECT_EQ(engine::Script.CurrentLine, 4);
}

TEST_F(CompletionTest, SupportLineLimits) {
  struct Case {
    int lines;
    bool end_line;
    std::string fatal;
  };
  // Ten lines are accepted and the eleventh is fatal. In the last case the block runs on over
  // .Tafter to the end of the script and is reported as unclosed.
  const std::vector<Case> cases = {
      {10, true, ""},
      {11, true, "too many support info lines"},
      {2, false, "missing EndSupportInformation line"},
  };
  for (const Case& c : cases) {
    ResetCompletion();
    ResetQuit();
    std::vector<std::string> script = {"SETSUPPORTINFORMATION"};
    for (int i = 1; i <= c.lines; ++i) script.push_back("line " + std::to_string(i));
    if (c.end_line) script.push_back("ENDSETSUPPORTINFORMATION");
    script.push_back(".Tafter");
    SetScript(script);
    Keys("Enter");
    const Outcome outcome = Run([] { engine::ExecuteLine(); });
    EXPECT_EQ(outcome.fatal, c.fatal) << c.lines;
    if (c.fatal.empty()) {
      EXPECT_EQ(Completed.SupportLines.size(), static_cast<size_t>(c.lines));
    }
  }
}

// The changed files are named with CONFIG.SYS first, while the backup lines come in the other
// order, AUTOEXEC.BAT first. The test sets just the flags and the backup names; the file names are
// those left by the set-up.
TEST_F(CompletionTest, NoticeListsTheChangedFilesAndBackups) {
  Facts().ConfigSysModified = true;
  Facts().AutoexecBatModified = true;
  Facts().AutoexecBatBackupMade = true;
  Facts().AutoexecBatBackupName = "C:\\AUTOEXEC.01";
  Facts().ConfigSysBackupMade = true;
  Facts().ConfigSysBackupName = "C:\\CONFIG.01";
  // Enter leaves the notice and N declines the reboot, so the question is the last screen.
  Keys("Enter N");
  ShowImportantNotice();
  const Frame frame = FrameAt(1);
  const std::vector<std::string> expected = {
      RowWith(8, "┌" + Repeat("─", 64) + "┐"),
      BoxRow(8, 64, std::string(22, ' ') + " IMPORTANT NOTICE "),
      BoxRow(8, 64, ""),
      BoxRow(8, 64, " We modified the following file(s): "),
      BoxRow(8, 64, ""),
      BoxRow(8, 64, "   C:\\CONFIG.SYS   C:\\AUTOEXEC.BAT"),
      BoxRow(8, 64, ""),
      BoxRow(8, 64, " Therefore, we need to restart your computer in "),
      BoxRow(8, 64, " order for the changes to take effect. "),
      BoxRow(8, 64, ""),
      BoxRow(8, 64, " We saved a backup copy of C:\\AUTOEXEC.BAT as C:\\AUTOEXEC.01."),
      BoxRow(8, 64, " We saved a backup copy of C:\\CONFIG.SYS as C:\\CONFIG.01."),
      BoxRow(8, 64, ""),
      BoxRow(8, 64, std::string(17, ' ') + " Press a key to continue..."),
      RowWith(8, "└" + Repeat("─", 64) + "┘"),
  };
  // The first expected row is the top border on screen row 3, which is index 2 of the frame; the
  // 15 rows end at row 17.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frame.rows[i + 2], expected[i]) << "row " << i + 3;
  }
  EXPECT_EQ(frame.Attr(4, 8), 0x3F);
  EXPECT_EQ(Screens(Frames()), (std::vector<std::string>{"NOTICE", kRebootQuestion}));
}

// With both names ending in .EXM the actual files are untouched, so a restart would change
// nothing. One key is enough because the notice is the only screen.
TEST_F(CompletionTest, NoticeOfExampleFilesOffersNoRestart) {
  Facts().ConfigSysModified = true;
  Facts().AutoexecBatModified = true;
  Facts().ConfigSysName = "C:\\CONFIG.EXM";
  Facts().AutoexecBatName = "C:\\AUTOEXEC.EXM";
  Keys("Enter");
  ShowImportantNotice();
  const Frame frame = FrameAt(1);
  EXPECT_NE(frame.rows[9].find("│ Please make the .EXM file updates in your actual files."),
            std::string::npos);
  EXPECT_EQ(Frames().size(), 1u);
}

TEST_F(CompletionTest, NoNoticeWhenNothingWasChanged) {
  ShowImportantNotice();
  EXPECT_TRUE(Frames().empty());
}

// One ending of SOLONG: config and win_ini are the modified flags, config_name also decides the
// AUTOEXEC name, keys are the answers, and screens are the prompts in the order they appear.
struct SoLongCase {
  const char* name;
  Completion status;
  bool config, win_ini;
  std::string config_name;
  std::string keys;
  std::vector<std::string> screens;
};

class SoLongTest : public CompletionTest, public ::testing::WithParamInterface<SoLongCase> {};

TEST_P(SoLongTest, EndsWithTheNoticeAndTheExitCode) {
  const SoLongCase& c = GetParam();
  engine::Variables.Numbers[engine::kExitCodeSlot] = "8";
  Completed.CompletionStatus = c.status;
  Facts().ConfigSysModified = c.config;
  Facts().WinIniModified = c.win_ini;
  Facts().ConfigSysName = c.config_name;
  Facts().AutoexecBatName =
      c.config_name == "C:\\CONFIG.EXM" ? "C:\\AUTOEXEC.EXM" : "C:\\AUTOEXEC.BAT";
  Keys(c.keys);
  const Outcome outcome = Run([this] { Exec("SOLONG"); });
  EXPECT_TRUE(outcome.ended) << c.name;
  EXPECT_EQ(outcome.status, 8) << c.name;
  EXPECT_EQ(Screens(Frames()), c.screens) << c.name;
}

// A frame is recorded for each key, so a case has as many keys as screens. Enter x Esc c Enter N
// Enter, for instance, is seven keys: the notice, the question three times, the notice again, the
// question and the reminder.
INSTANTIATE_TEST_SUITE_P(
    Endings, SoLongTest,
    ::testing::Values(
        SoLongCase{
            "nothing changed", Completion::kFinished, false, false, "C:\\CONFIG.SYS", "", {}},
        // The status is DONTCARE once the notice is shown: the quit sequence
        // does not say it again.
        SoLongCase{"unfinished",
                   Completion::kUnfinished,
                   false,
                   false,
                   "C:\\CONFIG.SYS",
                   "Enter",
                   {"The installation process is not complete."}},
        // The notice's own reminder, then the quit sequence's.
        SoLongCase{"only WIN.INI",
                   Completion::kDontCare,
                   false,
                   true,
                   "C:\\CONFIG.SYS",
                   "Enter Enter Enter",
                   {"NOTICE", "Please remember to restart Windows.",
                    "Please remember to restart Windows."}},
        SoLongCase{"example files",
                   Completion::kDontCare,
                   true,
                   false,
                   "C:\\CONFIG.EXM",
                   "Enter Enter",
                   {"NOTICE", "Please remember to make the requested system file changes."}},
        SoLongCase{"no restart wanted",
                   Completion::kDontCare,
                   true,
                   false,
                   "C:\\CONFIG.SYS",
                   "Enter n Enter",
                   {"NOTICE", kRebootQuestion, "Please remember to reboot your computer."}},
        SoLongCase{"another key asks again, C reads again",
                   Completion::kDontCare,
                   true,
                   false,
                   "C:\\CONFIG.SYS",
                   "Enter x Esc c Enter N Enter",
                   {"NOTICE", kRebootQuestion, kRebootQuestion, kRebootQuestion, "NOTICE",
                    kRebootQuestion, "Please remember to reboot your computer."}},
        SoLongCase{"restart declined with a key",
                   Completion::kDontCare,
                   true,
                   false,
                   "C:\\CONFIG.SYS",
                   "Enter R Enter Enter Enter Enter",
                   {"NOTICE", kRebootQuestion, "Please be sure your drive A door is open now.",
                    "Press the <Ctrl>, <Alt> and <Del> keys simultaneously to reboot now.",
                    "No restart done.", "Please remember to reboot your computer."}}),
    [](const ::testing::TestParamInfo<SoLongCase>& param_info) {
      // Googletest names may not contain blanks or dots, so only letters and digits are kept:
      // "only WIN.INI" becomes onlyWININI. The names still have to differ once stripped.
      std::string name;
      for (const char* p = param_info.param.name; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// A boot diskette: the user is told to put it in, then restarts with
// Ctrl-Alt-Del, which ends the run as a restart does.
TEST_F(CompletionTest, RestartFromABootDiskette) {
  engine::Variables.Numbers[engine::kExitCodeSlot] = "4";
  // Drive A becomes the boot drive, and index 0 of the probe results is that same drive. It is
  // marked removable so that the dialogue asks for a diskette instead of an open drive door.
  engine::Variables.BootDriveOverride = 'A';
  engine::ProbeResults.Drives[0].type = engine::kDriveRemovable;
  Facts().AutoexecBatModified = true;
  Keys("Enter R Enter {reboot}");
  const Outcome outcome = Run([this] { Exec("SOLONG"); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.status, 4);
  const std::vector<Frame> frames = Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[2].rows[6], RowWith(1, " Please place your boot diskette into drive A now"));
  EXPECT_EQ(frames[2].rows[7], RowWith(1, " and close that drive door."));
  EXPECT_EQ(frames[2].rows[8], RowWith(1, ""));
  EXPECT_EQ(frames[2].rows[9], RowWith(1, " Press a key to continue or <CtrlX> to quit."));
  EXPECT_EQ(MessageOf(frames[3]),
            "Press the <Ctrl>, <Alt> and <Del> keys simultaneously to reboot now.");
  // The last check reads the screen as the run left it, not a recorded frame: its 25 rows are
  // blank.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), RowWith(1, "")) << r;
}

}  // namespace
}  // namespace sysfiles
