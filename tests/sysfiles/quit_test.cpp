// The quit sequence: the confirmation, the last reminders, the screen put
// back as DOS had it, and the exit status from [VANTIDOREXITCODE]; and the
// fatal report that ends through it.
#include "sysfiles/quit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/textfile_query.h"
#include "install/catalogue.h"
#include "install/queue.h"
#include "platform/run_end.h"
#include "sysfiles/completion.h"
#include "ui/ui_fixture.h"

namespace sysfiles {
namespace {

using ui::testing::Frame;
using ui::testing::Outcome;
using ui::testing::Row;
using ui::testing::RowWith;

/// The message of a centred prompt: row 12 inside its frame.
std::string MessageOf(const Frame& frame) {
  // Frame rows count from 0, so index 11 is screen row 12.
  const std::string& row = frame.rows[11];
  const size_t first = row.find("│");
  const size_t last = row.rfind("│");
  // A row without a bar gives npos and a row with a single bar gives first equal to last; both
  // count as no message and yield an empty string.
  if (first == std::string::npos || first == last) return {};
  // The bar takes three bytes in UTF-8. With bars at bytes 10 and 20, the text starts at byte 13
  // and is 20 - 10 - 3 = 7 bytes long.
  return common::TrimBlanks(row.substr(first + 3, last - first - 3));
}

// Gives one entry per frame, in order, and an empty string for a frame without a box. Comparing
// the whole list therefore checks the number of frames as well as their texts.
std::vector<std::string> Messages(const std::vector<Frame>& frames) {
  std::vector<std::string> messages;
  for (const Frame& frame : frames) messages.push_back(MessageOf(frame));
  return messages;
}

class QuitTest : public ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MainScreen();
  }
  void SetExitCode(const std::string& value) {
    // The code is stored as text, so the tests can also give the quit sequence values that are not
    // numbers.
    engine::Variables.Numbers[engine::kExitCodeSlot] = value;
  }
  /// A library of one file that a queue instruction selected and no fetch
  /// installed yet.
  static void QueueOneFile() {
    format::LibraryFile file;
    format::SetRecordFileName(file.Record, "README.TXT");
    file.Record.DefaultHandlingCode = 0x02;
    file.Number = 1;
    install::Library.Present = true;
    install::Library.Files.push_back(file);
    // push_back copied the record, so the queue gets the library's own entry and not the local
    // one, which ends with this function.
    install::QueueFile(install::Library.Files.back(), 0);
  }
};

TEST_F(QuitTest, ExitStatusIsTheExitCodeModulo256) {
  struct Case {
    std::string value;
    int status;
  };
  // 260 wraps to 260 - 256 = 4 and -1 wraps to 255. Text that is not wholly a number counts as 0,
  // so "3x" gives 0 and not 3.
  const std::vector<Case> cases = {
      {"", 0}, {"7", 7}, {"abc", 0}, {"260", 4}, {"-1", 255}, {"255", 255}, {"3x", 0},
  };
  for (const Case& c : cases) {
    // Every pass ends a run within the same test, so the quit state is reset before the next one.
    ResetQuit();
    SetExitCode(c.value);
    const Outcome outcome = Run([] { ui::QuitInstallation(false); });
    EXPECT_TRUE(outcome.ended) << c.value;
    EXPECT_EQ(outcome.status, c.status) << '"' << c.value << '"';
  }
}

TEST_F(QuitTest, NoToTheConfirmationContinuesTheInstallation) {
  // The keys are laid down before the run: x is read at the first wait and N at the second, which
  // is why two frames with the same message are expected.
  Keys("x N");
  const Outcome outcome = Run([] { ui::QuitInstallation(true); });
  EXPECT_FALSE(outcome.ended);
  // x is no answer to a yes/no question: the box waits on.
  const std::string confirmation = "Please confirm that you wish to quit installing.";
  EXPECT_EQ(Messages(Frames()), (std::vector<std::string>{confirmation, confirmation}));
  // The confirmation went away again.
  EXPECT_EQ(Row(12), RowWith(1, ""));
  // No reset is needed here, as the refused quit did not end the run. The same call answered with
  // Y now ends it with the exit code.
  Keys("Y");
  SetExitCode("2");
  EXPECT_EQ(Run([] { ui::QuitInstallation(true); }).status, 2);
}

// One row of the table below: the state at the time of quitting, and the exact messages expected
// in their order. An empty list means that no box may appear.
struct ReminderCase {
  const char* name;
  Completion status;
  bool config, autoexec, win_ini;
  std::string autoexec_name;
  bool queued;
  std::vector<std::string> messages;
};

class ReminderTest : public QuitTest, public ::testing::WithParamInterface<ReminderCase> {};

TEST_P(ReminderTest, ShowsTheRemindersBeforeEnding) {
  const ReminderCase& c = GetParam();
  Completed.CompletionStatus = c.status;
  SystemFileFacts& facts = engine::SystemFiles;
  facts.ConfigSysModified = c.config;
  facts.AutoexecBatModified = c.autoexec;
  facts.WinIniModified = c.win_ini;
  facts.AutoexecBatName = c.autoexec_name;
  if (c.queued) QueueOneFile();
  // No case expects more than two boxes, so there is a key to spare. An unexpected third box would
  // be dismissed and then show up as a difference in the message list.
  Keys("Enter Enter Enter");
  const Outcome outcome = Run([] { ui::QuitInstallation(false); });
  EXPECT_TRUE(outcome.ended) << c.name;
  EXPECT_EQ(Messages(Frames()), c.messages) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ReminderTest,
    ::testing::Values(ReminderCase{"nothing to remind",
                                   Completion::kDontCare,
                                   false,
                                   false,
                                   false,
                                   "C:\\AUTOEXEC.BAT",
                                   false,
                                   {}},
                      ReminderCase{"unfinished says only that",
                                   Completion::kUnfinished,
                                   true,
                                   false,
                                   false,
                                   "C:\\AUTOEXEC.BAT",
                                   true,
                                   {"The installation process is not complete."}},
                      ReminderCase{"boot files changed",
                                   Completion::kFinished,
                                   true,
                                   false,
                                   true,
                                   "C:\\AUTOEXEC.BAT",
                                   false,
                                   {"Please remember to reboot your computer."}},
                      ReminderCase{"only WIN.INI changed",
                                   Completion::kDontCare,
                                   false,
                                   false,
                                   true,
                                   "C:\\AUTOEXEC.BAT",
                                   false,
                                   {"Please remember to restart Windows."}},
                      ReminderCase{"example files made",
                                   Completion::kDontCare,
                                   false,
                                   true,
                                   false,
                                   "c:\\autoexec.exm",
                                   false,
                                   {"Please remember to make the requested system file changes."}},
                      ReminderCase{"files left in the queue",
                                   Completion::kDontCare,
                                   false,
                                   false,
                                   false,
                                   "C:\\AUTOEXEC.BAT",
                                   true,
                                   {"Some files were selected but not installed."}},
                      ReminderCase{"changed files and files left",
                                   Completion::kDontCare,
                                   false,
                                   true,
                                   false,
                                   "C:\\AUTOEXEC.BAT",
                                   true,
                                   {"Please remember to reboot your computer.",
                                    "Some files were selected but not installed."}}),
    [](const ::testing::TestParamInfo<ReminderCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.name; *p != 0; ++p) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "only WIN.INI
        // changed" becomes onlyWININIchanged. The cast keeps a negative char away from isalnum,
        // where it would be undefined.
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// Everything the installer drew goes away: the screen shows what DOS showed
// before the main screen, in the video mode, cursor and colours of the start.
TEST_F(QuitTest, RestoresTheScreenAsDosHadIt) {
  // Mode 7 differs from the mode 3 forced below, so that pass fails if the start mode is not put
  // back.
  for (const uint8_t start_mode : {uint8_t{3}, uint8_t{7}}) {
    ui::testing::ResetEverything();
    platform::Screen.video_mode = start_mode;
    platform::ConsoleWriteLine("C:\\>INSTALL");
    platform::ConsoleWriteLine("Setting up for installation...one moment please.");
    engine::Process.InitialVideoMode = start_mode;
    engine::Process.InitialCursorRow = 2;
    engine::Process.InitialCursorColumn = 1;
    // The high byte is the cursor's start line and the low byte its end line, checked below as
    // 0x0B and 0x0C.
    engine::Process.InitialCursorShape = 0x0B0C;
    // Taken before the main screen is drawn over these rows.
    const std::string row1 = Row(1), row2 = Row(2);
    platform::Screen.video_mode = 3;  // the installer forced mode 3
    ui::SetupMainScreen();
    Exec("SETBOTTOMLINETO Bottom line");
    ui::ShowPrompt("Working", ui::kPromptNotice);  // a box left open
    // Border and cursor are disturbed on purpose; otherwise the checks on them could pass without
    // any restoring.
    platform::SetBorderColour(4);
    platform::SetCursorHidden(true);

    const Outcome outcome = Run([] { ui::QuitInstallation(false); });
    // If the run did not end, the screen checks mean nothing, so the test stops here.
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(platform::Screen.video_mode, start_mode);
    EXPECT_EQ(Row(1), row1) << int{start_mode};
    EXPECT_EQ(Row(2), row2) << int{start_mode};
    EXPECT_EQ(Row(12), RowWith(1, ""));
    EXPECT_EQ(Row(25), RowWith(1, ""));
    EXPECT_EQ(ui::testing::AttrAt(12, 40), 0x07);
    EXPECT_TRUE(platform::Windows.stack.empty());
    EXPECT_EQ(platform::Screen.border_colour, 0);
    EXPECT_FALSE(platform::Screen.bright_background);
    EXPECT_EQ(platform::TextAttr(), 0x07);
    EXPECT_EQ(platform::GetTextWindow(), platform::TextWindow{});
    const platform::CursorState cursor = platform::GetCursor();
    EXPECT_EQ(cursor.row, 2);
    EXPECT_EQ(cursor.col, 1);
    EXPECT_EQ(cursor.start_line, 0x0B);
    EXPECT_EQ(cursor.end_line, 0x0C);
    EXPECT_FALSE(cursor.hidden);
  }
}

TEST_F(QuitTest, FatalErrorBoxIsCentredInTheAttentionColour) {
  // The status 3 expected below shows that the fatal report ends through the quit sequence, which
  // reads this code.
  SetExitCode("3");
  engine::Script.CurrentLine = 12;
  Keys("Enter");
  const Outcome outcome = Run([] { platform::ReportFatalError("unknown backup mode"); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.status, 3);
  const Frame frame = FrameAt(1);
  // Builds a box line of 42 columns between its bars. The padding counts bytes, so content must be
  // plain ASCII and at most 42 long; a longer one would make the unsigned subtraction wrap. The
  // box covers columns 19 to 62, leaving 18 free on each side of an 80-column screen.
  auto row = [](const std::string& content) {
    return RowWith(19, "│" + content + std::string(42 - content.size(), ' ') + "│");
  };
  // The line character is several bytes long, so it is appended 42 times instead of using the
  // string constructor that repeats one char.
  std::string line;
  for (int i = 0; i < 42; ++i) line += "─";
  EXPECT_EQ(frame.rows[8], RowWith(19, "┌" + line + "┐"));
  EXPECT_EQ(frame.rows[15], RowWith(19, "└" + line + "┘"));
  EXPECT_EQ(frame.rows[9], row(" We've encountered an error as follows:"));
  EXPECT_EQ(frame.rows[10], row(""));
  EXPECT_EQ(frame.rows[11], row(" On script line   12 we had a problem: "));
  // The report adds the full stop; the caller's text has none.
  EXPECT_EQ(frame.rows[12], row("   unknown backup mode."));
  EXPECT_EQ(frame.rows[13], row(""));
  EXPECT_EQ(frame.rows[14], row(std::string(6, ' ') + " Press a key to continue..."));
  EXPECT_EQ(frame.Attr(10, 19), 0x4F);
  EXPECT_EQ(frame.Attr(13, 40), 0x4F);
  // The quit sequence followed: the main screen is gone.
  EXPECT_TRUE(platform::Windows.stack.empty());
}

TEST_F(QuitTest, FatalErrorOutsideAScriptLineNamesNoLine) {
  Keys("Enter");
  const Outcome outcome =
      Run([] { platform::ReportFatalError("installation drive must be a single character"); });
  // The outcome holds the text as passed, without the full stop that the box adds.
  EXPECT_EQ(outcome.fatal, "installation drive must be a single character");
  // The text must follow the left bar directly, with no script line before it. With its blank and
  // full stop it takes 47 columns, more than the 42 of the box above, so the test searches for it
  // instead of comparing a whole row at a fixed column.
  EXPECT_NE(FrameAt(1).rows[12].find("│ installation drive must be a single character."),
            std::string::npos);
}

// Ctrl-Alt-Del at any wait restarts the virtual machine: the run ends there
// with the status the quit sequence would give, the screen blank as the BIOS
// starts again, and no reminder is shown.
TEST_F(QuitTest, RestartEndsTheRunAtOnce) {
  SetExitCode("6");
  // This would bring up the reboot reminder in a normal quit, so the single frame counted below
  // proves that the reminders were skipped.
  engine::SystemFiles.ConfigSysModified = true;
  Keys("{reboot}");
  const Outcome outcome = Run([] { ui::ShowPrompt("Continue?", ui::kPromptYesNo); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.status, 6);
  EXPECT_EQ(RebootStatus(), 6);
  EXPECT_EQ(Frames().size(), 1u);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), RowWith(1, "")) << r;
  EXPECT_TRUE(platform::Windows.stack.empty());
}

}  // namespace
}  // namespace sysfiles
