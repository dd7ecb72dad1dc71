// Script faults as the user meets them: the error box naming the script line
// and the problem, one key, and the installer's end with the exit code the
// script set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"

namespace scenario {
namespace {

// A script with one fault and what the error box must say about it. Both suites of faults share
// this type and the check in ExpectFatalBox.
struct FaultCase {
  const char* name;
  std::vector<std::string> lines;
  // Counted from 1, as the position in lines plus one; it is the line the box must name, which for
  // a missing end is the line that opened the block.
  int line;
  std::string message;
  friend void PrintTo(const FaultCase& fault, std::ostream* os) { *os << fault.name; }
};

// Names the tests of both fault suites. GoogleTest accepts only letters, digits and underscores
// here, and no name twice within a suite.
std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  return info.param.name;
}

// Checks the box on the last screen and then the end of the run. A failed ASSERT leaves only this
// helper, not the test that called it, so the caller's later checks still run.
void ExpectFatalBox(const Result& r, const FaultCase& fault) {
  ASSERT_GE(r.frames.size(), 2u) << r.err;
  const Frame& box = LastScreen(r);
  EXPECT_TRUE(box.Contains(" We've encountered an error as follows:")) << box.Text();
  EXPECT_TRUE(box.Contains(FatalOnLine(fault.line))) << box.Text();
  EXPECT_TRUE(box.Contains(FatalMessage(fault.message))) << box.Text();
  EXPECT_EQ(r.Last().kind, "end");
  // Holds because no FaultCase sets the exit code. A script that sets one before its fault belongs
  // in the ExitCase table below.
  EXPECT_EQ(r.status, 0) << "[VANTIDOREXITCODE] was never set";
}

// ---- faults the pre-scan finds: nothing of the script has run --------------------

const char* const kFirstLine = ".T the first line ran";

std::vector<std::string> FiftyOneProcedures() {
  std::vector<std::string> lines = {kFirstLine};
  for (int n = 1; n <= 51; ++n) {
    lines.push_back("PROCEDURE Part" + std::to_string(n));
    lines.push_back("ENDPROCEDURE");
  }
  return lines;
}

class EngineStructureFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The check for the first line's text means something only if the script would have written it, so
// each case in this suite has to start with kFirstLine.
TEST_P(EngineStructureFaultTest, StopsBeforeTheFirstLineRuns) {
  Sandbox box;
  const Result r = RunScript(box, GetParam().lines, "Enter");
  ExpectFatalBox(r, GetParam());
  EXPECT_FALSE(r.AnyFrameContains("the first line ran"));
}

INSTANTIATE_TEST_SUITE_P(
    Prescan, EngineStructureFaultTest,
    ::testing::Values(
        FaultCase{"LabelDefinedTwice",
                  {kFirstLine, "[POINT3]", ".T between", "[POINT3]"},
                  4,
                  "redefined [POINTxx]"},
        FaultCase{"Label21", {kFirstLine, "[POINT21]"}, 2, "[POINTxx] out of range"},
        FaultCase{"LabelX", {kFirstLine, "[POINTX]"}, 2, "Invalid [PointXX]"},
        FaultCase{"FiftyFirstProcedure", FiftyOneProcedures(), 102, "too many procedures"},
        FaultCase{"ProcedureInAnOpenIf",
                  {kFirstLine, "IF [YESORNO1] = N", "PROCEDURE Setup", "ENDPROCEDURE", "ENDIF"},
                  3,
                  "unbalanced if/endif"},
        FaultCase{"EndifWithoutIf", {kFirstLine, "ENDIF"}, 2, "unbalanced if/endif"},
        FaultCase{"ProcedureWithoutItsEnd",
                  {kFirstLine, "PROCEDURE Setup", ".T body"},
                  2,
                  "missing endprocedure"}),
    CaseName);

// ---- faults met while the script runs --------------------------------------------

class EngineRunTimeFaultTest : public ::testing::TestWithParam<FaultCase> {};

// These scripts must get through the pre-scan, so their blocks are balanced and the fault shows
// only when its line is executed.
TEST_P(EngineRunTimeFaultTest, StopsOnTheLine) {
  Sandbox box;
  ExpectFatalBox(RunScript(box, GetParam().lines, "Enter"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Execution, EngineRunTimeFaultTest,
    ::testing::Values(
        FaultCase{"GotoOutOfAProcedure",
                  {"DO Setup", "[POINT1]", "PROCEDURE Setup", "GOTO [POINT1]", "ENDPROCEDURE"},
                  4,
                  "invalid goto in procedure SETUP"},
        FaultCase{"ExitInTheMainScript", {".T working", "EXIT"}, 2, "invalid \"exit\""},
        FaultCase{"EndprocedureWithoutProcedure", {"ENDPROCEDURE"}, 1, "unbalanced endprocedure"},
        FaultCase{"UnknownProcedure", {"DO Nothing"}, 1, "unknown procedure call"},
        FaultCase{"IncaseSelector300",
                  {"INCASE Choice is", "=1: .T one", "=300: .T many", "ENDINCASE"},
                  3,
                  "incase selector out of range"},
        FaultCase{"IncaseSelector0",
                  {"INCASE Choice is", "= 0 : .T none", "ENDINCASE"},
                  2,
                  "incase selector out of range"},
        FaultCase{"IncaseSelectorMinus1",
                  {"INCASE Choice is", "=-1: .T less", "ENDINCASE"},
                  2,
                  "incase selector out of range"},
        FaultCase{"IncrementingAText",
                  {"[STRING1] := 41", "INCREMENTNUMBER [STRING1]"},
                  2,
                  "only number variables can be incremented/decremented"},
        FaultCase{"NoTenthString", {"[STRING10] := x"}, 1, "unrecognized assignment: [STRING10]"},
        FaultCase{"FileExistsWithoutAPath",
                  {"IF FILEEXISTS README.TXT", "ENDIF"},
                  1,
                  "FileExists requires a full path"},
        FaultCase{"TrueYesNoLineOfFiveWords",
                  {"[YESORNO2] := Y", "IF [YESORNO2] = Y GOTO [POINT3]", "ENDIF", "[POINT3]"},
                  2,
                  "misplaced \"if\" statement part"},
        FaultCase{
            "DosVersionUnequal", {"IF DOSVERSION <> 5", "ENDIF"}, 1, "invalid comparison operator"},
        FaultCase{"DriveWithItsColon", {"IF FREESPACEONDRIVE C: > 1", "ENDIF"}, 1, "invalid drive"},
        // [STRING1] := [STRING1] stores the name itself; using it would expand it for ever.
        FaultCase{"SubstitutionCycle",
                  {"[STRING1] := [STRING1]", ".T [STRING1]"},
                  2,
                  "variable substitution does not end"}),
    CaseName);

// ---- the exit code ---------------------------------------------------------------

struct ExitCase {
  const char* name;
  std::vector<std::string> lines;
  // Empty when the script ends without waiting for a key; a fatal error needs one key, and an
  // unrecognised line needs an answer.
  std::string keys;
  // What the process returns, 0 to 255, not the value the script assigned.
  int status;
  friend void PrintTo(const ExitCase& exit, std::ostream* os) { *os << exit.name; }
};

class EngineExitCodeTest : public ::testing::TestWithParam<ExitCase> {};

// An exit status has only eight bits, so the variable is reduced modulo 256: 260 gives 4 and -1
// gives 255.
TEST_P(EngineExitCodeTest, IsTheVariableModulo256) {
  Sandbox box;
  const Result r = RunScript(box, GetParam().lines, GetParam().keys);
  ASSERT_FALSE(r.frames.empty()) << r.err;
  EXPECT_EQ(r.Last().kind, "end");
  EXPECT_EQ(r.status, GetParam().status) << LastScreen(r).Text();
}

// Where a script goes on to assign 9 after its ending, a status of 9 would show that lines still
// ran past the fatal error, ENDSCRIPT or the answer N. A value that is no number, such as "three",
// gives 0, the same as a variable that was never set.
INSTANTIATE_TEST_SUITE_P(
    Endings, EngineExitCodeTest,
    ::testing::Values(ExitCase{"Set260", {"[VANTIDOREXITCODE] := 260"}, "", 4},
                      ExitCase{"Set3ThenAFatalError",
                               {"[VANTIDOREXITCODE] := 3", "EXIT", "[VANTIDOREXITCODE] := 9"},
                               "Enter",
                               3},
                      ExitCase{"Minus1ThenEndScript",
                               {"[VANTIDOREXITCODE] := -1", "ENDSCRIPT", "[VANTIDOREXITCODE] := 9"},
                               "",
                               255},
                      ExitCase{"Letters", {"[VANTIDOREXITCODE] := three"}, "", 0},
                      ExitCase{"NeverSetAndAFatalError", {"EXIT"}, "Enter", 0},
                      ExitCase{
                          "SetThenAnUnrecognisedLineAnsweredNo",
                          {"[VANTIDOREXITCODE] := 5", "GO TO [POINT1]", "[VANTIDOREXITCODE] := 9"},
                          "N",
                          5}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scenario
