// RUN and RunProgram with a stand-in for the child's DOS that records what
// would be started: the command tail, the output rectangle, the window drawn
// around it, the key to return, the results the conditions read, and the
// program started again after its drive was not ready. The programs
// themselves run in the scenarios (tests/scenarios/programs_test.cpp).
#include "install/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pending_queries.h"
#include "install/extract.h"
#include "install/install_fixture.h"
#include "platform/dosfs.h"

namespace install {
namespace {

using platform::TextWindow;
using platform::child::ProgramEnd;
using platform::child::ProgramStart;
using ui::testing::Outcome;
using ui::testing::Row;

struct Recorded {
  std::vector<ProgramStart> starts;
  ProgramEnd end;
  /// Before each start: whether the extraction still held its buffers.
  std::vector<bool> buffers_held;
  /// Starts that meet a drive C whose door is open, as the loader would.
  int open_door_starts = 0;
};
Recorded g_recorded;

ProgramEnd RecordStart(const ProgramStart& start) {
  g_recorded.starts.push_back(start);
  g_recorded.buffers_held.push_back(Extraction.Memory.Reserved);
  if (g_recorded.open_door_starts > 0) {
    --g_recorded.open_door_starts;
    std::string error;
    EXPECT_TRUE(platform::ApplyDriveEvent("fault C notready", error)) << error;
    EXPECT_EQ(platform::DosOpen(start.program, platform::OpenMode::kRead), -1);
    EXPECT_TRUE(platform::ApplyDriveEvent("fault C none", error)) << error;
    return {21, 0};
  }
  return g_recorded.end;
}

// Names a table case in the test's name by its `what`.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
    return param_info.param.what;
  }
};

constexpr TextWindow kDefaultOutput{6, 16, 74, 20};

class RunProgramTest : public testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    g_recorded = Recorded{};
    ProgramStarter.start = &RecordStart;
  }
  const ProgramStart& OnlyStart() {
    static const ProgramStart kNone;
    EXPECT_EQ(g_recorded.starts.size(), 1u);
    return g_recorded.starts.empty() ? kNone : g_recorded.starts.front();
  }
};

// ---- what is started ----

struct StartCase {
  const char* what;
  std::string line;
  std::string program;
  std::string tail;
  bool through_processor;
  TextWindow output;
};

class RunStarts : public RunProgramTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(RunStarts, TheCommandLineInItsRectangle) {
  const StartCase& c = GetParam();
  const Outcome outcome = Run([&] { Exec(c.line); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  const ProgramStart& start = OnlyStart();
  EXPECT_EQ(start.program, c.program);
  EXPECT_EQ(start.parameters, c.tail);
  EXPECT_EQ(start.through_processor, c.through_processor);
  EXPECT_EQ(start.output, c.output);
}

const std::string kLongWord(40, 'W');

INSTANTIATE_TEST_SUITE_P(
    Words, RunStarts,
    ::testing::Values(
        // The command line is the program, a blank and the parameters, which
        // begin with a blank of their own.
        StartCase{"OneParameter", "RUN C:\\UTIL\\SETUP.EXE /Q NOPROMPT", "C:\\UTIL\\SETUP.EXE",
                  "  /Q", false, kDefaultOutput},
        StartCase{"NoParameters", "RUN C:\\UTIL\\SETUP.EXE NOPROMPT", "C:\\UTIL\\SETUP.EXE", " ",
                  false, kDefaultOutput},
        StartCase{"KeywordsInAnyCaseAmongTheParameters",
                  "RUN C:\\X.COM usesecond A quietly B nOprompt QUIETLY", "C:\\X.COM", "  A B",
                  true, kDefaultOutput},
        StartCase{"BothCorners", "RUN C:\\X.COM @XY(10,5) @XY(70,12) /P NOPROMPT", "C:\\X.COM",
                  "  /P", false, TextWindow{11, 6, 69, 11}},
        StartCase{"CentredFirstCornerGivesTheDefault",
                  "RUN C:\\X.COM @XY(CENTER,CENTER) @XY(70,12) NOPROMPT", "C:\\X.COM", " ", false,
                  kDefaultOutput},
        StartCase{"FirstCornerCentredInOneCoordinate", "RUN C:\\X.COM @XY(10,CENTER) NOPROMPT",
                  "C:\\X.COM", " ", false, kDefaultOutput},
        // Only the first corner, not centred: the current window, which on
        // the main screen without a border is the whole screen.
        StartCase{"OnlyTheFirstCorner", "RUN C:\\X.COM @XY(10,5) NOPROMPT", "C:\\X.COM", " ", false,
                  TextWindow{2, 2, 79, 24}},
        StartCase{
            "ParametersCutTo127",
            "RUN C:\\X.COM " + kLongWord + " " + kLongWord + " " + kLongWord + " " + kLongWord +
                " NOPROMPT",
            "C:\\X.COM",
            ("  " + kLongWord + " " + kLongWord + " " + kLongWord + " " + kLongWord).substr(0, 128),
            false, kDefaultOutput}),
    CaseName());

// ---- the window ----

// The main screen with a pattern on it, so that what the run changes shows.
void PatternScreen() {
  platform::FillRect(1, 1, platform::kScreenRows, platform::kScreenCols, '.', 0x1E);
  platform::SetCursorPosition(3, 7);
}

std::string Repeat(const std::string& cell, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += cell;
  return text;
}

// A row of the default window (columns 5 to 75) over the pattern.
std::string WindowRow(const std::string& left, const std::string& inside,
                      const std::string& right) {
  return "...." + left + inside + right + ".....";
}

bool SameScreen(const platform::SavedRect& a, const platform::SavedRect& b) {
  if (a.cells.size() != b.cells.size()) return false;
  for (size_t i = 0; i < a.cells.size(); ++i)
    if (a.cells[i].ch != b.cells[i].ch || a.cells[i].attr != b.cells[i].attr) return false;
  return true;
}

TEST_F(RunProgramTest, FramedWindowWithTitleThenTheKeyThenTheScreenAsItWas) {
  PatternScreen();
  const platform::SavedRect before = platform::SaveWholeScreen();
  const TextWindow window = platform::GetTextWindow();
  const uint8_t attribute = platform::TextAttr();
  const platform::CursorState cursor = platform::GetCursor();
  Keys("Enter");
  const Outcome outcome = Run([&] { Exec("RUN C:\\UTIL\\SETUP.EXE /Q"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  ASSERT_EQ(Frames().size(), 1u);
  const ui::testing::Frame shown = FrameAt(1);
  // The title is centred in the 69 columns of the top border.
  EXPECT_EQ(shown.rows[13], Repeat(".", 80));
  EXPECT_EQ(shown.rows[14],
            WindowRow("┌", Repeat("─", 26) + "C:\\UTIL\\SETUP.EXE" + Repeat("─", 26), "┐"));
  EXPECT_EQ(shown.rows[15], WindowRow("│", Repeat(" ", 69), "│"));
  const std::string prompt = "Press a key to return to the installer.";
  EXPECT_EQ(shown.rows[16], WindowRow("│", prompt + Repeat(" ", 69 - 39), "│"));
  for (int row = 18; row <= 20; ++row)
    EXPECT_EQ(shown.rows[static_cast<size_t>(row - 1)], WindowRow("│", Repeat(" ", 69), "│"));
  EXPECT_EQ(shown.rows[20], WindowRow("└", Repeat("─", 69), "┘"));
  EXPECT_EQ(shown.rows[21], Repeat(".", 80));
  EXPECT_EQ(shown.Attr(15, 5), 0x07);
  EXPECT_EQ(shown.Attr(17, 6), 0x07);
  EXPECT_EQ(shown.Attr(14, 5), 0x1E);

  EXPECT_TRUE(SameScreen(platform::SaveWholeScreen(), before));
  EXPECT_EQ(platform::GetTextWindow(), window);
  EXPECT_EQ(platform::TextAttr(), attribute);
  EXPECT_EQ(platform::GetCursor().row, cursor.row);
  EXPECT_EQ(platform::GetCursor().col, cursor.col);
}

TEST_F(RunProgramTest, ColourWordFramesAndClearsTheWindowInIt) {
  PatternScreen();
  const Outcome outcome =
      Run([&] { Exec("RUN C:\\X.COM YellowOnBlue @XY(10,5) @XY(30,8) NOPROMPT"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(OnlyStart().output, (TextWindow{11, 6, 29, 7}));
  // Nothing waited for a key: the screen is back at once.
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(platform::ReadCell(5, 10).ch, '.');
}

TEST_F(RunProgramTest, NopromptReturnsAtOnce) {
  PatternScreen();
  const platform::SavedRect before = platform::SaveWholeScreen();
  const Outcome outcome = Run([&] { Exec("RUN C:\\UTIL\\SETUP.EXE /Q NOPROMPT"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(Frames().empty());
  EXPECT_TRUE(SameScreen(platform::SaveWholeScreen(), before));
}

// QUIETLY draws no frame and clears nothing, and nothing is copied aside to
// be put back: the key's prompt stays inside the rectangle.
TEST_F(RunProgramTest, QuietlyNeitherFramesNorClears) {
  PatternScreen();
  Keys("Enter");
  const Outcome outcome = Run([&] { Exec("RUN C:\\X.COM QUIETLY"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(OnlyStart().output, kDefaultOutput);
  const ui::testing::Frame shown = FrameAt(1);
  EXPECT_EQ(shown.rows[14], Repeat(".", 80));
  EXPECT_EQ(shown.rows[15], Repeat(".", 80));
  EXPECT_EQ(shown.rows[16].substr(5, 39), "Press a key to return to the installer.");
  EXPECT_EQ(shown.rows[16].substr(0, 5), ".....");
  EXPECT_EQ(shown.rows[20], Repeat(".", 80));
  EXPECT_NE(Row(17).find("Press a key to return"), std::string::npos);
}

// Only the first corner: the program writes into the current window, which
// nothing frames or clears.
TEST_F(RunProgramTest, OnlyTheFirstCornerUsesTheCurrentWindowUnframed) {
  PatternScreen();
  platform::SetTextWindow({20, 10, 60, 14});
  Keys("Enter");
  const Outcome outcome = Run([&] { Exec("RUN C:\\X.COM @XY(3,4)"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(OnlyStart().output, (TextWindow{21, 11, 59, 13}));
  const ui::testing::Frame shown = FrameAt(1);
  EXPECT_EQ(shown.rows[3], Repeat(".", 80));
  EXPECT_EQ(shown.rows[9].substr(0, 19), Repeat(".", 19));
  EXPECT_NE(shown.rows[10].find("Press a key to return to the installer."), std::string::npos);
  EXPECT_EQ(platform::GetTextWindow(), (TextWindow{20, 10, 60, 14}));
}

// As the command processor's instructions call it: no program, the command
// as parameters, no title, and attribute 0, which is the popup attribute.
TEST_F(RunProgramTest, ACommandThroughTheProcessorInThePopupAttribute) {
  PatternScreen();
  Keys("Enter");
  const Outcome outcome =
      Run([&] { RunProgram("", " COPY A:\\X.TXT C:\\", true, 5, 15, 75, 21, "", 0, false, true); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  const ProgramStart& start = OnlyStart();
  EXPECT_EQ(start.program, "");
  EXPECT_EQ(start.parameters, "  COPY A:\\X.TXT C:\\");
  EXPECT_TRUE(start.through_processor);
  const ui::testing::Frame shown = FrameAt(1);
  EXPECT_EQ(shown.rows[14], WindowRow("┌", Repeat("─", 69), "┐"));
  EXPECT_EQ(shown.Attr(15, 5), ui::Look.PopupAttr);
  EXPECT_EQ(shown.Attr(16, 6), ui::Look.PopupAttr);
}

// ---- the checks ----

struct FatalCase {
  const char* what;
  std::string line;
  std::string message;
};

class RunRefused : public RunProgramTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(RunRefused, BeforeAnythingStarts) {
  const FatalCase& c = GetParam();
  Keys("Enter Enter");
  const Outcome outcome = Run([&] { Exec(c.line); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, c.message);
  EXPECT_TRUE(g_recorded.starts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RunRefused,
    ::testing::Values(
        FatalCase{"NoPath", "RUN SETUP.EXE", "Run instruction requires full path to executable"},
        FatalCase{"NoExtension", "RUN C:\\SETUP",
                  "Run instruction requires file extension .COM or .EXE"},
        // The extension is looked at first.
        FatalCase{"NeitherExtensionNorPath", "RUN SETUP",
                  "Run instruction requires file extension .COM or .EXE"},
        FatalCase{"RelativeWithDrive", "RUN C:SETUP.EXE",
                  "Run instruction requires full path to executable"},
        FatalCase{"NoProgram", "RUN", "Run instruction requires file extension .COM or .EXE"}),
    CaseName());

// A rectangle that is no rectangle starts nothing and gives 99.
TEST_F(RunProgramTest, BadRectangleGives99WithoutStarting) {
  for (const char* corners : {"@XY(70,5) @XY(10,12)", "@XY(10,12) @XY(70,5)",
                              "@XY(10,5) @XY(11,12)", "@XY(10,5) @XY(70,6)"}) {
    SCOPED_TRACE(corners);
    Programs.LastExitCode = 7;
    const Outcome outcome = Run([&] { Exec(std::string("RUN C:\\X.COM NOPROMPT ") + corners); });
    ASSERT_FALSE(outcome.ended) << outcome.fatal;
    EXPECT_EQ(engine::LastStartResult(), 99);
    EXPECT_EQ(engine::LastExitCode(), 0);
  }
  EXPECT_TRUE(g_recorded.starts.empty());
}

// ---- the results ----

struct ResultCase {
  const char* what;
  ProgramEnd end;
  int32_t start_result;
  int32_t exit_code;
};

class RunResults : public RunProgramTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(RunResults, ReachTheConditions) {
  const ResultCase& c = GetParam();
  g_recorded.end = c.end;
  EXPECT_EQ(engine::LastStartResult(), 0);
  EXPECT_EQ(engine::LastExitCode(), 0);
  const Outcome outcome = Run([&] { Exec("RUN C:\\X.COM NOPROMPT"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(engine::LastStartResult(), c.start_result);
  EXPECT_EQ(engine::LastExitCode(), c.exit_code);
  // Other instructions leave them.
  Exec("CREATEFILE C:\\X.TXT");
  EXPECT_EQ(engine::LastStartResult(), c.start_result);
  EXPECT_EQ(engine::LastExitCode(), c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Words, RunResults,
                         ::testing::Values(ResultCase{"ExitCode3", {0, 3}, 0, 3},
                                           ResultCase{"ExitCode255", {0, 255}, 0, 255},
                                           ResultCase{"CtrlC", {0, 0x0100}, 0, 256},
                                           ResultCase{"StayedResident", {0, 0x0307}, 0, 0x0307},
                                           ResultCase{"SignExtended", {0, 0x8001}, 0, -32767},
                                           ResultCase{"FileNotFound", {2, 0}, 2, 0},
                                           ResultCase{"NotEnoughMemory", {8, 0}, 8, 0},
                                           ResultCase{"BadFormat", {11, 0}, 11, 0},
                                           ResultCase{"NoMemoryArranged", {-4, 0}, -4, 0}),
                         CaseName());

TEST_F(RunProgramTest, ExtractionBuffersAreGivenBackFirst) {
  ReserveExtractionMemory();
  ASSERT_TRUE(Extraction.Memory.Reserved);
  const Outcome outcome = Run([&] { Exec("RUN C:\\X.COM NOPROMPT"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(g_recorded.buffers_held, std::vector<bool>{false});
}

// ---- drive not ready ----

// The program's drive had its door open: the door message, then the program
// runs again, in a window drawn on the screen as it was.
TEST_F(RunProgramTest, DriveNotReadyAsksForTheDoorAndRunsAgain) {
  PatternScreen();
  g_recorded.open_door_starts = 2;
  g_recorded.end = {0, 3};
  Keys("Enter Enter Enter");
  const Outcome outcome = Run([&] { Exec("RUN C:\\X.COM"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(g_recorded.starts.size(), 3u);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    std::string all;
    for (const std::string& row : frames[i].rows) all += row + "\n";
    EXPECT_NE(all.find("Please close drive C's door or check the media. 0253"), std::string::npos)
        << all;
  }
  EXPECT_NE(frames[2].rows[16].find("Press a key to return to the installer."), std::string::npos);
  EXPECT_EQ(frames[2].rows[15], WindowRow("│", Repeat(" ", 69), "│"));
  EXPECT_EQ(engine::LastExitCode(), 3);
  EXPECT_EQ(engine::LastStartResult(), 0);
  EXPECT_EQ(platform::ReadCell(16, 6).ch, '.');
}

// Other outcomes of the program's DOS calls are not the installer's to report.
TEST_F(RunProgramTest, OtherDeviceErrorsAreLeftAlone) {
  ProgramStarter.start = [](const ProgramStart&) -> ProgramEnd {
    std::string error;
    EXPECT_TRUE(platform::ApplyDriveEvent("fault C unformatted", error)) << error;
    platform::DosOpen("C:\\X.COM", platform::OpenMode::kRead);
    EXPECT_TRUE(platform::ApplyDriveEvent("fault C none", error)) << error;
    return {83, 0};
  };
  const Outcome outcome = Run([&] { Exec("RUN C:\\X.COM NOPROMPT"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(engine::LastStartResult(), 83);
}

}  // namespace
}  // namespace install
