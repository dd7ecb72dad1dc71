/*
 * Checks the pass that reads a whole script before it runs and fills the Prescan tables with
 * labels, procedures and IF/ENDIF pairs. A test hands script lines to PrescanOnly, whose outcome
 * tells whether a fatal error ended the pass, with which message and on which line. After a clean
 * pass the tests read the global Prescan and Script state, directly or through LabelLine and
 * FindIfEntry. Script lines, procedure entries and IF numbers count from 1. Parameter tables cover
 * faults, label spellings and block shapes, while single tests cover limits, substitution and
 * state left by an earlier pass.
 */
#include "engine/prescan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_flow_fixture.h"

namespace engine {
namespace {

using flow_testing::EngineFlowTest;
using flow_testing::PrescanOnly;

std::vector<std::string> Procedures(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) {
    lines.push_back("PROCEDURE P" + std::to_string(n));
    lines.push_back("ENDPROCEDURE");
  }
  return lines;
}

// One script that must end the pass. The line is the script line the outcome has to blame, counted
// from 1, and PrintTo makes GoogleTest show the case name instead of the struct's raw contents.
struct FaultCase {
  const char* name;
  std::vector<std::string> lines;
  std::string message;
  int line;
  friend void PrintTo(const FaultCase& fault, std::ostream* os) { *os << fault.name; }
};

class PrescanFaultTest : public EngineFlowTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PrescanFaultTest, StopsWithTheMessageOnTheOffendingLine) {
  const FaultCase& fault = GetParam();
  const flow_testing::Outcome outcome = PrescanOnly(fault.lines);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, fault.message);
  EXPECT_EQ(outcome.line, fault.line);
}

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases = {
      {"LabelTwice", {"[POINT3]", "BEEP", "[POINT3]"}, "redefined [POINTxx]", 3},
      {"LabelTwiceInOtherSpelling", {"[POINT3]", "[point 03]"}, "redefined [POINTxx]", 2},
      {"Label21", {"BEEP", "[POINT21]"}, "[POINTxx] out of range", 2},
      {"Label0", {"[POINT0]"}, "[POINTxx] out of range", 1},
      {"LabelNegative", {"[POINT-1]"}, "[POINTxx] out of range", 1},
      {"LabelNotANumber", {"[POINTX]"}, "Invalid [PointXX]", 1},
      {"LabelWithoutBracket", {"[POINT5"}, "Invalid [PointXX]", 1},
      {"LabelEmpty", {"[POINT]"}, "Invalid [PointXX]", 1},
      {"ProcedureInOpenIf",
       {"IF [YESORNO1] = Y", "PROCEDURE P", "ENDPROCEDURE", "ENDIF"},
       "unbalanced if/endif",
       2},
      {"EndifWithoutIf", {"BEEP", "ENDIF"}, "unbalanced if/endif", 2},
      {"MoreEndifsThanIfs", {"IF [YESORNO1] = Y", "ENDIF", "ENDIF"}, "unbalanced if/endif", 3},
      {"ProcedureOnLastLine", {"BEEP", "PROCEDURE P"}, "missing endprocedure", 2},
      {"ProcedureWithoutEnd", {"PROCEDURE P", "BEEP", "ENDPROC"}, "missing endprocedure", 1},
  };
  std::vector<std::string> too_many = Procedures(50);
  too_many.push_back("PROCEDURE P51");
  too_many.push_back("ENDPROCEDURE");
  cases.push_back({"FiftyFirstProcedure", too_many, "too many procedures", 101});
  return cases;
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Faults, PrescanFaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct LabelCase {
  const char* text;
  uint8_t number;
  friend void PrintTo(const LabelCase& label, std::ostream* os) { *os << label.text; }
};

class LabelSpellingTest : public EngineFlowTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelSpellingTest, DefinesTheLabelItsNumberReads) {
  const LabelCase& label = GetParam();
  ASSERT_FALSE(PrescanOnly({"BEEP", label.text}).ended);
  EXPECT_TRUE(Prescan.DefinedLabels.test(label.number));
  EXPECT_EQ(Prescan.DefinedLabels.count(), 1u);
  EXPECT_EQ(LabelLine(label.number), 2);
}

// The spellings cover lower case, a blank or zero before the number, a hexadecimal number ($0A
// reads as 10) and text after the bracket. 20 is the highest label, as 21 is a fault in the table
// above.
INSTANTIATE_TEST_SUITE_P(Spellings, LabelSpellingTest,
                         ::testing::Values(LabelCase{"[point5]", 5}, LabelCase{"[POINT 7]", 7},
                                           LabelCase{"[POINT07]", 7}, LabelCase{"[POINT$0A]", 10},
                                           LabelCase{"[POINT20] with a remark", 20}));

// Label numbers are 8-bit: [POINT261] is label 5, as the low byte of 261.
TEST_F(EngineFlowTest, LabelNumberKeepsTheLowByte) {
  // The range check sees the number after the cut: 261 - 256 = 5 passes, while 21 is refused as
  // out of range.
  ASSERT_FALSE(PrescanOnly({"[POINT261]"}).ended);
  EXPECT_TRUE(Prescan.DefinedLabels.test(5));
}

TEST_F(EngineFlowTest, LabelLineOfAnUndefinedLabelIsFatal) {
  ASSERT_FALSE(PrescanOnly({"[POINT2]"}).ended);
  // Label 2 exists, so the table is not empty when label 3 is looked up. Capture turns the fatal
  // end into an outcome the test can read.
  const auto outcome = flow_testing::Capture([] { LabelLine(3); });
  EXPECT_EQ(outcome.fatal, "invalid goto [POINT]");
}

TEST_F(EngineFlowTest, FiftyProceduresAreAccepted) {
  std::vector<std::string> lines = Procedures(50);
  lines.insert(lines.begin(), "BEEP");
  ASSERT_FALSE(PrescanOnly(lines).ended);
  ASSERT_EQ(Prescan.ProcedureCount, 50);
  EXPECT_EQ(Prescan.Procedures[1].Name, "P1");
  EXPECT_EQ(Prescan.Procedures[1].StartLine, 2);
  EXPECT_EQ(Prescan.Procedures[1].EndLine, 3);
  EXPECT_EQ(Prescan.Procedures[50].Name, "P50");
  EXPECT_EQ(Prescan.Procedures[50].StartLine, 100);
  EXPECT_EQ(Prescan.Procedures[50].EndLine, 101);
  // A pass that runs to its end leaves the current line on the last line of the script, here 101.
  EXPECT_EQ(Script.CurrentLine, Script.LineCount);
}

TEST_F(EngineFlowTest, ProcedureEntryTakesTheUpperCaseNameAndTheFirstEnd) {
  ASSERT_FALSE(
      PrescanOnly({"procedure   Setup   extra", "  BEEP", "endprocedure here", "ENDPROCEDURE"})
          .ended);
  ASSERT_EQ(Prescan.ProcedureCount, 1);
  const ProcedureEntry& entry = Prescan.Procedures[1];
  EXPECT_EQ(entry.Name, "SETUP");
  EXPECT_EQ(entry.StartLine, 1);
  EXPECT_EQ(entry.EndLine, 3);
  EXPECT_EQ(entry.Caller, 0);
  EXPECT_TRUE(entry.SavedChoices.none());
}

TEST_F(EngineFlowTest, ProcedureNameIsCutTo80Characters) {
  const std::string name(90, 'N');
  ASSERT_FALSE(PrescanOnly({"PROCEDURE " + name, "ENDPROCEDURE"}).ended);
  // A long name is shortened without a fatal error, so names that differ only after character 80
  // end up equal in the table.
  EXPECT_EQ(Prescan.Procedures[1].Name, std::string(80, 'N'));
}

TEST_F(EngineFlowTest, ProcedureAfterAClosedIfIsAccepted) {
  EXPECT_FALSE(PrescanOnly({"IF [YESORNO1] = Y", "ENDIF", "PROCEDURE P", "ENDPROCEDURE"}).ended);
  EXPECT_EQ(Prescan.ProcedureCount, 1);
}

// Both are script lines counted from 1. An endif_line of 0 stands for an IF still open when the
// script ends.
struct IfPair {
  int if_line;
  int endif_line;
};

struct BlockCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<IfPair> pairs;  // in the order of the IF lines
  friend void PrintTo(const BlockCase& block, std::ostream* os) { *os << block.name; }
};

class IfTableTest : public EngineFlowTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(IfTableTest, PairsEveryIfWithItsEndif) {
  const BlockCase& block = GetParam();
  ASSERT_FALSE(PrescanOnly(block.lines).ended);
  ASSERT_EQ(Prescan.IfCount, block.pairs.size());
  for (std::size_t i = 0; i < block.pairs.size(); ++i) {
    const IfEntry* entry = FindIfEntry(static_cast<int>(i) + 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Number, i + 1);
    EXPECT_EQ(entry->IfLine, block.pairs[i].if_line) << "IF number " << i + 1;
    EXPECT_EQ(entry->EndifLine, block.pairs[i].endif_line) << "IF number " << i + 1;
  }
  // Numbers just outside the table on either side must give a null pointer, not a neighbouring
  // entry.
  EXPECT_EQ(FindIfEntry(0), nullptr);
  EXPECT_EQ(FindIfEntry(static_cast<int>(block.pairs.size()) + 1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, IfTableTest,
    ::testing::Values(
        BlockCase{
            "InSequence", {"IF A = 1", "BEEP", "ENDIF", "IF B = 2", "ENDIF"}, {{1, 3}, {4, 5}}},
        BlockCase{"Nested", {"IF A = 1", "IF B = 2", "BEEP", "ENDIF", "ENDIF"}, {{1, 5}, {2, 4}}},
        BlockCase{"LowerCaseAndBlanks", {"   if  A = 1", "endif  "}, {{1, 2}}},
        // "IFFY" is no IF line: the keyword needs its blank.
        BlockCase{"IfNeedsItsBlank", {"IFFY", "IF A = 1", "ENDIF"}, {{2, 3}}},
        BlockCase{"IfInDialogIsText",
                  {"DIALOG 1", "IF this is text", "ENDDIALOG", "IF A = 1", "ENDIF"},
                  {{4, 5}}},
        BlockCase{"EndifInTextboxIsText",
                  {"IF A = 1", "TEXTBOX", "ENDIF in text", "ENDTEXTBOX", "ENDIF"},
                  {{1, 5}}},
        BlockCase{"IfInAppendfileAndSupportInformation",
                  {"APPENDFILE X", "IF x", "ENDAPPENDFILE", "SETSUPPORTINFORMATION", "IF y",
                   "ENDIF", "ENDSETSUPPORTINFORMATION"},
                  {}},
        BlockCase{
            "IfAfterAnIncaseOption",
            {"INCASE Choice is", "=2:IF A = 1", "ENDIF", "= 3 : if B = 1", "ENDIF", "ENDINCASE"},
            {{2, 3}, {4, 5}}},
        // A missing ENDIF at the end of the script is accepted here.
        BlockCase{"OpenAtTheEnd", {"IF A = 1", "BEEP"}, {{1, 0}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(EngineFlowTest, MoreThan255IfBlocksKeepTheirPairsAndCounts) {
  std::vector<std::string> lines;
  for (int n = 0; n < 300; ++n) {
    lines.push_back("IF A = 1");
    lines.push_back("ENDIF");
  }
  // After 300 closed blocks the IF and ENDIF counts still agree.
  lines.push_back("PROCEDURE P");
  lines.push_back("ENDPROCEDURE");
  ASSERT_FALSE(PrescanOnly(lines).ended);
  ASSERT_EQ(Prescan.IfCount, 300);
  const IfEntry* last = FindIfEntry(300);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->IfLine, 599);
  EXPECT_EQ(last->EndifLine, 600);
}

TEST_F(EngineFlowTest, PrescanSeesSubstitutedLines) {
  // The label exists only in the variable's value, so it is found only if substitution comes
  // before the scan of the line.
  SetStringVariable(1, "[POINT4]");
  ASSERT_FALSE(PrescanOnly({"BEEP", "[STRING1]"}).ended);
  EXPECT_TRUE(Prescan.DefinedLabels.test(4));
}

// The second script defines label 1 again. If the label table were not cleared between passes,
// this would end with the redefinition error, and old procedures and IF blocks would still be
// counted.
TEST_F(EngineFlowTest, PrescanStartsFromEmptyTables) {
  ASSERT_FALSE(PrescanOnly({"[POINT1]", "IF A = 1", "ENDIF", "PROCEDURE P", "ENDPROCEDURE"}).ended);
  ASSERT_FALSE(PrescanOnly({"[POINT1]"}).ended);
  EXPECT_EQ(Prescan.ProcedureCount, 0);
  EXPECT_EQ(Prescan.IfCount, 0);
  EXPECT_EQ(Prescan.DefinedLabels.count(), 1u);
}

TEST_F(EngineFlowTest, EmptyScriptScansNothing) {
  ASSERT_FALSE(PrescanOnly({}).ended);
  EXPECT_EQ(Script.CurrentLine, 0);
}

}  // namespace
}  // namespace engine
