/*
 * Checks the instructions that move the current line (procedure calls, EXIT, GOTO), the faults
 * they raise, and the simple instructions for stepping numbers, waiting, beeping and ending the
 * run. Most cases pre-scan and run a whole script and compare the printed trace or the fatal
 * message and its line. A few drive ExecuteLine or RunLines by hand, because they look at state
 * between two lines or need the pre-scan left out. Calls and jumps rely on tables the pre-scan
 * fills, so it has to come before any line that uses them.
 */
#include "engine/flow.h"
#include "sysfiles/quit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_flow_fixture.h"

namespace engine {
namespace {

using flow_testing::EngineFlowTest;
using flow_testing::PrescanAndRun;
using flow_testing::Trace;

// A different struct of this name exists in execute_test.cpp; the unnamed namespace keeps the two
// apart when both files are linked into one program.
struct RunCase {
  const char* name;
  std::vector<std::string> lines;
  std::string trace;
  friend void PrintTo(const RunCase& run, std::ostream* os) { *os << run.name; }
};

class FlowTraceTest : public EngineFlowTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(FlowTraceTest, RunsTheLinesItShould) {
  const RunCase& run = GetParam();
  const flow_testing::Outcome outcome = PrescanAndRun(run.lines);
  ASSERT_FALSE(outcome.ended) << "fatal: " << outcome.fatal << " on line " << outcome.line;
  EXPECT_EQ(Trace(), run.trace);
  // Back in the main script means that each call made has also returned.
  EXPECT_EQ(Execution.CurrentProcedure, kMainScript);
}

// A body runs only through DO; when the run arrives at PROCEDURE by itself, it goes on after
// ENDPROCEDURE. That is why CallOfALaterProcedure prints B once, between A and C, and then D. EXIT
// may leave from inside an open IF, and a finished procedure can be called again. Names match
// without regard to case or extra blanks.
INSTANTIATE_TEST_SUITE_P(
    Procedures, FlowTraceTest,
    ::testing::Values(
        RunCase{"CallOfALaterProcedure",
                {".TA", "DO Later", ".TC", "PROCEDURE LATER", ".TB", "ENDPROCEDURE", ".TD"},
                "A B C D"},
        RunCase{"BodyReachedStraightIsSkipped", {"PROCEDURE P", ".TX", "ENDPROCEDURE", ".TA"}, "A"},
        RunCase{"NameComparedWithoutCase",
                {"do   setup ", ".TB", "PROCEDURE SETUP", ".TA", "endprocedure"},
                "A B"},
        RunCase{"NestedCalls",
                {"DO OUTER", ".TD", "PROCEDURE OUTER", ".TA", "DO INNER", ".TC", "ENDPROCEDURE",
                 "PROCEDURE INNER", ".TB", "ENDPROCEDURE"},
                "A B C D"},
        RunCase{"ExitReturnsEarly",
                {"DO P", ".TB", "PROCEDURE P", ".TA", "EXIT", ".TX", "ENDPROCEDURE"},
                "A B"},
        RunCase{"ExitInsideAnIfOfTheBody",
                {"DO P", ".TB", "PROCEDURE P", "IF [YESORNO1] = N", ".TA", "EXIT", "ENDIF", ".TX",
                 "ENDPROCEDURE"},
                "A B"},
        RunCase{"CalledTwiceInTurn", {"DO P", "DO P", "PROCEDURE P", ".TA", "ENDPROCEDURE"}, "A A"},
        RunCase{"GotoInsideTheBody",
                {"DO P", ".TC", "PROCEDURE P", "GOTO [POINT1]", ".TX", "[POINT1]", ".TA",
                 "ENDPROCEDURE"},
                "A C"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// In the counter loop NUMBER1 starts empty and counts as 0, so the passes print 1, 2 and 3, and at
// 3 the condition "< 3" fails. Each GOTO there leaves an open IF and jumps to a label outside it.
// A label on the last line is a valid target, and the run then simply ends.
INSTANTIATE_TEST_SUITE_P(
    Jumps, FlowTraceTest,
    ::testing::Values(
        RunCase{"ForwardJump", {".TA", "GOTO [POINT2]", ".TX", "[POINT2]", ".TB"}, "A B"},
        RunCase{"MixedCaseGoto", {"GoTo [point2]", ".TX", "[POINT2]", ".TB"}, "B"},
        RunCase{"BackwardJumpWithACounter",
                {"[POINT1]", "INCREMENTNUMBER [NUMBER1]", ".T[NUMBER1]", "IF [NUMBER1] < 3",
                 "GOTO [POINT1]", "ENDIF"},
                "1 2 3"},
        RunCase{"JumpToTheLastLine", {"GOTO [POINT9]", ".TX", "[POINT9]"}, ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct FatalCase {
  const char* name;
  std::vector<std::string> lines;
  std::string message;
  // The line the run stopped on, counted from 1.
  int line;
  friend void PrintTo(const FatalCase& fatal, std::ostream* os) { *os << fatal.name; }
};

class FlowFatalTest : public EngineFlowTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FlowFatalTest, StopsWithTheMessage) {
  const FatalCase& fatal = GetParam();
  const flow_testing::Outcome outcome = PrescanAndRun(fatal.lines);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, fatal.message);
  EXPECT_EQ(outcome.line, fatal.line);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FlowFatalTest,
    ::testing::Values(
        FatalCase{"GotoOutOfAProcedure",
                  {"DO Setup", "[POINT1]", "PROCEDURE SETUP", "GOTO [POINT1]", "ENDPROCEDURE"},
                  "invalid goto in procedure SETUP",
                  4},
        FatalCase{"GotoUndefinedLabel", {"GOTO [POINT4]"}, "invalid goto [POINT]", 1},
        FatalCase{"GotoUnreadableLabel", {"GOTO [POINTX]"}, "Invalid [PointXX]", 1},
        FatalCase{"GotoWithoutLabel", {"GOTO"}, "Invalid [PointXX]", 1},
        FatalCase{"StrayEndprocedure", {".TA", "ENDPROCEDURE"}, "unbalanced endprocedure", 2},
        FatalCase{"GotoIntoABodyThatRunsToItsEnd",
                  {"GOTO [POINT1]", "PROCEDURE P", "[POINT1]", "ENDPROCEDURE"},
                  "unbalanced endprocedure",
                  4},
        FatalCase{"ExitInTheMainScript", {"EXIT"}, "invalid \"exit\"", 1},
        FatalCase{"UnknownProcedure",
                  {"DO NOPE", "PROCEDURE P", "ENDPROCEDURE"},
                  "unknown procedure call",
                  1},
        FatalCase{"ProcedureCalledWhileRunning",
                  {"DO P", "PROCEDURE P", "DO P", "ENDPROCEDURE"},
                  "procedure P is already running",
                  3},
        FatalCase{
            "EndifWithoutBlock", {"IF [YESORNO1] = N", "ENDIF", "ENDIF"}, "unbalanced if/endif", 3},
        FatalCase{"EndifAfterJumpingOutOfTheBlock",
                  {"IF [YESORNO1] = N", "GOTO [POINT1]", "ENDIF", "[POINT1]", "IF [YESORNO1] = Y",
                   "ELSE", "ENDIF", "ENDIF"},
                  "unbalanced if/endif",
                  8},
        FatalCase{"MisplacedEndincase", {"ENDINCASE"}, "misplaced EndInCase", 1},
        FatalCase{"IncrementOfAStringVariable",
                  {"INCREMENTNUMBER [STRING1]"},
                  "only number variables can be incremented/decremented",
                  1},
        FatalCase{"DecrementOfNothing",
                  {"DECREMENTNUMBER"},
                  "only number variables can be incremented/decremented",
                  1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(EngineFlowTest, EndifAtRunTimeWithoutOpenBlockIsFatal) {
  // The pre-scan pairs the ENDIF with the IF of an option; that option is not
  // chosen, so the ENDIF is reached with no block open.
  const auto outcome =
      PrescanAndRun({"INCASE Choice is", "=1: IF [YESORNO1] = N", "ENDINCASE", "ENDIF"});
  // The wording differs from the "unbalanced if/endif" in the table above, so this is the run-time
  // check and the pre-scan has let the script through.
  EXPECT_EQ(outcome.fatal, "unbalanced endif");
  EXPECT_EQ(outcome.line, 4);
}

TEST_F(EngineFlowTest, ProcedureWithoutEndReachedAtRunTime) {
  // The pre-scan is left out here, so it is the run itself that searches for the missing
  // ENDPROCEDURE. The message gives the name as the script spells it.
  flow_testing::SetScript({"PROCEDURE Lost", "BEEP"});
  const auto outcome = flow_testing::Capture([] { flow_testing::RunLines(); });
  EXPECT_EQ(outcome.fatal, "end of procedure Lost not found");
}

// The jump goes from depth 0 to a label inside two IFs that were never executed. The depth has to
// become 2, so that the two ENDIFs bring it to 1 and then 0; if it stayed 0, the first ENDIF would
// be fatal.
TEST_F(EngineFlowTest, GotoRecomputesTheIfDepthFromTheTable) {
  ASSERT_FALSE(PrescanAndRun({"GOTO [POINT1]", "IF [YESORNO1] = Y", "IF [YESORNO1] = Y", "[POINT1]",
                              ".TA", "ENDIF", ".TB", "ENDIF", ".TC"})
                   .ended);
  EXPECT_EQ(Trace(), "A B C");
  EXPECT_EQ(Execution.IfDepth, 0);
}

// The jump stays inside the chosen option, so the INCASE remains open and ENDINCASE can close it.
// A GOTO that cleared the depth would make that line misplaced.
TEST_F(EngineFlowTest, GotoKeepsTheIncaseDepth) {
  Execution.ChosenItems.set(1);
  ASSERT_FALSE(PrescanAndRun({"INCASE Choice is", "=1: GOTO [POINT1]", ".TX", "[POINT1]", ".TA",
                              "ENDINCASE", ".TB"})
                   .ended);
  EXPECT_EQ(Trace(), "A B");
  EXPECT_EQ(Execution.IncaseDepth, 0);
}

TEST_F(EngineFlowTest, CallSavesAndReturnRestoresTheCallersState) {
  Execution.ChosenItems.set(7);
  flow_testing::SetScript(
      {"IF [YESORNO1] = N", "DO P", "ENDIF", "PROCEDURE P", "BEEP", "ENDPROCEDURE"});
  // Fills the procedure table that DO looks in. The lines are then executed one at a time, with
  // CurrentLine set by hand in place of AdvanceLine.
  ASSERT_FALSE(flow_testing::Capture([] { PrescanScript(); }).ended);
  Script.CurrentLine = 1;
  ExecuteLine();  // IF: depth 1
  Script.CurrentLine = 2;
  // Set by hand to a value unlike the IF depth of 1, so that swapped fields in the save or the
  // restore would show.
  Execution.IncaseDepth = 2;
  ExecuteLine();  // DO P
  // The call stops on the PROCEDURE line itself; in the run loop AdvanceLine then steps to the
  // first line of the body.
  EXPECT_EQ(Script.CurrentLine, 4);
  EXPECT_EQ(Execution.CurrentProcedure, 1);
  EXPECT_EQ(Execution.IfDepth, 0);
  EXPECT_EQ(Execution.IncaseDepth, 0);
  const ProcedureEntry& entry = Prescan.Procedures[1];
  EXPECT_EQ(entry.ReturnLine, 2);
  EXPECT_EQ(entry.Caller, kMainScript);
  EXPECT_EQ(entry.SavedIfDepth, 1);
  EXPECT_EQ(entry.SavedIncaseDepth, 2);
  EXPECT_TRUE(entry.SavedChoices.test(7));

  // Replaces the caller's choices, so the return has to put back the saved set as a whole: 7 is
  // there again and 9 is gone, not merged in.
  Execution.ChosenItems.reset();
  Execution.ChosenItems.set(9);  // a menu inside the body
  Script.CurrentLine = 6;
  ExecuteLine();  // ENDPROCEDURE
  EXPECT_EQ(Script.CurrentLine, 2);
  EXPECT_EQ(Execution.CurrentProcedure, kMainScript);
  EXPECT_EQ(Execution.IfDepth, 1);
  EXPECT_EQ(Execution.IncaseDepth, 2);
  EXPECT_TRUE(Execution.ChosenItems.test(7));
  EXPECT_FALSE(Execution.ChosenItems.test(9));
}

// ---- number stepping -----------------------------------------------------------------

struct StepCase {
  const char* name;
  std::string line;
  // Numbers are held as text, so the start value can also be empty or no number at all.
  std::string before;
  std::string after;
  friend void PrintTo(const StepCase& step, std::ostream* os) { *os << step.name; }
};

class NumberStepTest : public EngineFlowTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(NumberStepTest, StoresTheSteppedValue) {
  const StepCase& step = GetParam();
  SetNumberVariable(3, step.before);
  ASSERT_FALSE(PrescanAndRun({step.line}).ended);
  EXPECT_EQ(Variables.Numbers[3], step.after);
}

// Text that is no number counts as 0, so "abc" steps to 1. Hexadecimal is accepted but the result
// is stored in decimal: $10 is 16 and becomes 17. Stepping past either end of the signed 32-bit
// range wraps round and raises no error.
INSTANTIATE_TEST_SUITE_P(
    Steps, NumberStepTest,
    ::testing::Values(StepCase{"Increment41", "INCREMENTNUMBER [NUMBER3]", "41", "42"},
                      StepCase{"IncrementAbc", "INCREMENTNUMBER [NUMBER3]", "abc", "1"},
                      StepCase{"IncrementEmpty", "incrementnumber [number3]", "", "1"},
                      StepCase{"IncrementHex", "INCREMENTNUMBER [NUMBER3]", "$10", "17"},
                      StepCase{"Decrement41", "DECREMENTNUMBER [NUMBER3]", "41", "40"},
                      StepCase{"DecrementZero", "DECREMENTNUMBER [NUMBER3]", "0", "-1"},
                      StepCase{"IncrementWrapsAt32Bits", "INCREMENTNUMBER [NUMBER3]", "2147483647",
                               "-2147483648"},
                      StepCase{"DecrementWrapsAt32Bits", "DECREMENTNUMBER [NUMBER3]", "-2147483648",
                               "2147483647"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The two named variables live in the same Numbers array under fixed slots. The second is not set
// beforehand and steps from 0 to -1.
TEST_F(EngineFlowTest, StepsTheOtherNumberVariables) {
  SetNumberVariable(kExitCodeSlot, "2");
  ASSERT_FALSE(PrescanAndRun({"INCREMENTNUMBER [VANTIDOREXITCODE]",
                              "DECREMENTNUMBER [ADDITIONALSPACEREQUIRED]"})
                   .ended);
  EXPECT_EQ(Variables.Numbers[kExitCodeSlot], "3");
  EXPECT_EQ(Variables.Numbers[kAdditionalSpaceSlot], "-1");
}

// ---- DELAY, BEEP, ENDSCRIPT ----------------------------------------------------------

TEST_F(EngineFlowTest, DelayWaitsTheLow16BitsOfItsNumber) {
  struct DelayCase {
    std::string word;
    uint64_t ms;
  };
  for (const DelayCase& delay :
       {DelayCase{"1500", 1500}, DelayCase{"1,500", 1500}, DelayCase{"70000", 70000 - 65536},
        DelayCase{"abc", 0}, DelayCase{"", 0}}) {
    // The check reads the clock itself and not a difference, so it has to start from 0 each time
    // or the delays would add up.
    flow_testing::ResetMachine();
    ASSERT_FALSE(PrescanAndRun({"DELAY " + delay.word}).ended) << delay.word;
    EXPECT_EQ(platform::NowMs(), delay.ms) << delay.word;
  }
}

TEST_F(EngineFlowTest, BeepSoundsOnlyWhenSoundsAreOn) {
  ASSERT_FALSE(PrescanAndRun({"BEEP"}).ended);
  EXPECT_EQ(platform::Sound.beeps, 1);
  flow_testing::ResetMachine();
  // Has to follow the reset, which turns sounds on again and takes the beep count back to 0.
  ui::Look.SoundOn = false;
  ASSERT_FALSE(PrescanAndRun({"BEEP"}).ended);
  EXPECT_EQ(platform::Sound.beeps, 0);
}

// The attribute is read as hexadecimal without a $ sign. The silent BEEP shows that "setsound off"
// already holds for the lines after it.
TEST_F(EngineFlowTest, AppearanceInstructionsReachTheirHandlers) {
  ASSERT_FALSE(
      PrescanAndRun({"setsound off", "SETMAINBORDERTO DOUBLE", "SETPOPUPATTRTO 1E", "BEEP"}).ended);
  EXPECT_FALSE(ui::Look.SoundOn);
  EXPECT_EQ(ui::Look.PopupAttr, 0x1E);
  EXPECT_EQ(platform::Sound.beeps, 0);
  EXPECT_TRUE(ui::Prompts.BoxText[1].empty());  // nothing was unrecognised
}

// An ending chosen by the script is no fatal error, so the message is empty, and the line stays on
// SOLONG.
TEST_F(EngineFlowTest, SolongEndsTheRun) {
  flow_testing::TypeKeys("Enter Enter Enter N");
  const auto outcome = PrescanAndRun({"SOLONG", ".TX"});
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.line, 1);
}

TEST_F(EngineFlowTest, EndscriptEndsTheRunWithTheExitCode) {
  SetNumberVariable(kExitCodeSlot, "260");
  // Stays -1 if no RunEnd is thrown, which fails the check below.
  int status = -1;
  flow_testing::SetScript({"ENDSCRIPT", ".TX"});
  try {
    PrescanScript();
    flow_testing::RunLines();
  } catch (const platform::RunEnd& end) {
    // Caught here and not through Capture, which drops the status that FinishRun returns. An exit
    // code of 260 comes out as 4, since only the low 8 bits are kept: 260 - 256.
    status = sysfiles::FinishRun(end);
  }
  EXPECT_EQ(status, 4);
  EXPECT_EQ(Script.CurrentLine, 1);
  EXPECT_EQ(Trace(), "");
}

}  // namespace
}  // namespace engine
