// The small file jobs of a script: renaming, setting attributes, appending
// to and creating files, changing and making directories, each with its
// fatal messages in the order they are checked. Files, attributes and dates
// are read back from the host afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include "scenarios/copy_scenario.h"

namespace scenario {
namespace {

// The seconds are even because DOS file times count in steps of two seconds; an odd value could
// not come back unchanged.
const time_t kOld = LocalStamp(1991, 3, 4, 5, 6, 8);

// The fatal box of a script line: its number and message.
struct FatalCase {
  const char* what;
  std::vector<std::string> lines;  // the script after the exit code is set
  int line;                        // the failing line of the whole script
  // Given without the indent and the final period, which FatalMessage adds.
  std::string message;
};

// GoogleTest finds this overload by the argument's type and prints the case by its name; otherwise
// it would show the bytes of the struct.
void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.what;
}

// Only the line and the message of the case are read here, so a test that runs its own script can
// pass an empty name and no lines. The box is looked for in every frame because the closing frame
// comes after it.
void ExpectFatal(const Result& r, const FatalCase& c) {
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.AnyFrameContains(FatalOnLine(c.line))) << LastScreen(r).Text();
  EXPECT_TRUE(r.AnyFrameContains(FatalMessage(c.message))) << LastScreen(r).Text();
}

// ---- RENAMEFILE ----

TEST(RenameFile, ANewNameReplacesTheFileOfThatName) {
  CopyMachine m;
  // The source is read-only and has an old date, so the checks below can tell whether its
  // attributes and stamp moved along with its contents.
  m.File('C', "APP\\OLD.TXT", "old\r\n", "RA", kOld);
  m.File('C', "APP\\NEW.TXT", "to be replaced\r\n");
  m.File('C', "APP\\B.TXT", "b\r\n");
  // Both spellings of the separating word are used, AS and a lower-case "to". The new name "c.txt"
  // must arrive on the drive in upper case.
  const Result r =
      m.Run({"RENAMEFILE C:\\APP\\OLD.TXT AS NEW.TXT", "RENAMEFILE C:\\APP\\B.TXT to c.txt"}, "");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  // These bytes belonged to OLD.TXT: the former NEW.TXT was replaced, neither kept nor appended
  // to.
  EXPECT_EQ(m.Bytes('C', "APP\\NEW.TXT"), "old\r\n");
  EXPECT_EQ(m.Stamp('C', "APP\\NEW.TXT"), kOld);
  EXPECT_EQ(m.Attributes('C', "APP\\NEW.TXT"), "RA");
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"APP/NEW.TXT", "APP/C.TXT"}));
}

// The "target" is the file itself, spelt otherwise: erasing it first would
// lose it. Two host names of one file are two DOS files, and the renamed
// one takes the other's place.
TEST(RenameFile, TheFileItselfSpeltOtherwiseStaysAndAnotherNameOfItIsReplaced) {
  CopyMachine m;
  m.File('C', "APP\\OLD.TXT", "kept\r\n", "A", kOld);
  m.File('C', "APP\\A.TXT", "linked\r\n");
  // A hard link gives one host file two names. POSIX rename() reports success and does nothing
  // when both names lead to the same file, so a bare rename would leave A.TXT in place.
  ASSERT_EQ(link(m.Host('C', "APP\\A.TXT").c_str(), m.Host('C', "APP\\B.TXT").c_str()), 0);
  // The first two lines rename the file to itself: once in lower case, once through ".." and with
  // an extension that is cut to three letters, from "OLD.TXTX" to "OLD.TXT".
  const Result r = m.Run(
      {"RENAMEFILE C:\\APP\\OLD.TXT TO old.txt", "RENAMEFILE C:\\APP\\..\\APP\\OLD.TXT AS OLD.TXTX",
       "RENAMEFILE C:\\APP\\A.TXT AS B.TXT"},
      "");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "APP\\OLD.TXT"), "kept\r\n");
  EXPECT_EQ(m.Stamp('C', "APP\\OLD.TXT"), kOld);
  EXPECT_EQ(m.Bytes('C', "APP\\B.TXT"), "linked\r\n");
  // A.TXT has to be gone although it shared its contents with B.TXT, and OLD.TXT has to be there
  // still under its upper-case name.
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"APP/OLD.TXT", "APP/B.TXT"}));
}

class RenameFileRefused : public ::testing::TestWithParam<FatalCase> {};

// Runs one refused line per case on the same two files, then checks that neither was renamed,
// emptied or erased.
TEST_P(RenameFileRefused, InTheOrderOfTheChecks) {
  const FatalCase& c = GetParam();
  CopyMachine m;
  m.File('C', "APP\\OLD.TXT", "old\r\n", "A", kOld);
  m.File('C', "APP\\KEEP.TXT", "keep\r\n", "A", kOld);
  const Result r = m.Run(c.lines, "Enter");
  ExpectFatal(r, c);
  EXPECT_EQ(m.Bytes('C', "APP\\OLD.TXT"), "old\r\n");
  // KEEP.TXT is the new name in the pattern case. If the target were erased before the source is
  // checked, the file would be missing here.
  EXPECT_EQ(m.Bytes('C', "APP\\KEEP.TXT"), "keep\r\n");
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"APP/OLD.TXT", "APP/KEEP.TXT"}));
}

// Most lines contain a later fault as well, which proves the order. "Syntax" also lacks a full
// path and has a path in the new name, "FullPath" still has that path, and "PathInNewName" names a
// file that does not exist, yet each reports the earliest check alone.
INSTANTIATE_TEST_SUITE_P(
    Messages, RenameFileRefused,
    ::testing::Values(FatalCase{"Syntax",
                                {"RENAMEFILE OLD.TXT INTO SUB\\NEW.TXT"},
                                2,
                                "incorrect syntax for file renaming"},
                      FatalCase{"FullPath",
                                {"RENAMEFILE OLD.TXT TO SUB\\NEW.TXT"},
                                2,
                                "file to rename requires full path"},
                      FatalCase{"PathInNewName",
                                {"RENAMEFILE C:\\APP\\NONE.TXT TO C:NEW.TXT"},
                                2,
                                "path not allowed in RenameFile's new name"},
                      FatalCase{"NonExistent",
                                {"RENAMEFILE C:\\APP\\NONE.TXT TO NEW.TXT"},
                                2,
                                "renaming non-existent file C:\\APP\\NONE.TXT"},
                      // A pattern names no one file: nothing is erased before it is refused.
                      FatalCase{"Pattern",
                                {"RENAMEFILE C:\\APP\\O*.TXT AS KEEP.TXT"},
                                2,
                                "renaming non-existent file C:\\APP\\O*.TXT"}),
    CaseWhat());

// ---- SETFILEATTRTO ----

TEST(SetFileAttrTo, SetsTheAttributeByte) {
  CopyMachine m;
  // Each file starts with the archive attribute, so NONE.BIN shows that bits are cleared too and
  // not merely added.
  for (const char* name : {"HIDDEN.BIN", "LOCKED.BIN", "NONE.BIN", "ALL.BIN"})
    m.File('C', std::string("APP\\") + name, "data", "A", kOld);
  // Decimal and $-hexadecimal numbers are both taken. $21 is 32 + 1, archive and read-only; 39 is
  // 32 + 4 + 2 + 1, which sets all four attributes.
  const Result r =
      m.Run({"SETFILEATTRTO 2 FOR C:\\APP\\HIDDEN.BIN", "SETFILEATTRTO $21 for C:\\APP\\LOCKED.BIN",
             "SETFILEATTRTO 0 FOR C:\\APP\\NONE.BIN", "SETFILEATTRTO 39 FOR C:\\APP\\ALL.BIN",
             // bits DOS does not set on a file: refused, and not reported
             "SETFILEATTRTO 16 FOR C:\\APP\\NONE.BIN"},
            "");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Attributes('C', "APP\\HIDDEN.BIN"), "H");
  EXPECT_EQ(m.Attributes('C', "APP\\LOCKED.BIN"), "RA");
  // Stays empty after two lines: 0 cleared the archive bit, and the refused 16 changed nothing and
  // did not stop the script.
  EXPECT_EQ(m.Attributes('C', "APP\\NONE.BIN"), "");
  EXPECT_EQ(m.Attributes('C', "APP\\ALL.BIN"), "RHSA");
  // Setting attributes must touch neither the date nor the contents.
  EXPECT_EQ(m.Stamp('C', "APP\\ALL.BIN"), kOld);
  EXPECT_EQ(m.Bytes('C', "APP\\ALL.BIN"), "data");
}

class SetFileAttrToRefused : public ::testing::TestWithParam<FatalCase> {};

// The file starts with "A" and must still have exactly that after every refused line.
TEST_P(SetFileAttrToRefused, InTheOrderOfTheChecks) {
  const FatalCase& c = GetParam();
  CopyMachine m;
  m.File('C', "APP\\DATA.BIN", "data", "A", kOld);
  const Result r = m.Run(c.lines, "Enter");
  ExpectFatal(r, c);
  EXPECT_EQ(m.Attributes('C', "APP\\DATA.BIN"), "A");
}

// The value 300 appears in the first four cases to show that it is judged last: a missing file, a
// relative path and the wrong word "ON" are each reported before it. Cut to a byte it would be 44
// and pass, so the range has to be checked on the whole number.
INSTANTIATE_TEST_SUITE_P(
    Messages, SetFileAttrToRefused,
    ::testing::Values(
        FatalCase{"Missing",
                  {"SETFILEATTRTO 300 ON C:\\APP\\NONE.BIN"},
                  2,
                  "file C:\\APP\\NONE.BIN does not exist"},
        // SETUP.INF is found in the current directory, where the installer started.
        FatalCase{
            "FullPath", {"SETFILEATTRTO 300 ON SETUP.INF"}, 2, "must specify full path to file"},
        FatalCase{"Syntax", {"SETFILEATTRTO 300 ON C:\\APP\\DATA.BIN"}, 2, "incorrect syntax"},
        FatalCase{
            "TooLarge", {"SETFILEATTRTO 300 FOR C:\\APP\\DATA.BIN"}, 2, "invalid file attribute"},
        FatalCase{
            "Negative", {"SETFILEATTRTO -1 FOR C:\\APP\\DATA.BIN"}, 2, "invalid file attribute"},
        FatalCase{"NoNumber",
                  {"SETFILEATTRTO HIDDEN FOR C:\\APP\\DATA.BIN"},
                  2,
                  "invalid file attribute"}),
    CaseWhat());

// ---- APPENDFILE and CREATEFILE ----

struct AppendCase {
  const char* what;
  const char* existing;  // nullptr: no file yet
  // The complete contents afterwards, not just the added part.
  const char* expected;
};

void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.what;
}

class AppendFile : public ::testing::TestWithParam<AppendCase> {};

// Covers the join between old contents and new lines; the block itself is the same for each case.
TEST_P(AppendFile, AddsExactlyTheLinesAsLines) {
  const AppendCase& c = GetParam();
  CopyMachine m;
  // Made here because in the "NewFile" case no file is written that would bring the directory
  // along.
  m.box.Dir("drive_c/APP");
  if (c.existing != nullptr) m.File('C', "APP\\LOG.TXT", c.existing);
  // Inside the block [STRING1] is replaced by its value, while %PATH% is left as it is. "X :=
  // [STRING1]" looks like an assignment but has to be written as text.
  const Result r =
      m.Run({"[STRING1] := C:\\APP", "APPENDFILE C:\\APP\\LOG.TXT", "SET PATH=[STRING1];%PATH%",
             "X := [STRING1]", "EndAppendFile", "CREATEFILE C:\\APP\\AFTER.TXT"},
            "");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "APP\\LOG.TXT"), c.expected);
  EXPECT_EQ(m.Bytes('C', "APP\\AFTER.TXT"), "") << "the script goes on after the block";
}

// The last three cases start from different endings and must give the same bytes: the Ctrl-Z is
// dropped, and the missing line end is supplied.
INSTANTIATE_TEST_SUITE_P(
    Files, AppendFile,
    ::testing::Values(AppendCase{"NewFile", nullptr, "SET PATH=C:\\APP;%PATH%\r\nX := C:\\APP\r\n"},
                      AppendCase{"Existing", "@ECHO OFF\r\n",
                                 "@ECHO OFF\r\nSET PATH=C:\\APP;%PATH%\r\nX := C:\\APP\r\n"},
                      // Ctrl-Z ends a DOS text file: what follows it would never be read.
                      AppendCase{"EndsWithCtrlZ", "@ECHO OFF\r\n\x1A",
                                 "@ECHO OFF\r\nSET PATH=C:\\APP;%PATH%\r\nX := C:\\APP\r\n"},
                      // The last line keeps its text and the first new line is a line of its own.
                      AppendCase{"LastLineNotEnded", "@ECHO OFF",
                                 "@ECHO OFF\r\nSET PATH=C:\\APP;%PATH%\r\nX := C:\\APP\r\n"}),
    CaseWhat());

TEST(AppendFileBlock, WithoutItsEndLineIsFatalAndLeavesTheFile) {
  CopyMachine m;
  m.File('C', "APP\\LOG.TXT", "first\r\n");
  // The exit code line that the machine adds last is taken as text.
  const Result r = m.Run({"APPENDFILE C:\\APP\\LOG.TXT", "second"}, "Enter");
  ExpectFatal(r, FatalCase{"", {}, 4, "missing EndAppendFile line"});
  // "second" was read but must not have been written: the file changes only when the block is
  // complete.
  EXPECT_EQ(m.Bytes('C', "APP\\LOG.TXT"), "first\r\n");
}

TEST(CreateFile, MakesAnEmptyFileOrEmptiesOne) {
  CopyMachine m;
  m.File('C', "APP\\FULL.TXT", "something");
  // The key script is empty, and the file that already has contents is emptied by the same
  // instruction that makes a new one.
  const Result r = m.Run({"CREATEFILE C:\\APP\\NEW.TXT", "CREATEFILE C:\\APP\\FULL.TXT"}, "");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "APP\\NEW.TXT"), "");
  EXPECT_EQ(m.Bytes('C', "APP\\FULL.TXT"), "");
}

// ---- directories ----

TEST(ChangeDirectoryTo, ResolvesAgainstTheInstallationDirectoryAndDrive) {
  CopyMachine m;
  m.box.Dir("drive_c/APP/DATA");
  m.box.Dir("drive_c/TOOLS");
  // "DATA" is taken below C:\APP, while "\TOOLS" starts at the root of the same drive. The files
  // are created by bare names, so where each one lands shows which directory was current.
  const Result r =
      m.Run({"[InstallationDirectory] := C:\\APP", "CHANGEDIRECTORYTO DATA",
             "CREATEFILE IN_DATA.TXT", "CHANGEDIRECTORYTO \\TOOLS", "CREATEFILE IN_TOOLS.TXT",
             "CHANGEDIRECTORYTO A:\\", "CREATEFILE ON_A.TXT"},
            "");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"APP/DATA/IN_DATA.TXT", "TOOLS/IN_TOOLS.TXT"}));
  EXPECT_TRUE(m.Exists('A', "ON_A.TXT")) << "the drive changes with the directory";
}

TEST(ChangeDirectoryTo, AMissingDirectoryIsFatal) {
  CopyMachine m;
  const Result r =
      m.Run({"[InstallationDirectory] := C:\\APP", "CHANGEDIRECTORYTO NOWHERE"}, "Enter");
  ExpectFatal(r, FatalCase{"", {}, 3, "changing directory"});
}

TEST(CreateDirectoryIfNecessary, MakesThePathSilently) {
  CopyMachine m;
  m.box.Dir("drive_c/APP/OLD");
  // Covers two new levels at once, a directory that exists, a doubled backslash that counts as
  // one, and a drive that is not there, which is passed over without a fatal box.
  const Result r =
      m.Run({"[InstallationDirectory] := C:\\APP", "CREATEDIRECTORYIFNECESSARY DATA\\SUB",
             "CREATEDIRECTORYIFNECESSARY OLD", "CREATEDIRECTORYIFNECESSARY \\TOOLS\\\\BIN.V1",
             "CREATEDIRECTORYIFNECESSARY Q:\\ABSENT", "PRESSANYKEY"},
            "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  for (const char* dir : {"APP/DATA/SUB", "APP/OLD", "TOOLS/BIN.V1"})
    EXPECT_TRUE(fs::is_directory(m.box.root() / "drive_c" / dir)) << dir;
  // One frame for PRESSANYKEY and the closing one. A question or a message would add another.
  EXPECT_EQ(r.frames.size(), 2u) << "nothing asked or reported";
}

}  // namespace
}  // namespace scenario
