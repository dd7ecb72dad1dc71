/*
 * Exercises script variables from end to end: how names are looked up, how assignment lines fill
 * the table, how stored values are put back into script lines, and how some are read as numbers.
 * The tests share the global Variables table with the code they call, and set ProbeResults, Hooks
 * or the loaded script where a value comes from elsewhere. A line goes through operator marking,
 * then substitution, then assignment; the last two tests run whole scripts through that path.
 * Lenient and strict substitution differ mainly in whether an undefined installation name is left
 * in place or ends the run. Fatal endings are caught by a capture helper and compared by message
 * text.
 */
#include "engine/variables.h"
#include "sysfiles/quit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/language_fixture.h"
#include "engine/probe.h"
#include "platform/profile.h"

namespace engine {
namespace {

using language_testing::Assign;
using language_testing::AssignOk;
using language_testing::LanguageTest;
using language_testing::MappedDrive;

// A string rather than a character, so that it can be joined with literals when expected lines are
// built.
const std::string kMark(1, kAssignmentMarker);

// Returns a reference, so tests both read and write the slot. Slots count from 1; command-line
// values sit in the same array from slot 10 on.
std::string& String(int n) {
  return Variables.Strings[static_cast<std::size_t>(n)];
}
std::string& Number(int n) {
  return Variables.Numbers[static_cast<std::size_t>(n)];
}

std::string Lenient(const std::string& text) {
  return SubstituteVariables(text, SubstitutionMode::Lenient);
}
std::string Strict(const std::string& text) {
  return SubstituteVariables(text, SubstitutionMode::Strict);
}

// ---- the table --------------------------------------------------------------

TEST_F(LanguageTest, InitialValues) {
  // Counting starts at 1 because the look-up functions return 0 for a name they do not know, which
  // leaves slot 0 without a name.
  for (int n = 1; n <= kStringSlots; ++n) EXPECT_EQ(String(n), "");
  for (int n = 1; n <= kYesNoSlots; ++n) EXPECT_EQ(Variables.YesNo[std::size_t(n)], "N");
  // The character '0', not a zero byte, stands for "no drive chosen yet".
  EXPECT_EQ(Variables.InstallationDrive, '0');
  EXPECT_EQ(Variables.InstallationDirectory, "");
  EXPECT_EQ(ExitCodeFromVariables(), 0);
}

// A name belongs to at most one kind, so no row has more than one non-zero column; 0 means "not a
// variable of this kind". Letter case and outer blanks are ignored, but the brackets are required
// and a blank inside them spoils the name. [COMMANDLINEn] maps to text slot 10 + n, so
// [COMMANDLINE9] is 19. The two named numbers follow the twenty plain ones, as slots 21 and 22.
TEST_F(LanguageTest, NameLookUps) {
  struct Case {
    std::string name;
    int text, dir, number, yes_no;
  };
  const Case cases[] = {
      {"[STRING1]", 1, 0, 0, 0},
      {"[string9]", 9, 0, 0, 0},
      {" [String1] ", 1, 0, 0, 0},
      {"[STRING10]", 0, 0, 0, 0},
      {"[STRING0]", 0, 0, 0, 0},
      {"[COMMANDLINE0]", 10, 0, 0, 0},
      {"[CommandLine9]", 19, 0, 0, 0},
      {"[COMMANDLINE10]", 0, 0, 0, 0},
      {"[DIR1]", 0, 1, 0, 0},
      {"[DIR9]", 0, 9, 0, 0},
      {"[DIR10]", 0, 0, 0, 0},
      {"[NUMBER1]", 0, 0, 1, 0},
      {"[NUMBER20]", 0, 0, 20, 0},
      {"[NUMBER21]", 0, 0, 0, 0},
      {"[ADDITIONALSPACEREQUIRED]", 0, 0, 21, 0},
      {"[VantidorExitCode]", 0, 0, 22, 0},
      {"[YESORNO1]", 0, 0, 0, 1},
      {"[YESORNO20]", 0, 0, 0, 20},
      {"[YESORNO21]", 0, 0, 0, 0},
      {"STRING1", 0, 0, 0, 0},
      {"[STRING 1]", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StringVariableIndex(c.name), c.text);
    EXPECT_EQ(DirVariableIndex(c.name), c.dir);
    EXPECT_EQ(NumberVariableIndex(c.name), c.number);
    EXPECT_EQ(YesNoVariableIndex(c.name), c.yes_no);
  }
}

// The unset states differ: the installation drive goes back to '0', the boot drive override to a
// blank.
TEST_F(LanguageTest, ResetPutsEveryValueBack) {
  String(3) = "x";
  Variables.YesNo[2] = "Y";
  Variables.InstallationDrive = 'D';
  Variables.BootDriveOverride = 'E';
  ResetVariables();
  EXPECT_EQ(String(3), "");
  EXPECT_EQ(Variables.YesNo[2], "N");
  EXPECT_EQ(Variables.InstallationDrive, '0');
  EXPECT_EQ(Variables.BootDriveOverride, ' ');
}

TEST_F(LanguageTest, CommandLineVariables) {
  // Parameter n goes to slot 10 + n, so "D" at index 4 lands in slot 14. Element 0 of the list is
  // not used as a value: slot 10 takes the program path passed separately.
  const std::vector<std::string> parameters = {"", "-V", "ON", "DRIVE", "D", std::string(90, 'p')};
  SetCommandLineVariables(parameters, "A:\\VANTIDOR.EXE");
  EXPECT_EQ(String(10), "A:\\VANTIDOR.EXE");
  EXPECT_EQ(String(11), "-V");
  EXPECT_EQ(String(14), "D");
  EXPECT_EQ(String(15), std::string(80, 'p'));  // cut to 80
  // Slots beyond the last parameter given are empty, so a script can test for a missing parameter.
  EXPECT_EQ(String(16), "");
  EXPECT_EQ(String(19), "");
  EXPECT_EQ(Lenient(".T [COMMANDLINE1]"), ".T -V");
}

// ---- the exit code -------------------------------------------------------------

TEST_F(LanguageTest, ExitCodeIsTheNumberModulo256) {
  // 260 gives 260 - 256 = 4, and -1 wraps round to 255. A leading $ marks hexadecimal. Text that
  // is not a number as a whole counts as 0, so "12x" does not yield 12.
  const std::pair<std::string, int> cases[] = {
      {"3", 3}, {"260", 4}, {"-1", 255}, {"256", 0}, {"", 0}, {"abc", 0}, {"12x", 0}, {"$FF", 255},
  };
  for (const auto& [value, code] : cases) {
    Number(kExitCodeSlot) = value;
    EXPECT_EQ(ExitCodeFromVariables(), code) << value;
  }
}

TEST_F(LanguageTest, AdditionalSpaceReadsAsANumber) {
  // Negative values pass through unchanged. Grouping commas are not accepted here, so "1,000"
  // reads as 0 and not as 1 or 1000.
  const std::pair<std::string, int32_t> cases[] = {
      {"50000", 50000}, {"", 0}, {"lots", 0}, {"-100", -100}, {"1,000", 0}};
  for (const auto& [value, bytes] : cases) {
    Number(kAdditionalSpaceSlot) = value;
    EXPECT_EQ(AdditionalSpaceFromVariables(), bytes) << value;
  }
}

TEST_F(LanguageTest, ExitCodeAssignment) {
  AssignOk("[VANTIDOREXITCODE] := 260");
  // The variable keeps the text as assigned; reduction to 0..255 happens when the exit code is
  // read.
  EXPECT_EQ(Number(kExitCodeSlot), "260");
  EXPECT_EQ(ExitCodeFromVariables(), 4);
  AssignOk("[VANTIDOREXITCODE] := 3");
  EXPECT_EQ(ExitCodeFromVariables(), 3);
}

// ---- operator marking ----------------------------------------------------------

TEST_F(LanguageTest, MarkOperators) {
  // The first word picks the operator set: a line starting with the word IF has its comparison
  // marked, other lines have ":=" marked. IFFY shows that the whole word must match. Two-character
  // operators have to be tried before their single characters, or "<=" would come out as \x19
  // followed by "=". The blank after each hex escape also ends it; without it the compiler would
  // read the 5 as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"[STRING1] := X", "[STRING1] " + kMark + " X"},
      {"[STRING1] := a := b", "[STRING1] " + kMark + " a := b"},
      {"[STRING1]:=X", "[STRING1]" + kMark + "X"},  // marked, but not a word of its own
      {"IF [NUMBER1] <> 5", "IF [NUMBER1] \x15 5"},
      {"IF [NUMBER1] <= 5", "IF [NUMBER1] \x16 5"},
      {"IF [NUMBER1] >= 5", "IF [NUMBER1] \x17 5"},
      {"IF [NUMBER1] = 5", "IF [NUMBER1] \x14 5"},
      {"if [NUMBER1] < 5", "if [NUMBER1] \x19 5"},
      {"IF [NUMBER1] > 5", "IF [NUMBER1] \x1a 5"},
      {"IF [STRING1] = a=b", "IF [STRING1] \x14 a=b"},  // first occurrence only
      {"IF [STRING1] := x", "IF [STRING1] :\x14 x"},    // an IF line has no assignment
      {"IFFY := 1", "IFFY " + kMark + " 1"},
      {"POPUP Hello", "POPUP Hello"},
  };
  for (const auto& [line, marked] : cases) {
    EXPECT_EQ(MarkOperators(line), marked) << line;
    // A line that already carries a mark must be left alone. A second pass over "[STRING1] := a :=
    // b" would otherwise find the remaining ":=" in the value and mark that too.
    EXPECT_EQ(MarkOperators(marked), marked) << "marking twice: " << line;
  }
}

// ---- substitution ----------------------------------------------------------------

TEST_F(LanguageTest, ValuesReplaceNamesRightOfTheOperator) {
  // The C++ literal holds doubled backslashes, but the stored value has a single one.
  String(2) = "C:\\APP";
  EXPECT_EQ(Lenient("[STRING1] := [STRING2]\\BIN"), "[STRING1] " + kMark + " C:\\APP\\BIN");
  // The target keeps its name, and so does every later occurrence of it.
  String(1) = "old";
  EXPECT_EQ(Lenient("[STRING1] := [STRING1] X"), "[STRING1] " + kMark + " [STRING1] X");
  // Without an operator every name is replaced; names ignore case.
  EXPECT_EQ(Lenient(".T [string2] and [String2]"), ".T C:\\APP and C:\\APP");
}

TEST_F(LanguageTest, EveryKindOfVariableIsSubstituted) {
  String(9) = "s9";
  // Text slot 19 is the one that [COMMANDLINE9] names.
  String(19) = "c9";
  Variables.Dirs[4] = "D:\\X";
  Number(1) = "5";
  Number(10) = "50";
  Number(kAdditionalSpaceSlot) = "1000";
  Variables.YesNo[12] = "Y";
  // [NUMBER1] and [NUMBER10] on one line check that the closing bracket counts as part of the
  // name, so the shorter name does not match inside the longer.
  EXPECT_EQ(Lenient(".T [STRING9] [COMMANDLINE9] [DIR4] [NUMBER1] [NUMBER10]"),
            ".T s9 c9 D:\\X 5 50");
  EXPECT_EQ(Lenient(".T [ADDITIONALSPACEREQUIRED] [YESORNO12] [YESORNO1]"), ".T 1000 Y N");
  // Bracketed names that match no variable stay as they are and raise no error.
  EXPECT_EQ(Lenient(".T [STRING10] [POINT1]"), ".T [STRING10] [POINT1]");
}

TEST_F(LanguageTest, ConditionSubjectStaysAName) {
  // Both variables hold the same value, and still just the right-hand name is replaced. The word
  // CONTAINS separates subject and value as an operator sign does, in either letter case, but
  // stays in the line as a word.
  String(1) = "abc";
  String(2) = "abc";
  EXPECT_EQ(Lenient("IF [STRING1] = [STRING2]"), "IF [STRING1] \x14 abc");
  EXPECT_EQ(Lenient("IF [STRING1] CONTAINS [STRING2]"), "IF [STRING1] CONTAINS abc");
  EXPECT_EQ(Lenient("IF [STRING1] contains [STRING2]"), "IF [STRING1] contains abc");
}

TEST_F(LanguageTest, NumberSteppingKeepsItsArgument) {
  // Stepping a number needs to know which variable to change, so the name has to survive;
  // "INCREMENTNUMBER 41" would no longer say. DELAY merely uses the value and gets 41.
  Number(1) = "41";
  EXPECT_EQ(Lenient("INCREMENTNUMBER [NUMBER1]"), "INCREMENTNUMBER [NUMBER1]");
  EXPECT_EQ(Lenient("DecrementNumber [NUMBER1]"), "DecrementNumber [NUMBER1]");
  EXPECT_EQ(Lenient("DELAY [NUMBER1]"), "DELAY 41");
}

TEST_F(LanguageTest, DialogLinesKeepTheirNames) {
  String(1) = "x";
  // Even the doubled backslashes survive, so a DIALOG line passes through wholly unchanged. The
  // keyword is matched as a full word in any case, which is why DIALOGUE is treated as an ordinary
  // line.
  EXPECT_EQ(Lenient("DIALOG [STRING1] C:\\\\A"), "DIALOG [STRING1] C:\\\\A");
  EXPECT_EQ(Lenient("dialog [STRING1]"), "dialog [STRING1]");
  EXPECT_EQ(Lenient("DIALOGUE [STRING1]"), "DIALOGUE x");
  EXPECT_EQ(Lenient(""), "");
}

TEST_F(LanguageTest, DoubledBackslashesBecomeSingle) {
  // After C++ unescaping the input has a run of two backslashes and a run of three. Both end as
  // one, so a single pass that only halves pairs would not do: it would leave two of the three.
  EXPECT_EQ(Lenient(".T C:\\\\APP\\\\\\BIN"), ".T C:\\APP\\BIN");
  String(1) = "C:\\";
  // The value ends in a backslash and the text after the name begins with one. The pair exists
  // only once the value is in place, so the clean-up must also cover substituted text.
  EXPECT_EQ(Lenient(".T [STRING1]\\APP"), ".T C:\\APP");
}

TEST_F(LanguageTest, ValuesNamingVariablesAreExpandedInTurn) {
  // The line goes from [STRING1] to [STRING2]/[STRING3], then to [DIR1]/three, and ends as
  // dir/three.
  String(1) = "[STRING2]/[STRING3]";
  String(2) = "[DIR1]";
  String(3) = "three";
  Variables.Dirs[1] = "dir";
  EXPECT_EQ(Lenient(".T [STRING1]"), ".T dir/three");
}

TEST_F(LanguageTest, ALongChainOfNamesIsNotMistakenForACycle) {
  // Each value names the next variable: 8 expansions, far below the bound.
  for (int n = 1; n < 9; ++n) String(n) = "[STRING" + std::to_string(n + 1) + "]";
  String(9) = "end";
  // The name stands three times in the line, so the whole chain must resolve for each copy without
  // reaching the bound that catches cycles.
  EXPECT_EQ(Lenient(".T [STRING1] [STRING1] [STRING1]"), ".T end end end");
}

TEST_F(LanguageTest, SelfNamingValueStopsWithAFatalError) {
  // [STRING1] := [STRING1] stores the name itself; using it would never end.
  AssignOk("[STRING1] := [STRING1]");
  EXPECT_EQ(String(1), "[STRING1]");
  // Capture runs the callable and reports whether the run was ended and with which fatal message,
  // so the test itself carries on.
  const auto outcome = flow_testing::Capture([] { Lenient(".T [STRING1]"); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "variable substitution does not end");
}

TEST_F(LanguageTest, GrowingCycleStopsWithAFatalError) {
  // Unlike a value naming itself, this cycle grows: one [STRING1] becomes two [STRING2], which
  // become two [STRING1], then four. The stop must therefore work for lengthening text too, here
  // in strict mode.
  String(1) = "[STRING2][STRING2]";
  String(2) = "[STRING1]";
  const auto outcome = flow_testing::Capture([] { Strict("x [STRING1]"); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "variable substitution does not end");
}

TEST_F(LanguageTest, ResultIsCutTo255Characters) {
  // Uncut, the line would have 3 + 4 * 80 = 323 characters. The cut keeps the ".T " and the first
  // 252 letters.
  String(1) = std::string(80, 'a');
  const std::string result = Lenient(".T [STRING1][STRING1][STRING1][STRING1]");
  EXPECT_EQ(result.size(), 255u);
  EXPECT_EQ(result, ".T " + std::string(252, 'a'));
}

TEST_F(LanguageTest, SpecialNames) {
  // Drives are set in lower case here and must appear as capitals.
  ProbeResults.BootDrive = 'c';
  ProbeResults.StartDrive = 'a';
  // The hook supplies the byte count, and QUESIZE shows it with grouping commas.
  Hooks.queued_bytes = [] { return 1234567; };
  EXPECT_EQ(Lenient(".T [BOOTDRIVE] [bootdrive]"), ".T C C");
  EXPECT_EQ(Lenient(".T [INSTALLFROMDRIVE]"), ".T A");
  EXPECT_EQ(Lenient(".T QUESIZE bytes"), ".T 1,234,567 bytes");
  // This name takes the following word as its argument, and both are replaced by the value. For an
  // unknown setting both vanish, leaving the blank before them.
  EXPECT_EQ(Lenient(".T needs ENVIRONMENTSETTINGFOR PATH"), ".T needs C:\\DOS");
  EXPECT_EQ(Lenient(".T ENVIRONMENTSETTINGFOR NOSUCH"), ".T ");
  // The probed drives C and A are still set, so this shows that an override wins over the probe.
  Variables.BootDriveOverride = 'd';
  Variables.InstallFromDriveOverride = 'B';
  EXPECT_EQ(Lenient(".T [BOOTDRIVE]:\\ from [INSTALLFROMDRIVE]:"), ".T D:\\ from B:");
}

TEST_F(LanguageTest, QueueSizeWithoutAFileQueueIsZero) {
  EXPECT_EQ(QueueSizeForQuesize(), 0);
  EXPECT_EQ(Lenient(".T QUESIZE"), ".T 0");
}

TEST_F(LanguageTest, InstallationDriveBeforeADriveIsChosen) {
  // The drive is still '0' here. A lenient line keeps the bare name, while a strict one ends the
  // run instead of showing it.
  EXPECT_EQ(Lenient(".T on INSTALLATIONDRIVE:"), ".T on INSTALLATIONDRIVE:");
  const auto outcome = flow_testing::Capture([] { Strict(".T on INSTALLATIONDRIVE:"); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "undefined installation drive");
}

TEST_F(LanguageTest, InstallationDriveOnceChosen) {
  Variables.InstallationDrive = 'D';
  EXPECT_EQ(Lenient(".T on INSTALLATIONDRIVE:"), ".T on D:");
  EXPECT_EQ(Strict(".T on INSTALLATIONDRIVE:"), ".T on D:");
  // The instruction keyword that holds the name is the first word.
  EXPECT_EQ(Lenient("DETERMINEINSTALLATIONDRIVE 100000"), "DETERMINEINSTALLATIONDRIVE 100000");
  EXPECT_EQ(Lenient("INSTALLATIONDRIVE"), "INSTALLATIONDRIVE");
  // The drive follows the installation directory.
  Variables.InstallationDirectory = "E:\\APP";
  // D was set above, yet E appears: the drive is taken from the directory and also written back to
  // the table. Substituting this name can thus change state.
  EXPECT_EQ(Lenient(".T INSTALLATIONDRIVE"), ".T E");
  EXPECT_EQ(Variables.InstallationDrive, 'E');
}

TEST_F(LanguageTest, InstallationDirectoryName) {
  // Unset: left in lenient lines, fatal in strict ones.
  EXPECT_EQ(Lenient("CHANGEDIRECTORYTO [INSTALLATIONDIRECTORY]"),
            "CHANGEDIRECTORYTO [INSTALLATIONDIRECTORY]");
  const auto outcome = flow_testing::Capture([] { Strict(".T [INSTALLATIONDIRECTORY]"); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "undefined installation directory");

  Variables.InstallationDirectory = "C:\\APPS\\DEMO";
  // The name is found inside running text, and the full stop right after it is kept.
  EXPECT_EQ(Strict(".T Installed in [INSTALLATIONDIRECTORY]."), ".T Installed in C:\\APPS\\DEMO.");
  EXPECT_EQ(Lenient("CHANGEDIRECTORYTO [InstallationDirectory]"),
            "CHANGEDIRECTORYTO C:\\APPS\\DEMO");
  // In the first word it is replaced only in strict lines.
  EXPECT_EQ(Lenient("[INSTALLATIONDIRECTORY]"), "[INSTALLATIONDIRECTORY]");
  EXPECT_EQ(Strict("[INSTALLATIONDIRECTORY]"), "C:\\APPS\\DEMO");
  // The subject of a condition stays a name.
  EXPECT_EQ(Lenient("IF [INSTALLATIONDIRECTORY] = C:\\X"), "IF [INSTALLATIONDIRECTORY] \x14 C:\\X");
  EXPECT_EQ(Strict("IF [INSTALLATIONDIRECTORY] = C:\\X"), "IF [INSTALLATIONDIRECTORY] \x14 C:\\X");
}

TEST_F(LanguageTest, InstallFromDriveUnsetIsFatalWhereItIsReplaced) {
  // '0' again means that no drive is known. Being unset is fatal even in lenient mode, but only
  // where the name would be replaced; in the first word it is left alone and causes no error.
  ProbeResults.StartDrive = '0';
  EXPECT_EQ(Lenient("[INSTALLFROMDRIVE]"), "[INSTALLFROMDRIVE]");
  const auto outcome = flow_testing::Capture([] { Lenient(".T [INSTALLFROMDRIVE]"); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "undefined installation drive");
}

TEST_F(LanguageTest, FetchLine) {
  // Lines are numbered from 1. Numbers outside the script, here 0, 3 and -1, give an empty line
  // and no error.
  flow_testing::SetScript({"[STRING1] := [STRING2]", ".T [STRING2]"});
  String(2) = "two";
  EXPECT_EQ(FetchLine(1, SubstitutionMode::Lenient), "[STRING1] " + kMark + " two");
  EXPECT_EQ(FetchLine(2, SubstitutionMode::Strict), ".T two");
  EXPECT_EQ(FetchLine(0, SubstitutionMode::Lenient), "");
  EXPECT_EQ(FetchLine(3, SubstitutionMode::Lenient), "");
  EXPECT_EQ(FetchLine(-1, SubstitutionMode::Strict), "");
  // The loaded line itself never changes.
  EXPECT_EQ(Script.Lines[1], "[STRING1] := [STRING2]");
}

// ---- assignments -------------------------------------------------------------------

struct AssignmentCase {
  std::vector<std::string> lines;  // run in order; the last one is checked
  std::string target;              // a text, directory, number or yes/no name
  std::string value;
};

// Relies on the look-ups returning 0, which is false, for names of another kind; as a name has one
// kind at most, their order does not matter. An unknown name is reported as a failure, since the
// empty string returned could otherwise match a case that expects an empty value.
std::string ValueOf(const std::string& name) {
  if (int n = StringVariableIndex(name)) return String(n);
  if (int n = DirVariableIndex(name)) return Variables.Dirs[std::size_t(n)];
  if (int n = NumberVariableIndex(name)) return Number(n);
  if (int n = YesNoVariableIndex(name)) return Variables.YesNo[std::size_t(n)];
  ADD_FAILURE() << "no variable " << name;
  return {};
}

// Unquoted text is put together again from its words, so runs of blanks shrink to one; quotes keep
// them. Values are cut to the width of their kind: 80 characters for text, 12 for numbers and one
// for yes/no, where "yes" becomes "y" with its case kept. Look-ups that find nothing give an empty
// text or "0" and do not end the run.
TEST_F(LanguageTest, AssignmentForms) {
  // Positions count from 1 and both ends are included: in C:\APP, 4 TO END gives APP and BEGINNING
  // TO 2 gives C:. An end past the text is clamped, while a start of 0, a start past the text or
  // an end before the start gives an empty result. POSITIONOF ignores case, so PROG is found at 4
  // in c:\program, and returns 0 when there is no match.
  const AssignmentCase cases[] = {
      {{"[STRING1] := Hello   big world"}, "[STRING1]", "Hello big world"},
      {{"[STRING1] := \"Hello   big world\""}, "[STRING1]", "Hello   big world"},
      {{"[string1] := lower target"}, "[STRING1]", "lower target"},
      {{"[STRING1] :="}, "[STRING1]", ""},
      {{"[STRING1] := x", "[STRING1] := BLANKSTRING"}, "[STRING1]", ""},
      {{"[COMMANDLINE3] := assigned"}, "[COMMANDLINE3]", "assigned"},
      {{"[STRING2] := C:\\APP", "[STRING1] := [STRING2]\\BIN"}, "[STRING1]", "C:\\APP\\BIN"},
      {{"[STRING1] := " + std::string(100, 'v')}, "[STRING1]", std::string(80, 'v')},
      {{"[STRING1] := ENVIRONMENTSTRINGFOR path"}, "[STRING1]", "C:\\DOS"},
      {{"[STRING1] := ENVIRONMENTSTRINGFOR NOSUCH"}, "[STRING1]", ""},
      {{"[STRING1] := LINE 1"}, "[STRING1]", ""},  // no file examined
      {{"[STRING1] := LINEWITH (DEVICE=,X,) INCLUDEDISABLED"}, "[STRING1]", ""},
      {{"[STRING1] := SETTINGFOR files"}, "[STRING1]", ""},
      {{"[DIR1] := C:\\A B"}, "[DIR1]", "C:\\A"},  // a directory takes one word
      {{"[DIR1] := x", "[DIR1] := blankstring"}, "[DIR1]", ""},
      {{"[DIR2] := \"C:\\MY APP\""}, "[DIR2]", "C:\\MY APP"},
      {{"[YESORNO12] := Y"}, "[YESORNO12]", "Y"},
      {{"[YESORNO1] := yes"}, "[YESORNO1]", "y"},
      {{"[NUMBER1] := 42"}, "[NUMBER1]", "42"},
      {{"[NUMBER1] := 1234567890123456"}, "[NUMBER1]", "123456789012"},
      {{"[ADDITIONALSPACEREQUIRED] := 50000"}, "[ADDITIONALSPACEREQUIRED]", "50000"},
      {{"[NUMBER2] := TEXTLINECOUNT"}, "[NUMBER2]", "0"},
      {{"[NUMBER2] := PATHLINENUMBER"}, "[NUMBER2]", "0"},
      {{"[NUMBER2] := LINENUMBERWITH (PATH,,)"}, "[NUMBER2]", "0"},
      {{"[NUMBER1] := MAINMEMORY"}, "[NUMBER1]", "640"},
      // LENGTHOF reads the variable, blanks and all.
      {{"[STRING1] := \"a b  c\"", "[NUMBER1] := LENGTHOF [STRING1]"}, "[NUMBER1]", "6"},
      {{"[DIR3] := C:\\WINDOWS", "[NUMBER1] := LengthOf [DIR3]"}, "[NUMBER1]", "10"},
      {{"[NUMBER1] := LENGTHOF [STRING4]"}, "[NUMBER1]", "0"},
      {{"[NUMBER1] := LENGTHOF literal"}, "[NUMBER1]", "7"},
      {{"[STRING1] := c:\\program", "[NUMBER2] := POSITIONOF PROG IN [STRING1]"}, "[NUMBER2]", "4"},
      {{"[STRING1] := c:\\program", "[STRING2] := gram",
        "[NUMBER2] := POSITIONOF [STRING2] in [STRING1]"},
       "[NUMBER2]",
       "7"},
      {{"[STRING1] := c:\\program", "[NUMBER2] := POSITIONOF XYZ IN [STRING1]"}, "[NUMBER2]", "0"},
      // SUBSTRINGOF
      {{"[STRING1] := C:\\APP", "[STRING3] := SUBSTRINGOF [STRING1] FROM 4 TO END"},
       "[STRING3]",
       "APP"},
      {{"[STRING1] := C:\\APP", "[STRING3] := SUBSTRINGOF [STRING1] FROM 0 TO END"},
       "[STRING3]",
       ""},
      {{"[STRING1] := C:\\APP", "[STRING3] := SUBSTRINGOF [STRING1] FROM BEGINNING TO 2"},
       "[STRING3]",
       "C:"},
      {{"[STRING1] := C:\\APP", "[STRING3] := SUBSTRINGOF [STRING1] FROM 5 TO 2"}, "[STRING3]", ""},
      {{"[STRING1] := C:\\APP", "[STRING3] := SUBSTRINGOF [STRING1] FROM 3 TO 200"},
       "[STRING3]",
       "\\APP"},
      {{"[STRING1] := C:\\APP", "[STRING3] := SUBSTRINGOF [STRING1] FROM 9 TO 12"},
       "[STRING3]",
       ""},
      {{"[STRING1] := C:\\APP", "[NUMBER1] := 2", "[NUMBER2] := 3",
        "[DIR1] := SUBSTRINGOF [STRING1] from [NUMBER1] to [NUMBER2]"},
       "[DIR1]",
       ":\\"},
      {{"[DIR2] := D:\\GAMES", "[STRING3] := SUBSTRINGOF [DIR2] FROM 4 TO END"},
       "[STRING3]",
       "GAMES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.back());
    // Clears what the previous row assigned. Within a row the lines build on one another, so the
    // reset must come before the first of them and not between them.
    ResetVariables();
    for (const auto& line : c.lines) AssignOk(line);
    EXPECT_EQ(ValueOf(c.target), c.value);
  }
}

TEST_F(LanguageTest, AssignmentFaults) {
  // Positions outside 0..255 are fatal, whereas one inside that range but past the text is not.
  // [NUMBER1] := abc is accepted as an assignment; the fault appears when the value is used as a
  // position. Unrecognized targets are reported in capitals, as [point1] shows.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"[STRING10] := x"}, "unrecognized assignment: [STRING10]"},
      {{"[point1] := x"}, "unrecognized assignment: [POINT1]"},
      {{"[InstallationDirectory] := APPS"}, "must assign full path to [InstallationDirectory]"},
      {{"[InstallFromDrive] :="}, "missing [InstallFromDrive] choice"},
      {{"[NUMBER1] := POSITIONOF PROG OF [STRING1]"}, "incorrect \"PositionOf\" syntax"},
      {{"[STRING1] := FULLPATHTO *.EXE"}, "FullPathTo wildcards not allowed"},
      {{"[STRING1] := FULLPATHTO SETUP.?"}, "FullPathTo wildcards not allowed"},
      {{"[STRING1] := LINE first"}, "invalid line number"},
      {{"[STRING1] := LINE"}, "invalid line number"},
      {{"[STRING3] := SUBSTRINGOF [STRING1] FROM 1 UNTIL 2"}, "invalid \"SubStringOf\" syntax"},
      {{"[STRING3] := SUBSTRINGOF [STRING1] 1 TO 2"}, "invalid \"SubStringOf\" syntax"},
      {{"[STRING3] := SUBSTRINGOF C:\\APP FROM 1 TO 2"}, "invalid substring assignment"},
      {{"[STRING3] := SUBSTRINGOF [NUMBER1] FROM 1 TO 2"}, "invalid substring assignment"},
      {{"[STRING3] := SUBSTRINGOF [STRING1] FROM 256 TO END"}, "invalid substring position"},
      {{"[STRING3] := SUBSTRINGOF [STRING1] FROM -1 TO END"}, "invalid substring position"},
      {{"[STRING3] := SUBSTRINGOF [STRING1] FROM 1 TO LAST"}, "invalid substring position"},
      {{"[NUMBER1] := abc", "[STRING3] := SUBSTRINGOF [STRING1] FROM [NUMBER1] TO END"},
       "invalid substring position"},
  };
  for (const auto& [lines, message] : cases) {
    SCOPED_TRACE(lines.back());
    ResetVariables();
    // The lines before the last are preparation and must succeed; the last is the one expected to
    // fail.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) AssignOk(lines[i]);
    const auto outcome = Assign(lines.back());
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.fatal, message);
  }
}

TEST_F(LanguageTest, SubstringPositions) {
  // END is the length of the text, 6 for C:\APP. Plain numbers come back as given, even 255 for
  // this short text, so clamping is left to the substring step. A leading $ means hexadecimal,
  // hence $10 is 16.
  EXPECT_EQ(SubstringPosition("END", "C:\\APP"), 6);
  EXPECT_EQ(SubstringPosition(" end ", "C:\\APP"), 6);
  EXPECT_EQ(SubstringPosition("Beginning", "C:\\APP"), 1);
  EXPECT_EQ(SubstringPosition("0", "C:\\APP"), 0);
  EXPECT_EQ(SubstringPosition("255", "C:\\APP"), 255);
  EXPECT_EQ(SubstringPosition("$10", "C:\\APP"), 16);
}

TEST_F(LanguageTest, AssignmentInAnOptionLineReadsTheInstructionsOwnWords) {
  // The line as loaded still carries its INCASE selector in front.
  String(1) = "a b c";
  // The words come without the selector, while the loaded line passed beside them still has "=2:"
  // in front. Finding the LENGTHOF argument by its place in the loaded line would be one word off;
  // the result 5 is the length of "a b c", blanks included.
  const auto words = language_testing::ExecutorWords("[NUMBER1] := LENGTHOF [STRING1]");
  const auto outcome = flow_testing::Capture(
      [&] { ExecuteAssignment(words, "=2: [NUMBER1] := LENGTHOF [STRING1]"); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(Number(1), "5");
}

TEST_F(LanguageTest, SpecialTargets) {
  // Just the letter is kept, as a capital; the colon is dropped.
  AssignOk("[BootDrive] := d:");
  EXPECT_EQ(BootDriveLetter(), 'D');
  EXPECT_EQ(Lenient(".T [BOOTDRIVE]"), ".T D");

  AssignOk("[InstallFromDrive] := b");
  EXPECT_EQ(InstallFromDriveLetter(), 'B');

  // The directory is stored in capitals with doubled backslashes reduced, and the installation
  // drive changes with it.
  AssignOk("[installationdirectory] := c:\\\\apps\\demo");
  EXPECT_EQ(Variables.InstallationDirectory, "C:\\APPS\\DEMO");
  EXPECT_EQ(Variables.InstallationDrive, 'C');
  EXPECT_EQ(Lenient(".T INSTALLATIONDRIVE"), ".T C");

  // A drive with a colon is enough to count as a full path, unlike the bare APPS in the fault
  // table.
  AssignOk("[InstallationDirectory] := d:");
  EXPECT_EQ(Variables.InstallationDirectory, "D:");
  EXPECT_EQ(Variables.InstallationDrive, 'D');
}

TEST_F(LanguageTest, MeasurementAssignment) {
  MappedDrive drive_c('C', "measure", 1'228'800, 4'096'000);
  // The probe has to follow the mapping and precede the assignment, because the measurement
  // reports what the probe found on the drive.
  ProbeDrives();
  AssignOk("[NUMBER1] := FREESPACEONDRIVE C");
  // The first of the two sizes given to the mapped drive comes back as free space, with commas;
  // its 9 characters fit the width of 12.
  EXPECT_EQ(Number(1), "1,228,800");
  AssignOk("[NUMBER1] := NOTAMEASUREMENT");
  EXPECT_EQ(Number(1), "NOTAMEASUREM");  // the word itself, cut to 12
}

TEST_F(LanguageTest, FullPathTo) {
  MappedDrive drive_c('C', "fullpath");
  drive_c.AddFile("DOS/EDIT.COM");
  drive_c.AddFile("UTIL/ZIP.EXE");
  drive_c.AddFile("README.TXT");
  drive_c.AddFile("INSTALL/SETUP.DAT");
  drive_c.AddDirectory("DOS/SUBDIR");
  ProbeResults.StartDirectory = "C:\\INSTALL";
  std::string error;
  // The empty entry and the trailing backslash are deliberate edge cases: neither may stop the
  // search or put a doubled backslash in the result.
  ASSERT_TRUE(platform::SetProfileValue("env.PATH=C:\\DOS;;C:\\UTIL\\", error)) << error;

  AssignOk("[STRING1] := FULLPATHTO C:\\README.TXT");
  EXPECT_EQ(String(1), "C:\\README.TXT");  // as named
  AssignOk("[STRING1] := FULLPATHTO EDIT.COM");
  EXPECT_EQ(String(1), "C:\\DOS\\EDIT.COM");
  AssignOk("[STRING1] := FULLPATHTO SETUP.DAT");  // the installer's own directory
  EXPECT_EQ(String(1), "C:\\INSTALL\\SETUP.DAT");
  // The file is found although its case differs, and the result keeps the name as written in the
  // script.
  AssignOk("[STRING1] := FULLPATHTO zip.exe");
  EXPECT_EQ(String(1), "C:\\UTIL\\zip.exe");
  AssignOk("[STRING1] := FULLPATHTO SUBDIR");  // a directory is not a file
  EXPECT_EQ(String(1), "");
  // A file that is not found gives an empty value, not a fatal error, so a script can test for it.
  AssignOk("[DIR1] := FULLPATHTO NOSUCH.EXE");
  EXPECT_EQ(Variables.Dirs[1], "");
}

// The whole path through the line executor: assignments, then text lines
// that show the values.
TEST_F(LanguageTest, ScriptAssignsAndShowsValues) {
  const auto outcome = flow_testing::PrescanAndRun({
      "[STRING2] := C:\\APP",
      "[STRING1] := [STRING2]\\BIN",
      ".T [STRING1]",
      "[YESORNO12] := Y",
      ".T [YESORNO12]",
      ".T C:\\\\DOUBLED\\\\SLASHES",
      "[InstallationDirectory] := C:\\DEMO",
      ".T [INSTALLATIONDIRECTORY] on INSTALLATIONDRIVE",
      "[STRING1]:=X",
  });
  // The last line is no assignment: it is the unrecognised-instruction
  // question, which the empty key script cannot answer.
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(String(1), "C:\\APP\\BIN");
  const std::string shown = "C:\\APP\\BIN Y C:\\DOUBLED\\SLASHES C:\\DEMO on C";
  const std::string trace = flow_testing::Trace();
  // Only the beginning is compared, since the trace goes on with the question about the last line.
  // The five text lines appear joined by single blanks.
  EXPECT_EQ(trace.substr(0, shown.size()), shown);
  EXPECT_NE(trace.find("unrecognized installation instruction"), std::string::npos) << trace;
}

TEST_F(LanguageTest, ScriptEndsWithTheAssignedExitCode) {
  // -1 lies outside the 0..255 that an exit code can take, so the test fails if the run returns
  // without throwing.
  int status = -1;
  flow_testing::SetScript({"[VANTIDOREXITCODE] := 3", "ENDSCRIPT"});
  // A run ends by throwing platform::RunEnd. FinishRun turns that into the process status, and
  // this is where the exit code variable takes effect.
  try {
    PrescanScript();
    flow_testing::RunLines();
  } catch (const platform::RunEnd& end) {
    status = sysfiles::FinishRun(end);
  }
  EXPECT_EQ(status, 3);
}

}  // namespace
}  // namespace engine
