/*
 * Checks how IF lines are judged by running them one at a time through AskIf and comparing either
 * the yes/no answer or the fatal message. Tests put their facts into shared state first
 * (Variables, ProbeResults, SystemFiles, the platform profile), then hand a table of lines to
 * ExpectAnswers or ExpectFaults. Changes to that state last for the rest of a test, so a table
 * depends on the assignments above it. Several tests also count on starting values they do not
 * set, such as a blank [STRING1], and take those from the LanguageTest fixture.
 */
#include "engine/conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/language_fixture.h"
#include "engine/probe.h"
#include "engine/textfile_query.h"
#include "engine/variables.h"
#include "platform/profile.h"

namespace engine {
namespace {

using language_testing::AskIf;
using language_testing::LanguageTest;
using language_testing::MappedDrive;

// One row of an answer table: the complete script line, IF included, and the truth value its
// condition must have.
struct IfCase {
  std::string line;
  bool answer;
};

// ASSERT_FALSE returns from this helper only: a line that ends the run skips the rows left in its
// table, and the calling test carries on with its next statement. A wrong answer is recorded
// without leaving the loop. The line is streamed into each failure because all rows share the same
// source position.
void ExpectAnswers(std::initializer_list<IfCase> cases) {
  for (const auto& c : cases) {
    const auto result = AskIf(c.line);
    ASSERT_FALSE(result.outcome.ended) << c.line << " ended with: " << result.outcome.fatal;
    EXPECT_EQ(result.answer, c.answer) << c.line;
  }
}

// The message is the whole fatal text, compared for equality, so changing the wording of a fault
// means changing its rows too.
struct FaultCase {
  std::string line;
  std::string message;
};

// Both checks are EXPECTs, so a row that fails does not hide the rows after it. When a line gave
// an answer instead of ending the run, the failure text shows that answer.
void ExpectFaults(std::initializer_list<FaultCase> cases) {
  for (const auto& c : cases) {
    const auto result = AskIf(c.line);
    EXPECT_TRUE(result.outcome.ended) << c.line << " answered " << result.answer;
    EXPECT_EQ(result.outcome.fatal, c.message) << c.line;
  }
}

// Takes one "name=value" setting. A refused setting fails the test with the platform's error text,
// but the ASSERT leaves just this helper, so the caller's later tables still run with the profile
// as it was.
void SetProfile(const std::string& setting) {
  std::string error;
  ASSERT_TRUE(platform::SetProfileValue(setting, error)) << error;
}

// Returns a reference so that tests can assign through it. The index is used as it stands:
// String(1) is the slot that [STRING1] reads, with no step down to zero-based counting.
std::string& String(int n) {
  return Variables.Strings[static_cast<std::size_t>(n)];
}

// ---- text comparisons ---------------------------------------------------------

TEST_F(LanguageTest, TextComparisonIgnoresCaseAndOuterBlanks) {
  // The outer blanks are in the variable and not in the script line, so these rows show that the
  // subject is trimmed as well: "  ABC  " equals abc.
  String(1) = "  ABC  ";
  ExpectAnswers({
      {"IF [STRING1] = abc", true},
      {"if [string1] = Abc", true},
      {"IF [STRING1] <> abc", false},
      {"IF [STRING1] = abd", false},
      {"IF [STRING1] <> abd", true},
  });
  // The second row shows that quotes do not keep inner blanks: "hello  big   world" is still
  // reduced to single blanks before it meets the stored text.
  String(1) = "Hello big world";
  ExpectAnswers({
      {"IF [STRING1] = hello   BIG world", true},  // the value words are joined by one blank
      {"IF [STRING1] = \"hello  big   world\"", true},
  });
}

// BLANKSTRING is a keyword for the empty value, in either case of letters, and not a text to
// compare with. The first table needs [STRING1] and [DIR1] empty at the start; the second fills
// both and turns the answers round.
TEST_F(LanguageTest, BlankStringComparisons) {
  ExpectAnswers({
      {"IF [STRING1] = BLANKSTRING", true},
      {"IF [STRING1] <> BlankString", false},
      {"IF [DIR1] = BLANKSTRING", true},
  });
  String(1) = "x";
  Variables.Dirs[1] = "C:\\";
  ExpectAnswers({
      {"IF [STRING1] = BLANKSTRING", false},
      {"IF [STRING1] <> BLANKSTRING", true},
      {"IF [DIR1] <> BLANKSTRING", true},
  });
}

// Every part of a list has to occur somewhere in the subject. (DOS,SYSTEM,) fails on
// C:\WINDOWS\SYSTEM although SYSTEM is there, because DOS is not.
TEST_F(LanguageTest, ContainsLists) {
  Variables.Dirs[1] = "C:\\WINDOWS\\SYSTEM";
  ExpectAnswers({
      {"IF [DIR1] CONTAINS (WINDOWS,SYSTEM,)", true},
      // Without the trailing comma the second part keeps the bracket.
      {"IF [DIR1] CONTAINS (WINDOWS,SYSTEM)", false},
      {"IF [DIR1] CONTAINS windows", true},
      {"IF [DIR1] CONTAINS (DOS,SYSTEM,)", false},
      // The third part ends at ")": three parts need no trailing comma.
      {"IF [DIR1] contains (C:,WINDOWS,SYSTEM)", true},
      {"IF [DIR1] CONTAINS (C:,WINDOWS,SYSTEM,)", true},
      {"IF [DIR1] CONTAINS (C:,WINDOWS,DOS)", false},
  });
  // Without \SYSTEM in the path one of the two parts still matches, and that is not enough.
  Variables.Dirs[1] = "C:\\WINDOWS";
  ExpectAnswers({{"IF [DIR1] CONTAINS (WINDOWS,SYSTEM,)", false}});
  // Runs of separators count as one: (A,,C) has the parts A and "C)".
  String(2) = "a c";
  ExpectAnswers({{"IF [STRING2] CONTAINS (A,,C)", false}, {"IF [STRING2] CONTAINS (A,C,)", true}});
  // Adding ")" to the subject turns the same list true, so the false answer before it came from
  // the bracket kept in "C)" and not from the doubled comma.
  String(2) = "a c)";
  ExpectAnswers({{"IF [STRING2] CONTAINS (A,,C)", true}});
}

// Scripts write one-part lists with empty positions; the second part of
// (WINDOWS,,) is then ")" and must occur too, as the list rule reads it.
TEST_F(LanguageTest, ContainsListWithEmptyPositionsKeepsTheBracket) {
  Variables.Dirs[1] = "C:\\WINDOWS";
  ExpectAnswers({{"IF [DIR1] CONTAINS (WINDOWS,,)", false}});
  // "(OLD)" brings the ")" that the second part asks for, so both WINDOWS and ")" are now found.
  Variables.Dirs[1] = "C:\\WINDOWS (OLD)";
  ExpectAnswers({{"IF [DIR1] CONTAINS (WINDOWS,,)", true}});
  // The subject's own blanks are reduced before the test.
  String(2) = "  ONE    TWO ";
  ExpectAnswers({{"IF [STRING2] CONTAINS \"ONE TWO\"", true}});
}

// [YESORNO3] is not set in this test and has to compare equal to N, so an unanswered question
// counts as a no.
TEST_F(LanguageTest, YesNoComparisons) {
  Variables.YesNo[2] = "Y";
  ExpectAnswers({
      {"IF [YESORNO2] = Y", true},
      {"IF [YESORNO2] = y", true},
      {"IF [YESORNO2] <> Y", false},
      {"IF [YESORNO2] = N", false},
      {"IF [YESORNO3] = N", true},
      // Five words, but the condition is false: no complaint.
      {"IF [YESORNO2] = N GOTO [POINT3]", false},
  });
  // The same five-word shape that passed above faults here, because extra words are complained
  // about once the condition holds. Operators are a separate matter: "<" is refused for yes/no
  // variables.
  ExpectFaults({
      {"IF [YESORNO2] = Y GOTO [POINT3]", "misplaced \"if\" statement part"},
      {"IF [YESORNO2] < Y", "invalid comparison"},
  });
}

TEST_F(LanguageTest, InstallationStateComparisons) {
  // [InstallFromDrive] is answered from the probed StartDrive here, so 'A' matches the lower-case
  // a in the script.
  Variables.InstallationDirectory = "C:\\APPS";
  ProbeResults.StartDrive = 'A';
  ExpectAnswers({
      {"IF [InstallationDirectory] = c:\\apps", true},
      {"IF [INSTALLATIONDIRECTORY] <> C:\\APPS", false},
      {"IF [InstallFromDrive] = a", true},
      {"IF [InstallFromDrive] = B", false},
  });
}

// The wording depends on the subject as well as on the mistake. An ordering operator gives
// "unrecognized comparison request" on [STRING1] and [DIR1] but "invalid comparison" on
// [InstallationDirectory]. A change that merges these paths would alter what scripts report.
TEST_F(LanguageTest, TextComparisonFaults) {
  ExpectFaults({
      {"IF [STRING1] < abc", "unrecognized comparison request"},
      {"IF [DIR1] >= abc", "unrecognized comparison request"},
      {"IF [STRING1] CONTAINS BLANKSTRING", "invalid comparison"},
      {"IF [InstallationDirectory] > C:\\", "invalid comparison"},
      {"IF [YESORNO1] CONTAINS Y", "unrecognized comparison request"},
      {"IF NONSENSE = 1", "unrecognized comparison request"},
      {"IF", "unrecognized comparison request"},
  });
}

// ---- version comparisons -----------------------------------------------------------

TEST_F(LanguageTest, DosVersionOnDos330) {
  // The digits after the point are read as a fraction of hundredths: 3.3 and 3.30 are equal, and
  // 3.29 lies below both. Taking them as a plain whole number would make 3.3 smaller than 3.30 and
  // break the "= 3.3" row.
  SetProfile("dos_version=3.30");
  ExpectAnswers({
      {"IF DOSVERSION >= 3.3", true},
      {"IF DOSVERSION = 3.30", true},
      {"IF DOSVERSION = 3.3", true},
      {"IF DOSVERSION < 5", true},
      {"IF DOSVERSION > 3.3", false},
      {"IF DOSVERSION <= 3.29", false},
      {"IF dosversion >= 3", true},
  });
}

TEST_F(LanguageTest, DosVersionOnDos5) {
  // A version without a point has zero after it, so 5 equals 5.0, and 4.01 is still below it.
  SetProfile("dos_version=5.0");
  ExpectAnswers({
      {"IF DOSVERSION >= 3.3", true},
      {"IF DOSVERSION = 5", true},
      {"IF DOSVERSION < 5.0", false},
      {"IF DOSVERSION > 4.01", true},
  });
  // Versions take no "<>" and at most one point. The GOTO row faults because 5.0 >= 3.3 is true;
  // the false comparison further down carries the same extra words without complaint.
  ExpectFaults({
      {"IF DOSVERSION <> 5", "invalid comparison operator"},
      {"IF DOSVERSION >= five", "Dos or EMS values"},
      {"IF DOSVERSION >= 3.3.1", "Dos or EMS values"},
      {"IF DOSVERSION >= 3.3 GOTO [POINT1]", "misplaced \"if\" statement part"},
  });
  // A false version comparison may carry extra words.
  ExpectAnswers({{"IF DOSVERSION < 3.3 GOTO [POINT1]", false}});
}

TEST_F(LanguageTest, EmsVersion) {
  // Runs before ems_version is set, so it fixes the starting answer: no expanded memory compares
  // as version 0.
  ExpectAnswers({{"IF EMSVERSION > 0", false}, {"IF EMSVERSION = 0", true}});
  SetProfile("ems_version=4.0");
  ExpectAnswers({
      {"IF EMSVERSION > 0", true},
      {"IF EMSVERSION = 4", true},
      {"IF EMSVERSION >= 3.2", true},
      {"IF EMSVERSION < 4.0", false},
  });
}

// ---- number comparisons -------------------------------------------------------------

TEST_F(LanguageTest, NumberVariableComparisons) {
  // 255 lets one value be asked for in three spellings: CENTERIT, 255 and $FF (15 * 16 + 15).
  // Numbers are stored as text, which is why the empty string and "1,000" can be tried as well.
  Variables.Numbers[1] = "255";
  Variables.Numbers[2] = "";
  Variables.Numbers[kAdditionalSpaceSlot] = "1,000";
  ExpectAnswers({
      {"IF [NUMBER1] = CENTERIT", true},
      {"IF [NUMBER1] = 255", true},
      {"IF [NUMBER1] <> 255", false},
      {"IF [NUMBER1] > 254", true},
      {"IF [NUMBER1] >= 255", true},
      {"IF [NUMBER1] < 256", true},
      {"IF [NUMBER1] <= 254", false},
      {"IF [NUMBER1] = $FF", true},
      {"IF [NUMBER2] = 0", true},                      // empty reads as 0
      {"IF [NUMBER1] = 255 GOTO [POINT1] now", true},  // extra words do not matter here
      {"IF [ADDITIONALSPACEREQUIRED] = 1000", true},
      {"IF [NUMBER1] > -1", true},
  });
  // The two sides are reported differently: text in the variable gives "invalid [NumberX] value",
  // text in the script gives "comparison values". In "IF MAINMEMORY 640" the word 640 stands where
  // the operator belongs, hence the operator message.
  Variables.Numbers[3] = "abc";
  ExpectFaults({
      {"IF [NUMBER3] = 0", "invalid [NumberX] value"},
      {"IF [NUMBER1] = lots", "comparison values"},
      {"IF [NUMBER1] CONTAINS 5", "invalid comparison operator"},
      {"IF MAINMEMORY 640", "invalid comparison operator"},
  });
}

TEST_F(LanguageTest, DiskSpaceComparisons) {
  // The two sizes are free and total bytes, in that order. The drive is mapped before ProbeDrives
  // so that the probe can find it.
  MappedDrive drive_c('C', "space", 2'048'000, 40'960'000);
  ProbeDrives();
  ExpectAnswers({
      {"IF FREESPACEONDRIVE C > 1,000,000", true},
      {"IF FREESPACEONDRIVE c > 2,048,000", false},
      {"IF FREESPACEONDRIVE C = 2048000", true},
      {"IF TOTALSPACEONDRIVE C = 40,960,000", true},
  });
  // The space checks want the bare letter, so "C:" is refused here although DRIVEISPRESENT accepts
  // it. A proper letter without a drive gets a message of its own.
  ExpectFaults({
      {"IF FREESPACEONDRIVE C: > 1", "invalid drive"},
      {"IF FREESPACEONDRIVE D > 1", "space check for an invalid drive"},
  });
}

TEST_F(LanguageTest, MeasuredNumberComparisons) {
  // The hook fixes the queue at 5000 bytes, and the comma in 5,001 is dropped before comparing.
  // The pair of MAINMEMORY rows pins the measured value to exactly 640, while free environment
  // space is just required to be above zero.
  Hooks.queued_bytes = [] { return 5000; };
  ExpectAnswers({
      {"IF MAINMEMORY >= 640", true},
      {"IF MAINMEMORY > 640", false},
      {"IF QUESIZE = 5000", true},
      {"IF QUESIZE > 5,001", false},
      {"IF TEXTLINECOUNT = 0", true},
      {"IF EXPANDEDMEMORYPAGESACTIVE = 0", true},
      {"IF DOSEXITCODE = 0", true},
      {"IF DOSERRORCODE = 0", true},
      {"IF FREEENVIRONMENTBYTES > 0", true},
  });
}

// ---- condition keywords -----------------------------------------------------------

TEST_F(LanguageTest, MachineKeywords) {
  // Each keyword stands for one exact probe text, with blanks left out of the keyword: "HGC Plus"
  // is HGCPLUS. HGC alone stays false, so a matching beginning is not enough, and 80286 means that
  // class rather than "at least".
  ProbeResults.ProcessorClass = "80286";
  ProbeResults.DisplayAdapter = "HGC Plus";
  ProbeResults.CoprocessorPresent = true;
  ExpectAnswers({
      {"IF 80286", true},
      {"IF 80386", false},
      {"IF 808X", false},
      {"IF 8018x", false},
      {"IF HGCPLUS", true},
      {"if hgcplus", true},
      {"IF HGC", false},
      {"IF VGA", false},
      {"IF HERCULESINCOLOR", false},
      {"IF MATHCOPROCESSORPRESENT", true},
      {"IF MATHCOPROCESSORPRESENT extra words are ignored here", true},
  });
  ProbeResults.DisplayAdapter = "Hercules InColor";
  ExpectAnswers({{"IF HERCULESINCOLOR", true}, {"IF HGCPLUS", false}});
  // MCGA contains CGA, so the false second row shows that the adapter is matched as a whole name
  // and not searched for.
  ProbeResults.DisplayAdapter = "MCGA";
  ExpectAnswers({{"IF MCGA", true}, {"IF CGA", false}});
}

// The first table records the answers of the starting profile, where the enhanced keyboard is the
// one true keyword.
TEST_F(LanguageTest, ProfileKeywords) {
  ExpectAnswers({
      {"IF ANSILOADED", false},
      {"IF ENHANCEDKEYBOARD", true},
      {"IF NOVELLLOADED", false},
      {"IF MICROCHANNEL", false},
      {"IF NETWORK", false},
  });
  // Three settings switch their keyword on and keyboard=standard switches one off, so these four
  // answers must all turn round.
  SetProfile("ansi=yes");
  SetProfile("keyboard=standard");
  SetProfile("novell=yes");
  SetProfile("microchannel=yes");
  ExpectAnswers({
      {"IF ANSILOADED", true},
      {"IF ENHANCEDKEYBOARD", false},
      {"IF NOVELLLOADED", true},
      {"IF MICROCHANNEL", true},
  });
}

TEST_F(LanguageTest, NothingModifiedYet) {
  ExpectAnswers({
      {"IF AUTOEXECBATMODIFIED", false},
      {"IF CONFIGSYSMODIFIED", false},
      {"IF BOOTFILESMODIFIED", false},
      {"IF WININIMODIFIED", false},
      {"IF TEXTFILEMODIFIED", false},
  });
}

// BOOTFILESMODIFIED has no flag of its own here: setting the AUTOEXEC.BAT flag alone makes it
// true.
TEST_F(LanguageTest, ModifiedConditionsReadTheSystemFilesRecord) {
  SystemFiles.AutoexecBatModified = true;
  ExpectAnswers({
      {"IF AUTOEXECBATMODIFIED", true},
      {"IF CONFIGSYSMODIFIED", false},
      {"IF BOOTFILESMODIFIED", true},
      {"IF WININIMODIFIED", false},
  });
  // The reset clears the AUTOEXEC.BAT flag; otherwise the second table could not show
  // BOOTFILESMODIFIED becoming true without it.
  ResetSystemFiles();
  SystemFiles.ConfigSysModified = true;
  SystemFiles.WinIniModified = true;
  ExpectAnswers({
      {"IF AUTOEXECBATMODIFIED", false},
      {"IF CONFIGSYSMODIFIED", true},
      {"IF BOOTFILESMODIFIED", true},
      {"IF WININIMODIFIED", true},
  });
}

TEST_F(LanguageTest, DriveKeywords) {
  // Drives is indexed from A = 0, so 2 is C, 3 is D and 5 is F. Type and remoteness are separate
  // facts: F is a fixed drive and a network one. An unusable or absent letter answers false
  // instead of ending the run, unlike the space checks.
  ProbeResults.Drives[0].type = kDriveRemovable;
  ProbeResults.Drives[0].remote = kRemoteLocal;
  ProbeResults.Drives[2].type = kDriveFixed;
  ProbeResults.Drives[2].remote = kRemoteLocal;
  ProbeResults.Drives[5].type = kDriveFixed;
  ProbeResults.Drives[5].remote = kRemoteNetwork;
  ProbeResults.Drives[3].type = kDriveAbsent;
  ExpectAnswers({
      {"IF DRIVEISREMOVEABLE a", true},
      {"IF DRIVEISREMOVEABLE C", false},
      {"IF DRIVEISPRESENT C", true},
      {"IF DRIVEISPRESENT C:", true},  // the first character is the letter
      {"IF DRIVEISPRESENT D", false},
      {"IF DRIVEISPRESENT 1", false},  // not a valid letter
      {"IF DRIVEISPRESENT", false},
      {"IF DRIVEISREMOTE F", true},
      {"IF DRIVEISREMOTE C", false},
      {"IF DRIVEISREMOTE 1", false},
      {"IF DRIVEISREMOVEABLE #", false},
  });
}

TEST_F(LanguageTest, FileAndDirectoryExistence) {
  MappedDrive drive_c('C', "exists");
  drive_c.AddFile("README.TXT");
  drive_c.AddDirectory("APPS");
  // A directory does not count as a file, so FILEEXISTS C:\APPS is false while DIRECTORYEXISTS
  // finds the same name.
  ExpectAnswers({
      {"IF FILEEXISTS C:\\README.TXT", true},
      {"IF FileExists c:\\readme.txt", true},
      {"IF FILEEXISTS C:\\MISSING.TXT", false},
      {"IF FILEEXISTS C:\\APPS", false},
      {"IF DIRECTORYEXISTS C:\\APPS", true},
      {"IF DIRECTORYEXISTS C:\\NOSUCH", false},
  });
  // A full path needs the drive and the backslash after the colon. C:README.TXT depends on the
  // drive's current directory, so it faults rather than answering false.
  ExpectFaults({
      {"IF FILEEXISTS README.TXT", "FileExists requires a full path"},
      {"IF FILEEXISTS C:README.TXT", "FileExists requires a full path"},
  });
}

TEST_F(LanguageTest, SubstitutedValuesFeedTheCondition) {
  MappedDrive drive_c('C', "substituted");
  drive_c.AddFile("APP/SETUP.EXE");
  // The variable is replaced inside the word before the file is looked up, so [DIR1]\SETUP.EXE
  // becomes C:\APP\SETUP.EXE. In the last row the left side still names the subject of the
  // comparison and the right side supplies its value.
  Variables.Dirs[1] = "C:\\APP";
  Variables.InstallationDirectory = "C:\\APP";
  ExpectAnswers({
      {"IF FILEEXISTS [DIR1]\\SETUP.EXE", true},
      {"IF FILEEXISTS [INSTALLATIONDIRECTORY]\\SETUP.EXE", true},
      {"IF [DIR1] = [INSTALLATIONDIRECTORY]", true},
  });
}

}  // namespace
}  // namespace engine
