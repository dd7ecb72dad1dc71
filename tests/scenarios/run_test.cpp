// RUN where no program needs to run: the fatal messages of its checks, a
// rectangle that is no rectangle, a program that is not there, and the
// results before any program ran. The programs themselves run in
// programs_test.cpp.
#include <gtest/gtest.h>

#include "scenarios/program_scenario.h"

namespace scenario {
namespace {

// ---- the checks ----

struct FatalCase {
  const char* what;
  std::string line;
  std::string message;
};

void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.what;
}

class RunScriptRefused : public ::testing::TestWithParam<FatalCase> {};

TEST_P(RunScriptRefused, WithTheFatalBox) {
  const FatalCase& c = GetParam();
  ProgramMachine m;
  const Result r = m.Run({c.line}, "Enter");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.AnyFrameContains(FatalOnLine(2))) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains(FatalMessage(c.message))) << LastScreen(r).Text();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RunScriptRefused,
    ::testing::Values(FatalCase{"NoFullPath", "RUN SETUP.EXE",
                                "Run instruction requires full path to executable"},
                      FatalCase{"NoExtension", "RUN C:\\SETUP",
                                "Run instruction requires file extension .COM or .EXE"}),
    CaseWhat());

// ---- results without a program run ----

TEST(Programs, NoProgramRunYetGivesZeros) {
  ProgramMachine m;
  const Result r = m.Run(ThenResults({}), "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains(Results(0, 0)));
}

struct StartCase {
  const char* what;
  std::string run;
  int start_result;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.what;
}

class RunNotStarted : public ::testing::TestWithParam<StartCase> {};

TEST_P(RunNotStarted, TheStartResultForTheConditions) {
  const StartCase& c = GetParam();
  ProgramMachine m;
  const Result r = m.Run(ThenResults({c.run + " NOPROMPT"}), "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains(Results(0, c.start_result))) << LastScreen(r).Text();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RunNotStarted,
    ::testing::Values(
        StartCase{"FileNotFound", "RUN C:\\PROGS\\NONE.COM", 2},
        // A right edge left of the left one, a bottom above the top.
        StartCase{"BadRectangle", "RUN C:\\PROGS\\EXIT3.COM @XY(70,5) @XY(10,12)", 99},
        StartCase{"BottomAboveTop", "RUN C:\\PROGS\\EXIT3.COM @XY(10,12) @XY(70,5)", 99}),
    CaseWhat());

}  // namespace
}  // namespace scenario
