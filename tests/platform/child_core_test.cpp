// The child's machine: real programs, assembled from tests/programs, loaded
// and run through StartProgram on each CPU engine: exit codes, .COM and MZ
// .EXE loading, start failures, memory blocks, hooked vectors, EXEC, BIOS
// output and direct video writes landing on the screen, keys from the key
// script, the time limit, invalid instructions and the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/child/child.h"
#include "platform/child/services.h"
#include "platform/drive_fixture.h"
#include "platform/host_options.h"
#include "platform/keyscript.h"
#include "platform/machine_reset.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen_support.h"

namespace platform_test {
namespace {

namespace child = platform::child;
using platform::testing::RowTrimmed;

// The parameter is the CPU engine, so each TEST_P below runs once per engine and must give the
// same results on both.
class ChildCoreTest : public DriveFixture, public ::testing::WithParamInterface<child::CpuEngine> {
 protected:
  // The machine and the settings are global, so both are reset before the engine is chosen; a
  // later Reset would lose the choice. Drive C must be mapped before it can become the current
  // drive, and its host directory then receives a copy of every test program, so that tests can
  // name them as C:\NAME.
  void SetUp() override {
    platform::ResetMachine();
    child::Settings.Reset();
    child::Settings.cpu = GetParam();
    DriveFixture::SetUp();
    Map('C', "c");
    ASSERT_TRUE(platform::DosSetCurrentDrive('C'));
    for (const auto& entry : fs::directory_iterator(VANTIDOR_TEST_PROGRAMS_DIR))
      fs::copy_file(entry.path(), Host("c") / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
  // Undoes SetUp in reverse, so a time limit, trace path or engine set by one test does not reach
  // the next.
  void TearDown() override {
    DriveFixture::TearDown();
    child::Settings.Reset();
    platform::ResetMachine();
  }

  // The rectangle is left, top, right, bottom, counted from 1, so the default covers columns 5 to
  // 75 of rows 15 to 21. The parameters are passed as a DOS command tail, which is why the callers
  // begin them with a blank.
  static child::ProgramEnd Run(const std::string& program, const std::string& parameters = "",
                               platform::TextWindow output = {5, 15, 75, 21}) {
    child::ProgramStart start;
    start.program = program;
    start.parameters = parameters;
    start.output = output;
    return child::StartProgram(start);
  }
};

// The low byte is the program's exit code and the high byte says how it ended, as in DOS: 0
// normal, 1 Ctrl-C, 2 critical error, 3 stayed resident. So 0x0309 is a resident program with exit
// code 9.
TEST_P(ChildCoreTest, ExitCodesComeBackInTheExitWord) {
  const struct {
    const char* program;
    const char* parameters;
    uint16_t exit_word;
  } cases[] = {
      {"C:\\EXITARG.COM", " 0", 0}, {"C:\\EXITARG.COM", " 3", 3}, {"C:\\EXITARG.COM", " 255", 255},
      {"C:\\EXIT3.COM", "", 3},     {"C:\\TELETYPE.COM", "", 0},  {"C:\\RESIDENT.COM", "", 0x0309},
  };
  for (const auto& c : cases) {
    const child::ProgramEnd end = Run(c.program, c.parameters);
    EXPECT_EQ(end.start_result, 0) << c.program << c.parameters;
    EXPECT_EQ(end.exit_word, c.exit_word) << c.program << c.parameters;
  }
}

// A failed start is told by start_result alone; the exit word stays 0, which by itself would look
// like a successful run.
TEST_P(ChildCoreTest, AProgramThatCannotStartGivesDosErrorCode) {
  const struct {
    const char* program;
    int16_t start_result;
  } cases[] = {
      {"C:\\MISSING.COM", 2},   // file not found
      {"C:\\NODIR\\X.COM", 3},  // path not found
      {"C:\\HUNGRY.EXE", 8},    // needs more memory than the machine has
      {"C:\\BADHDR.EXE", 11},   // header past the end of the file
      {"Q:\\EXIT3.COM", 3},     // no such drive, as DOS opens it
  };
  for (const auto& c : cases) {
    const child::ProgramEnd end = Run(c.program);
    EXPECT_EQ(end.start_result, c.start_result) << c.program;
    EXPECT_EQ(end.exit_word, 0) << c.program;
  }
}

// Each rectangle breaks one rule: a left column of 0 where columns count from 1, a right edge of 9
// before the left edge of 10, and a right edge of 81 on an 80-column screen.
TEST_P(ChildCoreTest, AnOutputRectangleOffTheScreenIsRefused) {
  for (const platform::TextWindow& w :
       {platform::TextWindow{0, 1, 10, 10}, platform::TextWindow{10, 5, 9, 8},
        platform::TextWindow{1, 5, 81, 8}}) {
    EXPECT_EQ(Run("C:\\EXIT3.COM", "", w).start_result, child::kBadRectangle);
  }
}

// The same program is run twice, so only the profile's value can make the difference; the refusal
// is the same error 8 that HUNGRY.EXE gets.
TEST_P(ChildCoreTest, TheFreeMemoryOfTheProfileLimitsWhatLoads) {
  std::string error;
  ASSERT_TRUE(platform::SetProfileValue("free_memory=40000", error)) << error;
  EXPECT_EQ(Run("C:\\EXIT3.COM").exit_word, 3) << "a small .COM fits";
  ASSERT_TRUE(platform::SetProfileValue("free_memory=600", error)) << error;
  EXPECT_EQ(Run("C:\\EXIT3.COM").start_result, 8);
}

TEST_P(ChildCoreTest, AnExeIsRelocatedAndWritesInsideTheOutputRectangle) {
  platform::WriteText(1, 1, 0x4E, "installer screen");
  const child::ProgramEnd end = Run("C:\\RELOC.EXE", "", {10, 5, 40, 8});
  EXPECT_EQ(end.start_result, 0);
  EXPECT_EQ(end.exit_word, 42);
  // The nine blanks are columns 1 to 9, left of the rectangle, so the text starts at column 10.
  EXPECT_EQ(RowTrimmed(5), "         MZ relocated");
  EXPECT_EQ(platform::ReadCell(5, 10).attr, 0x07);
  EXPECT_EQ(RowTrimmed(1), "installer screen") << "the rest of the screen stays";
}

TEST_P(ChildCoreTest, TeletypeOutputWrapsAndScrollsInsideTheRectangle) {
  // The window and attribute are set to known values before the run, so that the checks at the end
  // can tell they were put back.
  platform::SetTextWindow({1, 1, 80, 25});
  platform::SetTextAttr(0x1E);
  EXPECT_EQ(Run("C:\\TELETYPE.COM", "", {10, 5, 21, 6}).exit_word, 0);
  // "Hello from the BIOS" wraps at 12 columns; the line end scrolls the two
  // rows up.
  EXPECT_EQ(RowTrimmed(5).substr(9), "he BIOS");
  // Columns 10 to 21 hold 12 characters: "Hello from t" fills row 5 and "he BIOS" goes to row 6.
  // The line end then moves "he BIOS" up to row 5 and leaves row 6 for this text.
  EXPECT_EQ(RowTrimmed(6).substr(9), "second line");
  EXPECT_EQ(RowTrimmed(7), "");
  EXPECT_EQ(platform::GetTextWindow(), (platform::TextWindow{1, 1, 80, 25}))
      << "the installer's window comes back";
  EXPECT_EQ(platform::TextAttr(), 0x1E);
}

TEST_P(ChildCoreTest, DosConsoleOutputLandsInTheRectangle) {
  EXPECT_EQ(Run("C:\\HELLO.COM", "", {10, 5, 40, 8}).exit_word, 0);
  EXPECT_EQ(RowTrimmed(5), "         Hello, world");
  EXPECT_EQ(platform::GetCursor().row, 6) << "the line end moved the cursor";
}

// The default rectangle starts at row 15, yet the text is expected in row 3: writes to video
// memory are not confined to the output rectangle as BIOS and DOS output is.
TEST_P(ChildCoreTest, DirectVideoWritesShowOnTheScreen) {
  EXPECT_EQ(Run("C:\\VIDEO.COM").exit_word, 0);
  EXPECT_EQ(RowTrimmed(3), "DIRECT");
  EXPECT_EQ(platform::ReadCell(3, 1).attr, 0x1F);
}

// The program is started by a relative name in lower case, while the path it finds after the
// environment strings is the full one, in upper case with its drive.
TEST_P(ChildCoreTest, TheEnvironmentComesFromTheProfileFollowedByTheProgramPath) {
  std::string error;
  ASSERT_TRUE(platform::SetProfileValue("env.COMSPEC=C:\\DOS\\COMMAND.COM", error)) << error;
  EXPECT_EQ(Run("envpath.com", "", {1, 10, 80, 12}).exit_word, 0) << "a relative name";
  EXPECT_EQ(RowTrimmed(10), "COMSPEC=C:\\DOS\\COMMAND.COM");
  EXPECT_EQ(RowTrimmed(11), "C:\\ENVPATH.COM");
}

TEST_P(ChildCoreTest, MemoryBlocksAreAllocatedResizedAndFreed) {
  EXPECT_EQ(Run("C:\\MEMORY.COM").exit_word, 0) << "the number of the check that failed";
}

TEST_P(ChildCoreTest, AHookedVectorAnswersAndChainsToTheOldOne) {
  EXPECT_EQ(Run("C:\\HOOK.COM").exit_word, 0x5A);
  // The vector the program set is its own business: the next program finds
  // the machine's again.
  EXPECT_EQ(Run("C:\\EXIT3.COM").exit_word, 3);
}

TEST_P(ChildCoreTest, AProgramExecsASecondOneAndReadsItsExitCode) {
  EXPECT_EQ(Run("C:\\EXEC.COM").exit_word, 20);
}

TEST_P(ChildCoreTest, ExecProgramRunsAProgramForTheCommandProcessor) {
  // Starts at a value the program does not return, so that 77 can only come from the call.
  uint16_t exit_word = 1;
  EXPECT_EQ(child::ExecProgram("C:\\EXITARG.COM", " 77", {}, exit_word), 0);
  EXPECT_EQ(exit_word, 77);
  EXPECT_EQ(child::ExecProgram("C:\\NONE.EXE", "", {}, exit_word), 2);
}

TEST_P(ChildCoreTest, NestedExecsAreBounded) {
  // Each level keeps 4 KB; the twelfth start is refused as out of memory.
  EXPECT_EQ(Run("C:\\RECURSE.COM").exit_word, 208);
  EXPECT_EQ(Run("C:\\EXIT3.COM").exit_word, 3) << "every level's memory came back";
}

TEST_P(ChildCoreTest, BiosVideoServicesWorkOnTheScreen) {
  EXPECT_EQ(Run("C:\\BIOS.COM").exit_word, 0) << "the number of the check that failed";
  EXPECT_EQ(RowTrimmed(5), "          YYX");
  // Columns 11 to 13 are the three characters after the ten blanks checked above.
  for (int col = 11; col <= 13; ++col) EXPECT_EQ(platform::ReadCell(5, col).attr, 0x2F);
  EXPECT_EQ(platform::ReadCell(11, 1).ch, 'M') << "scrolled up from row 12";
  EXPECT_EQ(platform::ReadCell(13, 1).attr, 0x70) << "the new row in the given attribute";
  EXPECT_EQ(platform::ReadCell(13, 11).attr, 0x07) << "outside the scrolled window";
}

// The rectangle is the single row 20. The echoed text checks the characters, and the exit word
// checks that a scan code comes with them.
TEST_P(ChildCoreTest, KeysOfTheKeyScriptReachTheBiosKeyboard) {
  std::string error;
  ASSERT_TRUE(platform::LoadKeyScript("a b Enter", error)) << error;
  EXPECT_EQ(Run("C:\\KEYS.COM", "", {1, 20, 80, 20}).exit_word, 0x30) << "the scan code of B";
  EXPECT_EQ(RowTrimmed(20), "ab");
}

// No key script is loaded, so the wait cannot be met and the run ends by an exception that passes
// out through StartProgram. The later start happens without a reset in between, so the exception
// must leave the machine ready for another program.
TEST_P(ChildCoreTest, AChildWaitingForAKeyWhenTheScriptEndedEndsTheRun) {
  try {
    Run("C:\\KEYS.COM");
    FAIL() << "the run goes on";
  } catch (const platform::RunEnd& end) {
    EXPECT_EQ(end.status, 124);
  }
  EXPECT_EQ(Run("C:\\EXIT3.COM").exit_word, 3) << "the machine is usable again";
}

TEST_P(ChildCoreTest, AChildPastTheTimeLimitIsStopped) {
  // Kept short because SPIN.COM is expected to use up the whole limit.
  child::Settings.time_limit_seconds = 0.2;
  const child::ProgramEnd end = Run("C:\\SPIN.COM", "", {1, 10, 80, 12});
  EXPECT_EQ(end.start_result, child::kStoppedByTimeLimit);
  // The high byte is 1, the same ending as a Ctrl-C; only start_result tells the two apart.
  EXPECT_EQ(end.exit_word, 0x0100);
  EXPECT_NE(RowTrimmed(11).find("and was stopped"), std::string::npos) << RowTrimmed(11);
}

TEST_P(ChildCoreTest, TheBiosTickCountMovesWhileAChildComputes) {
  // The limit is a safety net: if the tick count stood still, the child would be stopped and
  // start_result would no longer be 0, instead of the test hanging.
  child::Settings.time_limit_seconds = 10;
  const child::ProgramEnd end = Run("C:\\TICKS.COM");
  EXPECT_EQ(end.start_result, 0) << "it waited for the time limit";
  EXPECT_EQ(end.exit_word, 0);
}

// The file exists on the host, so only the fault can make the access fail. The fault is set once
// and must last through all the runs, and through the retry of the R case, which expects the
// handler to be asked a second time.
TEST_P(ChildCoreTest, ADeviceErrorAsksTheChildsOwnCriticalErrorHandler) {
  Map('A', "a", "floppy");
  WriteHost("a/DISK.TXT", "on the diskette");
  std::string error;
  ASSERT_TRUE(platform::ApplyDriveEvent("fault A notready", error)) << error;
  const struct {
    const char* tail;
    uint16_t exit_word;
  } cases[] = {
      {" F", 1},       // asked once, failed
      {" R", 2},       // retried, asked again with the call's registers, failed
      {" A", 0x0200},  // aborted: the program ends as a critical error
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run("C:\\CRIT.COM", c.tail).exit_word, c.exit_word) << c.tail;
}

// The tail picks what the program's handler does. Where the read is made again, the script holds
// an x for it and the exit word is that character; where the program is ended, the high byte is 1.
TEST_P(ChildCoreTest, CtrlCGoesToTheChildsOwnInt23hHandler) {
  const struct {
    const char* tail;
    const char* keys;
    uint16_t exit_word;
    const char* what;
  } cases[] = {
      {" N", "Ctrl-C", 0x0100, "DOS's own handler ends the program as a Ctrl-C"},
      {" I", "Ctrl-C x", 'x', "IRET: the read is made again and takes the next key"},
      {" C", "Ctrl-C x", 'x', "RETF with carry clear: the read is made again"},
      {" S", "Ctrl-C", 0x0100, "RETF with carry set: the program ends as a Ctrl-C"},
      {" T", "Ctrl-C", 7, "the call made again is the one the handler's registers ask"},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(platform::LoadKeyScript(c.keys, error)) << error;
    EXPECT_EQ(Run("C:\\CTRLC.COM", c.tail, {1, 20, 80, 21}).exit_word, c.exit_word) << c.what;
    EXPECT_EQ(RowTrimmed(20), "^C") << c.what;
    // No key may be left over: in the cases with an x this shows that the repeated read took it.
    EXPECT_TRUE(platform::KeyScriptExhausted()) << c.what;
  }
}

TEST_P(ChildCoreTest, TheCountryInformationNamesACaseMapRoutineThatReturns) {
  EXPECT_EQ(Run("C:\\COUNTRY.COM").exit_word, 0);
}

TEST_P(ChildCoreTest, TheExtendedErrorIsTheLastFailedCallsWithItsClassActionAndLocus) {
  EXPECT_EQ(Run("C:\\EXTERR.COM").exit_word, 0) << "the step that went wrong";
}

TEST_P(ChildCoreTest, TheDisplayStatusPortShowsTheRetraceComingAndGoing) {
  // As for the tick count, a status that never changed would end in the time limit and fail the
  // check on start_result.
  child::Settings.time_limit_seconds = 10;
  const child::ProgramEnd end = Run("C:\\RETRACE.COM");
  EXPECT_EQ(end.start_result, 0) << "it waited for the time limit";
  EXPECT_EQ(end.exit_word, 0);
}

TEST_P(ChildCoreTest, TheTimerTickReachesAHookedUserTickVector) {
  child::Settings.time_limit_seconds = 10;
  const child::ProgramEnd end = Run("C:\\TICK1C.COM");
  EXPECT_EQ(end.start_result, 0) << "no tick came";
  EXPECT_EQ(end.exit_word, 0);
}

// With interrupts on, the timer can wake a halted processor and the program goes on to its own
// exit code 5. With them off nothing can wake it, so the machine ends the child with the critical
// error word 0x0200 and a message; start_result stays 0 because the program did start.
TEST_P(ChildCoreTest, AHaltGoesOnWithInterruptsOnAndEndsTheChildWithThemOff) {
  child::Settings.time_limit_seconds = 10;
  EXPECT_EQ(Run("C:\\HALT.COM").exit_word, 5);
  const child::ProgramEnd end = Run("C:\\HALT.COM", " C", {1, 10, 80, 12});
  EXPECT_EQ(end.start_result, 0);
  EXPECT_EQ(end.exit_word, 0x0200);
  EXPECT_NE(RowTrimmed(11).find("stopped the processor"), std::string::npos) << RowTrimmed(11);
}

TEST_P(ChildCoreTest, AnInvalidInstructionEndsTheChildWithAMessage) {
  const child::ProgramEnd end = Run("C:\\INVALID.COM", "", {1, 10, 80, 12});
  EXPECT_EQ(end.start_result, 0);
  EXPECT_EQ(end.exit_word, 0x0200);
  EXPECT_NE(RowTrimmed(11).find("invalid instruction at"), std::string::npos) << RowTrimmed(11);
}

// The program runs twice but each service appears once in the trace, so what has been named is
// remembered from one run to the next, until the settings or the machine are reset for another
// test.
TEST_P(ChildCoreTest, ServicesNotProvidedAreInvalidFunctionsNamedOnceInTheTrace) {
  child::Settings.trace_path = Host("trace.txt").string();
  EXPECT_EQ(Run("C:\\UNKNOWN.COM").exit_word, 1) << "carry and AX = 1";
  EXPECT_EQ(Run("C:\\UNKNOWN.COM").exit_word, 1);
  const std::string trace = ReadHost("trace.txt");
  EXPECT_EQ(trace,
            "INT 21h AH=52h is not provided (asked by C:\\UNKNOWN.COM)\n"
            "INT 13h AH=08h is not provided (asked by C:\\UNKNOWN.COM)\n");
}

// The function gives the engine's name as the last part of each test's name, in place of an index,
// so a failure shows which engine it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, ChildCoreTest,
                         ::testing::Values(child::CpuEngine::kUnicorn, child::CpuEngine::kX86emu),
                         [](const ::testing::TestParamInfo<child::CpuEngine>& engine) {
                           return engine.param == child::CpuEngine::kUnicorn ? "Unicorn" : "X86emu";
                         });

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

// Only the parsing is tested, so no machine or engine is needed. Each option takes the word after
// it, and the first word that belongs to no option becomes a DOS parameter. The limit is kept as
// text, but it must read as a number above zero.
TEST(ChildHostOptions, TheTimeLimitAndTheTraceAreHostOptions) {
  const char* argv[] = {"vantidor", "--program-time-limit", "2.5", "--program-trace", "t.txt",
                        "SETUP.INF"};
  platform::HostOptions options;
  std::string error;
  ASSERT_TRUE(platform::ParseHostOptions(6, argv, options, error)) << error;
  EXPECT_EQ(options.program_time_limit, "2.5");
  EXPECT_EQ(options.program_trace, "t.txt");
  EXPECT_EQ(options.dos_parameters, std::vector<std::string>{"SETUP.INF"});
  for (const char* bad : {"0", "-1", "soon", ""}) {
    const char* bad_argv[] = {"vantidor", "--program-time-limit", bad};
    platform::HostOptions bad_options;
    EXPECT_FALSE(platform::ParseHostOptions(3, bad_argv, bad_options, error)) << bad;
    // The message must name the option, so that the user can tell which word was refused.
    EXPECT_NE(error.find("--program-time-limit"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace platform_test
