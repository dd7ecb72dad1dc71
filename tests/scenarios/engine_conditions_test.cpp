// IF conditions on a given machine: the script writes which branch it took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"

namespace scenario {
namespace {

// One IF condition, the machine it is asked on and the expected answer. The name also becomes part
// of the test's name, so it may hold only letters, digits and underscores and must be unique in
// the suite.
struct ConditionCase {
  const char* name;
  std::string condition;
  std::vector<std::string> machine;  // host options; "@C" stands for the sandbox's drive C
  bool holds;
  // GoogleTest finds this by argument-dependent lookup and prints the case name in failures
  // instead of the raw bytes of the struct.
  friend void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }
};

// Works on its own copy of the options, because the sandbox's path is known only once the test
// runs. "@C,free=2000000" becomes "C=", the path of drive_c and ",free=2000000"; options without
// the "@C" prefix pass through unchanged.
std::vector<std::string> MachineIn(const Sandbox& box, std::vector<std::string> options) {
  for (std::string& option : options)
    if (option.rfind("@C", 0) == 0) option = "C=" + box.Dir("drive_c").string() + option.substr(2);
  return options;
}

class EngineConditionTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(EngineConditionTest, TakesTheBranch) {
  const ConditionCase& c = GetParam();
  Sandbox box;
  box.Write("drive_c/README.TXT", "read me\r\n");
  // Both branches write one line and the line after ENDIF another, so the screen tells which
  // branch ran and that the script went on. PRESSANYKEY holds that screen until the Enter.
  const Result r = RunScript(
      box, {"IF " + c.condition, ".T then", "ELSE", ".T else", "ENDIF", ".T after", "PRESSANYKEY"},
      "Enter", MachineIn(box, c.machine));
  ASSERT_GE(r.frames.size(), 2u) << r.err;
  const Frame& screen = LastScreen(r);
  // Comparing both rows exactly also catches a script that runs both branches: " else" would then
  // stand on the second row, where " after" belongs.
  EXPECT_EQ(Trimmed(screen.rows[0]), c.holds ? " then" : " else") << screen.Text();
  EXPECT_EQ(Trimmed(screen.rows[1]), " after") << screen.Text();
  EXPECT_EQ(r.status, 0);
}

// Several cases sit on a boundary: 3.30 equals 3.3, so "=" holds and ">" does not, and exactly
// 1,000,000 free bytes are not more than 1,000,000. The lower-case FILEEXISTS case expects false,
// so it shows that the line is accepted, not that it finds a file.
INSTANTIATE_TEST_SUITE_P(
    Machines, EngineConditionTest,
    ::testing::Values(
        ConditionCase{
            "AtLeastDos33OnDos330", "DOSVERSION >= 3.3", {"--set", "dos_version=3.30"}, true},
        ConditionCase{
            "AtLeastDos33OnDos5", "DOSVERSION >= 3.3", {"--set", "dos_version=5.0"}, true},
        ConditionCase{"Dos330Is33", "DOSVERSION = 3.3", {"--set", "dos_version=3.30"}, true},
        ConditionCase{
            "Dos330IsNotAbove33", "DOSVERSION > 3.3", {"--set", "dos_version=3.30"}, false},
        ConditionCase{"Dos5IsBelow6", "DOSVERSION < 6", {"--set", "dos_version=5.0"}, true},
        ConditionCase{"NoEmsDriver", "EMSVERSION > 0", {"--set", "ems_version=0"}, false},
        ConditionCase{"Ems40", "EMSVERSION >= 4", {"--set", "ems_version=4.0"}, true},
        ConditionCase{"TwoMillionBytesFree",
                      "FREESPACEONDRIVE C > 1,000,000",
                      {"--drive", "@C,free=2000000"},
                      true},
        ConditionCase{"ExactlyAMillionBytesFree",
                      "FREESPACEONDRIVE C > 1,000,000",
                      {"--drive", "@C,free=1000000"},
                      false},
        ConditionCase{"FileOnDriveC", "FILEEXISTS C:\\README.TXT", {}, true},
        ConditionCase{"NoSuchFileOnDriveC", "fileexists c:\\readme.doc", {}, false},
        // Five words are a fault only when the answer is yes.
        ConditionCase{
            "YesNoLineOfFiveWordsThatIsFalse", "[YESORNO2] = Y GOTO [POINT3]", {}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace scenario
