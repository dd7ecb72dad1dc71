/*
 * Runs small scripts through the word splitter, the pre-scan and the run loop, and judges them by
 * the text left on the screen, the fatal report or the question box. Most cases go through
 * PrescanAndRun, which sets the script, pre-scans it and executes it line by line; the text-output
 * tests execute one line directly at a chosen cursor position. The engine keeps its state in
 * globals (Script, Execution, Loading, ui::Prompts), so the fixture resets them around each test.
 * State a case depends on, such as chosen menu items or typed keys, has to be set after that reset
 * and before the run.
 */
#include "engine/execute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "engine/engine_flow_fixture.h"

namespace engine {
namespace {

using flow_testing::EngineFlowTest;
using flow_testing::PrescanAndRun;
using flow_testing::Trace;

// ---- SplitWords --------------------------------------------------------------

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> words;
  // GoogleTest finds this friend through the argument's type and prints the case name in failures
  // instead of the raw bytes of the struct.
  friend void PrintTo(const SplitCase& split, std::ostream* os) { *os << split.name; }
};

// Joins the resetting fixture with the case parameter, so each case runs as its own test and
// starts without the words of the one before.
class SplitWordsTest : public EngineFlowTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitWordsTest, SplitsAtBlanksAndKeepsQuotedBlanks) {
  const SplitCase& split = GetParam();
  SplitWords(split.text);
  std::vector<std::string> words;
  // Words are numbered from 1. Collecting exactly WordCount of them lets one vector comparison
  // check both the count and the texts.
  for (int n = 1; n <= Execution.WordCount; ++n) words.push_back(Word(n));
  EXPECT_EQ(words, split.words) << "text: " << split.text;
}

// The table is built in a function because two cases need computed strings. An empty text still
// counts as one word, an empty one. In the cut case 80 a's and 20 b's give a word of 80 a's and
// one of only 19 b's: one character is used up at the cut, where a blank would normally stand.
std::vector<SplitCase> SplitCases() {
  std::vector<SplitCase> cases = {
      {"Blanks", "A  B   C", {"A", "B", "C"}},
      {"LeadingAndTrailingBlanks", "   A B   ", {"A", "B"}},
      {"KeepsCase", "goto [point1]", {"goto", "[point1]"}},
      {"QuotedWord", "DIALOG \"two  words\" x", {"DIALOG", "two  words", "x"}},
      {"UnclosedQuote", "A \"b c", {"A", "b c"}},
      {"CharacterAfterClosingQuoteIsDropped", "\"a b\"c d", {"a b", "d"}},
      {"EmptyQuotedWordTakesTheTextAfterIt", "A \"\"xyz w", {"A", "xyz", "w"}},
      {"EmptyText", "", {""}},
  };
  std::string many;
  std::vector<std::string> first_twenty;
  // Builds 22 words but expects only W1 to W20; the two left over are dropped without an error.
  for (int n = 1; n <= 22; ++n) {
    many += "W" + std::to_string(n) + " ";
    if (n <= 20) first_twenty.push_back("W" + std::to_string(n));
  }
  cases.push_back({"AtMostTwentyWords", many, first_twenty});
  // A word is cut to 80 characters, and the split goes on from the stored
  // length: the rest of a long word becomes the next word.
  cases.push_back({"LongWordIsCut",
                   std::string(80, 'a') + std::string(20, 'b') + " c",
                   {std::string(80, 'a'), std::string(19, 'b'), "c"}});
  return cases;
}

// The lambda turns the case name into the test name, so names have to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SplitWordsTest, ::testing::ValuesIn(SplitCases()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A short line after a long one must not see old words. The unused slots are checked directly as
// well as through Word, because a handler that reads a missing operand has to get an empty string,
// not the operand of an earlier line.
TEST_F(EngineFlowTest, SplitWordsClearsTheWordsOfTheLineBefore) {
  SplitWords("A B C D");
  SplitWords("E");
  EXPECT_EQ(Execution.WordCount, 1);
  EXPECT_EQ(Execution.Words[2], "");
  EXPECT_EQ(Execution.Words[4], "");
  EXPECT_EQ(Word(2), "");
  // The span covers only the words in use, not the whole fixed array.
  EXPECT_EQ(WordSpan().size(), 1u);
}

// ---- structural lines --------------------------------------------------------

struct RunCase {
  const char* name;
  std::vector<std::string> lines;
  std::string trace;  // the .T texts written, in order
  // Menu items marked as chosen before the run. The default lets cases without an INCASE leave it
  // out.
  std::set<int> chosen = {};
  friend void PrintTo(const RunCase& run, std::ostream* os) { *os << run.name; }
};

// Used by both the IF and the INCASE tables below, which differ only in whether they preset chosen
// items.
class RunTraceTest : public EngineFlowTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTraceTest, RunsTheLinesItShould) {
  const RunCase& run = GetParam();
  // Set ahead of PrescanAndRun, so the choices have to survive the pre-scan to be there when
  // INCASE looks at them.
  for (int item : run.chosen) Execution.ChosenItems.set(static_cast<std::size_t>(item));
  const flow_testing::Outcome outcome = PrescanAndRun(run.lines);
  ASSERT_FALSE(outcome.ended) << "fatal: " << outcome.fatal << " on line " << outcome.line;
  EXPECT_EQ(Trace(), run.trace);
  // Each script here closes its blocks, so a depth other than 0 means a block was entered or left
  // without being counted.
  EXPECT_EQ(Execution.IfDepth, 0);
  EXPECT_EQ(Execution.IncaseDepth, 0);
}

// After the reset the YESORNO variables compare equal to N, so "= N" is the true condition and "=
// Y" the false one. Skipping a false part has to count nested IFs: in
// NestedElseInSkippedPartIsNotTaken the first ELSE belongs to the inner IF, and only the second
// one starts the part that prints C. Lines inside a text box or support information are plain
// text; if "IF text" were counted, the skip would take the real ENDIF for the inner one and run on
// past it.
INSTANTIATE_TEST_SUITE_P(
    IfBlocks, RunTraceTest,
    ::testing::Values(
        RunCase{"LowerCaseIf", {"if [YESORNO1] = N", ".TA", "endif", ".TB"}, "A B"},
        RunCase{"TrueWithElse", {"IF [YESORNO1] = N", ".TA", "ELSE", ".TB", "ENDIF", ".TC"}, "A C"},
        RunCase{
            "FalseWithElse", {"IF [YESORNO1] = Y", ".TA", "ELSE", ".TB", "ENDIF", ".TC"}, "B C"},
        RunCase{"FalseWithoutElse", {"IF [YESORNO1] = Y", ".TA", "ENDIF", ".TC"}, "C"},
        RunCase{"NestedIfInSkippedPartIsCounted",
                {"IF [YESORNO1] = Y", "IF [YESORNO1] = N", ".TA", "ENDIF", ".TB", "ENDIF", ".TC"},
                "C"},
        RunCase{"NestedElseInSkippedPartIsNotTaken",
                {"IF [YESORNO1] = Y", "IF [YESORNO1] = N", ".TA", "ELSE", ".TB", "ENDIF", "ELSE",
                 ".TC", "ENDIF", ".TD"},
                "C D"},
        RunCase{"NestedTrueBlocks",
                {"IF [YESORNO1] = N", "IF [YESORNO2] = N", ".TA", "ENDIF", ".TB", "ENDIF", ".TC"},
                "A B C"},
        RunCase{"IfInSkippedTextboxIsText",
                {"IF [YESORNO1] = Y", "TEXTBOX", "IF text", "ENDTEXTBOX", ".TA", "ENDIF", ".TB"},
                "B"},
        RunCase{"IfInSkippedSupportInformationIsText",
                {"IF [YESORNO1] = Y", "SETSUPPORTINFORMATION", "If this fails, call us",
                 "ENDSETSUPPORTINFORMATION", ".TA", "ENDIF", ".TB"},
                "B"},
        RunCase{
            "CommentsLabelsAndBlankLines", {";; a comment", "[POINT1]", "", "   ", ".TA"}, "A"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// An option runs from its selector line to the next selector, and the search then goes on, so
// several chosen options run in script order: with 2 and 3 chosen the trace is B B2 C C2. The
// instruction may stand on the selector line itself, blanks around the number are allowed, and $2
// is read as hexadecimal. A selector that is no number is passed over while the first chosen
// option is still being looked for; after a chosen option it is fatal, as the fault table below
// shows.
INSTANTIATE_TEST_SUITE_P(
    IncaseBlocks, RunTraceTest,
    ::testing::Values(
        RunCase{"ChosenOptionsRunInOrder",
                {"INCASE Choice is", "=1: .TA", ".TA2", "=2: .TB", ".TB2", "= 3 : .TC", ".TC2",
                 "ENDINCASE", ".TD"},
                "B B2 C C2 D",
                {2, 3}},
        RunCase{"NoChosenOptionSkipsTheBlock",
                {"INCASE Choice is", "=1: .TA", ".TA2", "=2: .TB", "ENDINCASE", ".TD"},
                "D"},
        RunCase{"EmptyBlock", {"incase choice IS", "  endincase  ", ".TD"}, "D", {1}},
        RunCase{"SelectorInHexadecimal",
                {"INCASE Choice is", "=$1: .TA", "=$2: .TB", "ENDINCASE"},
                "B",
                {2}},
        RunCase{"SelectorThatIsNoNumberIsPassedOverAtTheStart",
                {"INCASE Choice is", "=X: .TA", "=2: .TB", "ENDINCASE"},
                "B",
                {2}},
        RunCase{"LastOptionRunsToTheEnd",
                {"INCASE Choice is", "=1: .TA", "=2: .TB", ".TB2", "ENDINCASE", ".TC"},
                "B B2 C",
                {2}},
        RunCase{"ConditionInAnOption",
                {"INCASE Choice is", "=1: IF [YESORNO1] = N", ".TA", "ENDIF", "=2: .TB",
                 "ENDINCASE", ".TC"},
                "A C",
                {1}},
        RunCase{"ConditionInALaterOption",
                {"INCASE Choice is", "=1: .TA", "=2: if [YESORNO1] = Y", ".TB", "ELSE", ".TC",
                 "ENDIF", "ENDINCASE", ".TD"},
                "A C D",
                {1, 2}},
        RunCase{
            "AssignmentInAnOption",
            {"INCASE Choice is", "=1: .TA", "=2: [STRING1] := hello", "ENDINCASE", ".T[STRING1]"},
            "A hello",
            {1, 2}},
        RunCase{"CommentInAnOption",
                {"INCASE Choice is", "=1: ;; nothing", "=2:", "ENDINCASE", ".TD"},
                "D",
                {1, 2}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct FatalCase {
  const char* name;
  std::vector<std::string> lines;
  std::string message;
  // The value of CurrentLine when the run stopped, counted from 1; it can lie beyond the end of
  // the script.
  int line;
  std::set<int> chosen = {};
  friend void PrintTo(const FatalCase& fatal, std::ostream* os) { *os << fatal.name; }
};

class RunFatalTest : public EngineFlowTest, public ::testing::WithParamInterface<FatalCase> {};

// Checks the message and the line together, since several faults share a message and differ only
// in where they are found.
TEST_P(RunFatalTest, StopsWithTheMessage) {
  const FatalCase& fatal = GetParam();
  for (int item : fatal.chosen) Execution.ChosenItems.set(static_cast<std::size_t>(item));
  const flow_testing::Outcome outcome = PrescanAndRun(fatal.lines);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, fatal.message);
  EXPECT_EQ(outcome.line, fatal.line);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunFatalTest,
    ::testing::Values(
        FatalCase{"SelectorOver255",
                  {"INCASE Choice is", "=300: .TA", "ENDINCASE"},
                  "incase selector out of range",
                  2},
        FatalCase{"SelectorZero",
                  {"INCASE Choice is", "=0: .TA", "ENDINCASE"},
                  "incase selector out of range",
                  2},
        FatalCase{"SelectorNegative",
                  {"INCASE Choice is", "=1: .TA", "=-1: .TB", "ENDINCASE"},
                  "incase selector out of range",
                  3},
        FatalCase{"SelectorOutOfRangeAfterAChosenOption",
                  {"INCASE Choice is", "=1: .TA", "=300: .TB", "ENDINCASE"},
                  "incase selector out of range",
                  3,
                  {1}},
        FatalCase{"SelectorThatIsNoNumberAfterAChosenOption",
                  {"INCASE Choice is", "=1: .TA", "=X: .TB", "ENDINCASE"},
                  "invalid case selector",
                  3,
                  {1}},
        FatalCase{
            "IncaseWithoutEnd", {"INCASE Choice is", "=1: .TA"}, "advancing past end of script", 4},
        FatalCase{"InstructionOnElse",
                  {"IF [YESORNO1] = N", ".TA", "ELSE BEEP", "ENDIF"},
                  "instruction on \"Else\" line",
                  3},
        FatalCase{"InstructionOnElseFoundBySkip",
                  {"IF [YESORNO1] = Y", ".TA", "ELSE BEEP", "ENDIF"},
                  "instruction on \"Else\" line",
                  3},
        FatalCase{
            "IfWithoutEndif", {"IF [YESORNO1] = Y", ".TA"}, "advancing past end of script", 4},
        FatalCase{"StrictTextLine",
                  {".TInstall to INSTALLATIONDRIVE"},
                  "undefined installation drive",
                  1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The inner ELSE is reached after its true part, skips to the inner ENDIF and takes the depth from
// 2 back to 1. The outer IF has no ENDIF, yet the run ends normally: a missing ENDIF is fatal only
// when a skip has to search for it.
TEST_F(EngineFlowTest, IfAndElseLeaveTheDepthAsBefore) {
  ASSERT_FALSE(PrescanAndRun(
                   {"IF [YESORNO1] = N", "IF [YESORNO1] = N", ".TA", "ELSE", ".TB", "ENDIF", ".TC"})
                   .ended);
  EXPECT_EQ(Trace(), "A C");
  EXPECT_EQ(Execution.IfDepth, 1);  // the outer block is still open
}

// ---- text-output lines ---------------------------------------------------------

class TextOutputTest : public EngineFlowTest {
 protected:
  // Executes one line without the pre-scan or the run loop, so the cursor can be placed first and
  // is still where the line left it afterwards. Nothing catches a RunEnd here; a line that ends
  // the run fails the test.
  void RunLineAt(const std::string& line, int x, int y) {
    flow_testing::SetScript({line});
    // SetScript leaves CurrentLine at 0, the unused slot before the first line.
    Script.CurrentLine = 1;
    platform::GotoXY(x, y);
    ExecuteLine();
  }
  // Returns the whole row untrimmed, so that an index in the string is the screen column less one.
  static std::string Row(int row) {
    std::string text;
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      text += static_cast<char>(platform::ReadCell(row, col).ch);
    }
    return text;
  }
};

TEST_F(TextOutputTest, PlacesTheTextByItsLetter) {
  struct Placement {
    std::string line;
    int cursor_column;
    int column;
  };
  for (const Placement& placement :
       {Placement{".TXY", 10, 10}, Placement{".tXY", 10, 10}, Placement{".LXY", 10, 1},
        Placement{".lXY", 10, 1}, Placement{".IXY", 10, 3}, Placement{".iXY", 10, 3},
        // Padded to the window's right edge as a 0-based column (79), less one.
        Placement{".RXY", 1, 77}, Placement{".rXY", 1, 77}}) {
    // Without a reset, the text of an earlier letter would still be on row 5 and find could report
    // that one.
    flow_testing::ResetMachine();
    RunLineAt(placement.line, placement.cursor_column, 5);
    EXPECT_EQ(Row(5).find("XY"), static_cast<std::size_t>(placement.column - 1)) << placement.line;
    EXPECT_EQ(platform::WhereY(), 6) << placement.line << ": the line is ended";
    EXPECT_EQ(platform::WhereX(), 1) << placement.line;
  }
}

// Measures the blank margins on both sides. On 80 columns, ABCD at indexes 38 to 41 leaves 38 on
// each side; a difference of up to 2 is accepted, so the test does not fix how an odd remainder is
// rounded.
TEST_F(TextOutputTest, CentresTheText) {
  RunLineAt(".CABCD", 10, 5);
  const std::string row = Row(5);
  const auto first = row.find_first_not_of(' ');
  const auto last = row.find_last_not_of(' ');
  ASSERT_EQ(row.substr(first, last - first + 1), "ABCD");
  const int left = static_cast<int>(first);
  const int right = platform::kScreenCols - 1 - static_cast<int>(last);
  EXPECT_LE(std::abs(left - right), 2) << row;
  EXPECT_EQ(platform::WhereY(), 6);
}

TEST_F(TextOutputTest, SubstitutesVariables) {
  SetStringVariable(1, "hello");
  RunLineAt(".T[STRING1] world", 1, 1);
  EXPECT_EQ(common::TrimBlanks(Row(1)), "hello world");
}

// The line has the shape of an assignment, but the leading dot decides first, so the operator is
// printed and nothing is assigned.
TEST_F(TextOutputTest, ShowsAnAssignmentOperatorAsWritten) {
  RunLineAt(".Ta := b", 1, 1);
  EXPECT_EQ(common::TrimBlanks(Row(1)), "a := b");
}

TEST_F(TextOutputTest, OtherDotLinesAreInstructions) {
  EXPECT_FALSE(IsTextOutputLine(".XYZ"));
  EXPECT_FALSE(IsTextOutputLine("."));
  EXPECT_TRUE(IsTextOutputLine(".c"));
  // The question reads its answer from the key script, so the key has to be loaded before the line
  // runs.
  flow_testing::TypeKeys("Y");
  RunLineAt(".XYZ", 1, 1);
  EXPECT_EQ(ui::Prompts.BoxText[1], " We've encountered an unrecognized installation instruction ");
}

// ---- the unrecognised-instruction question ---------------------------------------

TEST_F(EngineFlowTest, UnrecognisedLineOfAnExternalScriptIsShown) {
  // Y lets the run go on, which the B in the trace confirms. The line number is padded on the
  // left, and the script line is shown without its own two leading blanks but behind three of the
  // box's.
  flow_testing::TypeKeys("Y");
  ASSERT_FALSE(PrescanAndRun({".TA", "  GO TO [POINT1]", ".TB"}).ended);
  EXPECT_EQ(Trace(), "A B");
  const auto& text = ui::Prompts.BoxText;
  EXPECT_EQ(text[1], " We've encountered an unrecognized installation instruction ");
  EXPECT_EQ(text[2], " on script line    2.");
  EXPECT_EQ(text[3], "");
  EXPECT_EQ(text[4], "   GO TO [POINT1]");
  EXPECT_EQ(text[6], " We strongly recommend that this situation be resolved ");
  EXPECT_EQ(text[7], " before continuing.  Shall we continue? ");
}

TEST_F(EngineFlowTest, LongUnrecognisedLineIsCut) {
  flow_testing::TypeKeys("y");
  const std::string line = "UNKNOWNWORD " + std::string(70, 'x');
  // The line is 82 characters long. After both cuts the box holds three blanks, the first 67
  // characters of the line and "...".
  ASSERT_FALSE(PrescanAndRun({line}).ended);
  // Cut to 68 characters and "...", the box line is 74 long; the box shows
  // such a line as its first 70 characters and "...".
  EXPECT_EQ(ui::Prompts.BoxText[4], ("   " + line.substr(0, 68)).substr(0, 70) + "...");
}

// The boundary of the cut: 12 characters of "UNKNOWNWORD " and 56 x's make exactly 68, and no dots
// are added. The box line is then 71 long and is still shown whole.
TEST_F(EngineFlowTest, UnrecognisedLineOf68CharactersIsShownWhole) {
  flow_testing::TypeKeys("y");
  const std::string line = "UNKNOWNWORD " + std::string(56, 'x');
  ASSERT_EQ(line.size(), 68u);
  ASSERT_FALSE(PrescanAndRun({line}).ended);
  EXPECT_EQ(ui::Prompts.BoxText[4], "   " + line);
}

TEST_F(EngineFlowTest, UnrecognisedLineOfAnAttachedScriptIsNotShown) {
  Loading.ScriptAttached = true;
  flow_testing::TypeKeys("Y");
  ASSERT_FALSE(PrescanAndRun({"SECRETWORD value"}).ended);
  const auto& text = ui::Prompts.BoxText;
  EXPECT_EQ(text[4], " We strongly recommend that this situation be resolved ");
  EXPECT_EQ(text[5], " before continuing.  Shall we continue? ");
  for (const std::string& line : text) EXPECT_EQ(line.find("SECRETWORD"), std::string::npos);
}

// A refusal ends the run through RunEnd but is no fatal error: the message stays empty and
// CurrentLine still names the refused line.
TEST_F(EngineFlowTest, AnswerOtherThanYesEndsTheInstallation) {
  flow_testing::TypeKeys("N");
  const flow_testing::Outcome outcome = PrescanAndRun({"NOSUCHTHING", ".TA"});
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.line, 1);
}

// Near misses of valid lines: GOTO split in two, an assignment without blanks around its operator,
// and a word that merely begins with ELSE. The label comes first so that a GOTO would have a
// target, which makes the tested line number 2.
TEST_F(EngineFlowTest, LinesThatAreNoInstruction) {
  for (const std::string& line :
       {std::string("GO TO [POINT1]"), std::string("[STRING1]:=X"), std::string("ELSEWHERE")}) {
    flow_testing::ResetMachine();
    flow_testing::TypeKeys("Y");
    ASSERT_FALSE(PrescanAndRun({"[POINT1]", line}).ended) << line;
    EXPECT_EQ(ui::Prompts.BoxText[2], " on script line    2.") << line;
  }
}

// A table entry with an empty Handler must lead to the same question as an unknown word, not to a
// call through the empty handler. The test skips itself when the table has no such entry.
TEST_F(EngineFlowTest, KeywordWithoutItsModuleIsUnrecognised) {
  const auto table = KeywordTable();
  const auto unbuilt = std::find_if(table.begin(), table.end(),
                                    [](const KeywordEntry& entry) { return !entry.Handler; });
  if (unbuilt == table.end()) GTEST_SKIP() << "every instruction is built";
  flow_testing::TypeKeys("Y");
  ASSERT_FALSE(PrescanAndRun({std::string(unbuilt->Keyword) + " X"}).ended);
  EXPECT_EQ(ui::Prompts.BoxText[2], " on script line    1.");
}

// Words of a line are split at blanks, so a keyword containing one could not be matched by an
// unquoted word, and a repeated keyword would make the choice of handler depend on the table's
// order.
TEST_F(EngineFlowTest, KeywordsAreUniqueUpperCaseWords) {
  std::set<std::string_view> seen;
  for (const KeywordEntry& entry : KeywordTable()) {
    EXPECT_TRUE(seen.insert(entry.Keyword).second) << entry.Keyword << " twice";
    EXPECT_EQ(common::UpperCase(entry.Keyword), entry.Keyword);
    EXPECT_EQ(entry.Keyword.find(' '), std::string_view::npos);
  }
}

// ---- the bypass of a modification block ------------------------------------------

TEST_F(EngineFlowTest, BypassedBlockIgnoresInstructionsButNotAssignments) {
  // Starts the script as if already inside a bypassed block. ADDORCHANGELINEWITH and BEEP do
  // nothing until EndModifyConfigSys clears the flag, while the assignment inside the block still
  // takes effect.
  Execution.BypassModification = true;
  ASSERT_FALSE(PrescanAndRun({"ADDORCHANGELINEWITH X", "[STRING1] := kept", "BEEP",
                              "EndModifyConfigSys", "[STRING2] := [STRING1]"})
                   .ended);
  EXPECT_FALSE(Execution.BypassModification);
  EXPECT_EQ(platform::Sound.beeps, 0);
  // The copy is made after the block, so "kept" in slot 2 proves that both the bypassed and the
  // normal assignment ran.
  EXPECT_EQ(Variables.Strings[2], "kept");
  EXPECT_TRUE(ui::Prompts.BoxText[1].empty());  // no question was asked
}

}  // namespace
}  // namespace engine
