// The command processor run directly (its /C form, batch files, the
// interactive shell) on a machine with drives in a scratch directory: what
// each command shows, the files it leaves and the error level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/child/command.h"
#include "platform/child/command_parts.h"
#include "platform/child/dos_services.h"
#include "platform/child/services.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/keyscript.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen_support.h"

namespace platform_test {
namespace {

using platform::testing::RowTrimmed;

/// Names a table case in the test's name.
struct CaseName {
  // Works for each case struct here because it needs nothing but a name member. GoogleTest puts
  // the returned text into the test's name, so names must be unique within a table and made of
  // letters and digits; a duplicate or a space makes the suite fail when tests are registered.
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// Base of the tests below. Run executes one command line and keeps the screen it left in screen_,
// while drives, current directories, attributes, faults and the profile carry over from one Run to
// the next within a test. That lets a test build a state with several lines and check it
// afterwards.
class CommandTest : public DriveFixture {
 protected:
  // The order matters: the drives must be mapped before the command processor's file can be
  // presented on them and before C: can become the current drive. Tests may therefore rely on A:
  // being a floppy labelled INSTALL, C: a disk labelled HARDDISK, and COMMAND.COM standing in the
  // root of C:.
  void SetUp() override {
    DriveFixture::SetUp();
    platform::testing::ResetScreenPlatform();
    platform::ResetProfile();
    Map('A', "a", "floppy,label=INSTALL");
    Map('C', "c", "label=HARDDISK");
    platform::child::PresentCommandProcessorFile();
    // Lets a key script change a drive in the middle of a command. The disk error tests depend on
    // it: their {fault A none} step has to reach ApplyDriveEvent while the command waits for an
    // answer.
    platform::SetDriveEventHandler([](std::string_view event, std::string& error) {
      return platform::ApplyDriveEvent(event, error);
    });
    platform::DosSetCurrentDrive('C');
    // Discards whatever outcome the setup's own DOS calls left, so a test does not start with a
    // result it did not cause.
    platform::TakeDosOutcome();
  }
  // Undoes the setup from the top down. The profile reset matters to later tests, because several
  // tests change the DOS version, the environment or the memory size and do not put them back
  // themselves.
  void TearDown() override {
    platform::testing::ResetScreenPlatform();
    platform::ResetProfile();
    DriveFixture::TearDown();
  }

  // An ASSERT in a helper leaves only the helper. If the script does not parse, the failure is
  // recorded but the calling test goes on without these keys.
  void Keys(const std::string& text) {
    std::string error;
    ASSERT_TRUE(platform::LoadKeyScript(text, error)) << error;
  }

  /// Runs "/C line" on a cleared screen; the screen's text rows are kept.
  uint8_t Run(const std::string& line) {
    // Clearing screen and console first means that screen_ holds the output of this line alone,
    // even when a test calls Run several times.
    platform::Screen.Reset();
    platform::Console.Reset();
    const uint8_t level =
        platform::child::RunCommandProcessor("/C " + line, platform::Profile.environment);
    // Element 0 is screen row 1. Blank rows between texts stay, so tests can compare them, while
    // blank rows at the end are dropped below; a command that shows nothing leaves screen_ empty,
    // and screen_.front() must not be used then.
    screen_.clear();
    for (int row = 1; row <= platform::kScreenRows; ++row) screen_.push_back(RowTrimmed(row));
    while (!screen_.empty() && screen_.back().empty()) screen_.pop_back();
    return level;
  }

  // Rows are joined with a line feed, which lets a test search for text that spans rows, such as
  // "Abort, Retry, Fail?R\n        1 file(s) copied".
  std::string ScreenText() const {
    std::string text;
    for (const std::string& row : screen_) text += row + "\n";
    return text;
  }

  // Filled by Run alone. The shell tests call RunShell directly and so read the screen with
  // RowTrimmed instead.
  std::vector<std::string> screen_;
};

// ---- one command line each: what it shows and what it leaves ----

struct LineCase {
  const char* name;
  // A path that ends in a slash makes a directory and its content is ignored: {"c/APP/", ""}
  // creates APP on drive C:.
  std::vector<std::pair<std::string, std::string>> files;  // host path, content, before
  const char* line;
  std::vector<std::string> shown;                          // screen rows that must appear, in order
  // A lone "-" is taken as the mark for absence, so a case cannot expect a file whose whole
  // content is one hyphen.
  std::vector<std::pair<std::string, std::string>> after;  // host path, content ("-": absent)
};

class CommandLineTest : public CommandTest, public ::testing::WithParamInterface<LineCase> {};

// Prepares the host files, runs the line once, then checks the screen and the files. The checks
// are EXPECTs, so one failing case reports all its differences together with the whole screen.
TEST_P(CommandLineTest, ShowsAndLeaves) {
  const LineCase& c = GetParam();
  for (const auto& [path, content] : c.files) {
    if (path.back() == '/') {
      MakeDir(path);
    } else {
      WriteHost(path, content);
    }
  }
  Run(c.line);
  // The position only moves forward, so the expected rows must come in the given order, though
  // other rows may lie between them. Rows are compared whole, leading spaces included. Once a row
  // is not found the position stays at the end, and the expectations after it fail too.
  size_t at = 0;
  for (const std::string& expected : c.shown) {
    while (at < screen_.size() && screen_[at] != expected) ++at;
    EXPECT_LT(at, screen_.size()) << "no row \"" << expected << "\" in order on\n" << ScreenText();
  }
  for (const auto& [path, content] : c.after) {
    if (content == "-") {
      EXPECT_FALSE(fs::exists(Host(path))) << path;
    } else {
      EXPECT_EQ(ReadHost(path), content) << path;
    }
  }
}

// Some results need explaining. Joining "aa" and "bb" in text mode gives "aabb" plus a closing
// Ctrl-Z (1Ah), while /B copies the Ctrl-Z inside A.BIN as data and adds none. LIST.TXT appears in
// its own listing because the redirection creates the file before DIR runs. The literal "a\x1A"
// "a" is split because a hex escape would otherwise swallow the following letter a as another
// digit.
const LineCase kLineCases[] = {
    {"EchoText", {}, "ECHO Hello, world", {"Hello, world"}, {}},
    {"EchoDotIsAnEmptyLine", {}, "ECHO.", {}, {}},
    {"EchoState", {}, "ECHO", {"ECHO is on"}, {}},
    {"BadCommand", {}, "FROBNICATE /X", {"Bad command or file name"}, {}},
    {"VerFromProfile", {}, "VER", {"", "DOS Version 6.22"}, {}},
    {"VolLabel", {}, "VOL", {" Volume in drive C is HARDDISK"}, {}},
    {"VolOtherDrive", {}, "VOL A:", {" Volume in drive A is INSTALL"}, {}},
    {"VolInvalidDrive", {}, "VOL Q:", {"Invalid drive"}, {}},
    {"DriveChangeInvalid", {}, "Q:", {"Invalid drive"}, {}},
    {"DirListing",
     {{"c/README.TXT", "12345"}, {"c/APP/", ""}},
     "DIR",
     {" Volume in drive C is HARDDISK", " Directory of C:\\", ""},
     {}},
    {"DirWildcardNoMatch",
     {{"c/README.TXT", "x"}},
     "DIR *.EXE",
     {" Directory of C:\\", "", "File not found"},
     {}},
    {"DirBadSwitch", {}, "DIR /Z", {"Invalid switch - /Z"}, {}},
    {"DirWide",
     {{"c/ONE.TXT", "1"}, {"c/TWO.TXT", "22"}, {"c/SUB/", ""}},
     "DIR/W",
     {" Directory of C:\\", "", "COMMAND.COM     ONE.TXT         [SUB]           TWO.TXT"},
     {}},
    {"CdShowsCurrent", {{"c/APP/", ""}}, "CD APP", {}, {}},
    {"CdMissing", {}, "CD NOWHERE", {"Invalid directory"}, {}},
    {"CdOtherDriveShown", {}, "CD A:", {"A:\\"}, {}},
    {"MdMakes", {}, "MD NEWDIR", {}, {}},
    {"MdNoParameter", {}, "MD", {"Required parameter missing"}, {}},
    {"MdExisting", {{"c/OLD/", ""}}, "MKDIR OLD", {"Unable to create directory"}, {}},
    {"RdRemoves", {{"c/EMPTY/", ""}}, "RD EMPTY", {}, {}},
    {"RdNotEmpty",
     {{"c/FULL/X.TXT", "x"}},
     "RMDIR FULL",
     {"Invalid path, not directory,", "or directory not empty"},
     {{"c/FULL/X.TXT", "x"}}},
    {"TypeFile",
     {{"c/NOTE.TXT", "line one\r\nline two\r\n\x1Ahidden"}},
     "TYPE NOTE.TXT",
     {"line one", "line two"},
     {}},
    {"TypeMissing", {}, "TYPE NONE.TXT", {"File not found - NONE.TXT"}, {}},
    {"TypeSwitch", {}, "TYPE /X", {"Invalid switch - /X"}, {}},
    {"DelFile", {{"c/OLD.TXT", "x"}}, "DEL OLD.TXT", {}, {{"c/OLD.TXT", "-"}}},
    {"DelWildcard",
     {{"c/A.TMP", "a"}, {"c/B.TMP", "b"}, {"c/KEEP.TXT", "k"}},
     "ERASE *.TMP",
     {},
     {{"c/A.TMP", "-"}, {"c/B.TMP", "-"}, {"c/KEEP.TXT", "k"}}},
    {"DelMissing", {}, "DEL NONE.TXT", {"File not found"}, {}},
    {"DelNoParameter", {}, "DEL", {"Required parameter missing"}, {}},
    {"RenFile",
     {{"c/OLD.TXT", "x"}},
     "REN OLD.TXT NEW.TXT",
     {},
     {{"c/OLD.TXT", "-"}, {"c/NEW.TXT", "x"}}},
    {"RenWildcard",
     {{"c/A.TXT", "a"}, {"c/B.TXT", "b"}},
     "RENAME *.TXT *.BAK",
     {},
     {{"c/A.BAK", "a"}, {"c/B.BAK", "b"}, {"c/A.TXT", "-"}}},
    {"RenOntoExisting",
     {{"c/A.TXT", "a"}, {"c/B.TXT", "b"}},
     "REN A.TXT B.TXT",
     {"Duplicate file name or file not found"},
     {{"c/A.TXT", "a"}, {"c/B.TXT", "b"}}},
    {"RenPathRefused",
     {{"c/A.TXT", "a"}},
     "REN A.TXT \\APP\\B.TXT",
     {"Invalid parameter"},
     {{"c/A.TXT", "a"}}},
    {"CopyOneFile",
     {{"a/X.TXT", "from a"}},
     "COPY A:\\X.TXT C:\\",
     {"        1 file(s) copied"},
     {{"c/X.TXT", "from a"}, {"a/X.TXT", "from a"}}},
    {"CopyToName",
     {{"c/X.TXT", "x"}},
     "COPY X.TXT Y.TXT",
     {"        1 file(s) copied"},
     {{"c/Y.TXT", "x"}}},
    {"CopyWildcardToDirectory",
     {{"a/ONE.TXT", "1"}, {"a/TWO.TXT", "2"}, {"c/DEST/", ""}},
     "COPY A:\\*.TXT C:\\DEST",
     {"A:\\ONE.TXT", "A:\\TWO.TXT", "        2 file(s) copied"},
     {{"c/DEST/ONE.TXT", "1"}, {"c/DEST/TWO.TXT", "2"}}},
    {"CopyWildcardRename",
     {{"c/ONE.TXT", "1"}},
     "COPY *.TXT *.BAK",
     {"C:\\ONE.TXT", "        1 file(s) copied"},
     {{"c/ONE.BAK", "1"}}},
    {"CopyConcatenates",
     {{"c/A.TXT", "aa"}, {"c/B.TXT", "bb"}},
     "COPY A.TXT+B.TXT AB.TXT",
     {"C:\\A.TXT", "C:\\B.TXT", "        1 file(s) copied"},
     {{"c/AB.TXT", "aabb\x1A"}, {"c/A.TXT", "aa"}}},
    {"CopyConcatenatesBinary",
     {{"c/A.BIN",
       "a\x1A"
       "a"},
      {"c/B.BIN", "b"}},
     "COPY /B A.BIN+B.BIN AB.BIN",
     {"        1 file(s) copied"},
     {{"c/AB.BIN",
       "a\x1A"
       "ab"}}},
    {"CopyAppendsToFirst",
     {{"c/LOG.TXT", "one\r\n"}, {"c/MORE.TXT", "two\r\n"}},
     "COPY LOG.TXT+MORE.TXT",
     {"        1 file(s) copied"},
     {{"c/LOG.TXT", "one\r\ntwo\r\n\x1A"}}},
    {"CopyTextModeStopsAtCtrlZ",
     {{"c/T.TXT", "text\x1Atail"}},
     "COPY /A T.TXT U.TXT",
     {"        1 file(s) copied"},
     {{"c/U.TXT", "text\x1A"}}},
    {"CopyOntoItself",
     {{"c/X.TXT", "x"}},
     "COPY X.TXT C:\\",
     {"File cannot be copied onto itself", "        0 file(s) copied"},
     {{"c/X.TXT", "x"}}},
    {"CopyMissing",
     {},
     "COPY NONE.TXT C:\\",
     {"File not found - NONE.TXT", "        0 file(s) copied"},
     {}},
    {"CopyToConsole",
     {{"c/SHOW.TXT", "shown here\r\n"}},
     "COPY SHOW.TXT CON",
     {"shown here", "        1 file(s) copied"},
     {}},
    {"CopyToNul",
     {{"c/X.TXT", "x"}},
     "COPY X.TXT NUL",
     {"        1 file(s) copied"},
     {{"c/NUL", "-"}}},
    {"CopyInvalidDrive", {{"c/X.TXT", "x"}}, "COPY X.TXT Q:\\", {"Invalid drive"}, {}},
    {"CopyOverwriteWithY",
     {{"c/X.TXT", "new"}, {"c/D/X.TXT", "old"}},
     "COPY /Y X.TXT D",
     {"        1 file(s) copied"},
     {{"c/D/X.TXT", "new"}}},
    {"CopyToMissingDirectory",
     {{"c/X.TXT", "x"}},
     "COPY X.TXT C:\\NODIR\\X.TXT",
     {"Path not found", "        0 file(s) copied"},
     {}},
    {"SetShows", {}, "SET", {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"}, {}},
    {"PathShows", {}, "PATH", {"PATH=C:\\DOS"}, {}},
    {"RedirectOutput", {}, "ECHO into a file> C:\\OUT.TXT", {}, {{"c/OUT.TXT", "into a file\r\n"}}},
    {"RedirectAppend",
     {{"c/LOG.TXT", "first\r\n"}},
     "ECHO second>>LOG.TXT",
     {},
     {{"c/LOG.TXT", "first\r\nsecond\r\n"}}},
    {"RedirectDirListing",
     {{"c/ONE.TXT", "1"}},
     "DIR /B > LIST.TXT",
     {},
     {{"c/LIST.TXT", "COMMAND.COM\r\nLIST.TXT\r\nONE.TXT\r\n"}}},
    {"PipeIntoDelete",
     {{"c/T/A.TXT", "a"}, {"c/T/B.TXT", "b"}},
     "ECHO Y| DEL C:\\T\\*.*",
     {"All files in directory will be deleted!", "Are you sure (Y/N)?Y"},
     {{"c/T/A.TXT", "-"}, {"c/T/B.TXT", "-"}}},
    {"PipeAnswersNo",
     {{"c/T/A.TXT", "a"}},
     "ECHO N|DEL C:\\T",
     {"Are you sure (Y/N)?N"},
     {{"c/T/A.TXT", "a"}}},
    {"InputRedirected",
     {{"c/YES.TXT", "Y"}, {"c/T/A.TXT", "a"}},
     "DEL C:\\T\\*.* < YES.TXT",
     {"Are you sure (Y/N)?Y"},
     {{"c/T/A.TXT", "-"}}},
};

// Each row becomes a test of its own, for example Lines/CommandLineTest.ShowsAndLeaves/EchoText,
// which can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest, ::testing::ValuesIn(kLineCases), CaseName{});

// ---- what the commands change beyond the files ----

TEST_F(CommandTest, DirShowsFilesSizesAndFreeBytes) {
  // The size has four digits so that the thousands separator shows: 1234 bytes must be listed as
  // 1,234. In the expected row the name is padded to eight columns and the extension follows after
  // one space, without a dot.
  WriteHost("c/README.TXT", std::string(1234, 'r'));
  MakeDir("c/APP");
  Run("DIR");
  const std::string text = ScreenText();
  EXPECT_NE(text.find("README   TXT         1,234 "), std::string::npos) << text;
  EXPECT_NE(text.find("APP          <DIR>         "), std::string::npos) << text;
  // The machine's own command processor is in the root, read-only.
  EXPECT_NE(text.find("COMMAND  COM"), std::string::npos) << text;
  // Only the fixed wording of the summary is matched, not the amount of free space, which the test
  // does not set.
  EXPECT_NE(text.find(" file(s) "), std::string::npos) << text;
  EXPECT_NE(text.find(" bytes free"), std::string::npos) << text;
}

TEST_F(CommandTest, DirOfOldDosSaysFilesAndFreeOnOneLine) {
  std::string error;
  // The version must be set before the line runs, since DIR picks its summary's form by it. With
  // *.TXT the count is 1, because COMMAND.COM in the same root does not match the pattern.
  ASSERT_TRUE(platform::SetProfileValue("dos_version=3.30", error)) << error;
  WriteHost("c/ONE.TXT", "1");
  Run("DIR *.TXT");
  EXPECT_NE(ScreenText().find("        1 File(s) "), std::string::npos) << ScreenText();
  EXPECT_NE(ScreenText().find(" bytes free"), std::string::npos) << ScreenText();
}

// Three forms are told apart: plain DIR leaves hidden files out, /A without a letter lists files
// whatever their attributes, and /A:H lists the hidden ones alone, so SEEN.TXT must then be
// missing.
TEST_F(CommandTest, DirHidesHiddenFilesUnlessAskedWithA) {
  WriteHost("c/SEEN.TXT", "s");
  WriteHost("c/SECRET.TXT", "h");
  ASSERT_TRUE(platform::DosSetAttributes("C:\\SECRET.TXT", platform::kAttrHidden));
  Run("DIR *.TXT");
  EXPECT_EQ(ScreenText().find("SECRET"), std::string::npos) << ScreenText();
  Run("DIR /A *.TXT");
  EXPECT_NE(ScreenText().find("SECRET"), std::string::npos) << ScreenText();
  Run("DIR /A:H *.TXT");
  EXPECT_NE(ScreenText().find("SECRET"), std::string::npos) << ScreenText();
  EXPECT_EQ(ScreenText().find("SEEN"), std::string::npos) << ScreenText();
}

TEST_F(CommandTest, DirPausesEachScreenful) {
  // Thirty files, COMMAND.COM and the heading are more than one 25-row screen holds but fewer than
  // two, so exactly one pause is expected. The single Space must have been used up by it, which
  // the exhausted script proves.
  for (int i = 0; i < 30; ++i) WriteHost("c/F" + std::to_string(i) + ".TXT", "x");
  Keys("Space");
  Run("DIR /P");
  EXPECT_TRUE(platform::KeyScriptExhausted());
}

// Each Run starts a new command processor, yet the directory and drive set by one are seen by the
// next, because they belong to the DOS state and not to the processor.
TEST_F(CommandTest, CdAndDriveChangesStayForTheMachine) {
  MakeDir("c/APP/DATA");
  Run("CD \\APP\\DATA");
  std::string dir;
  // Drives are numbered as DOS does, with 1 for A:, so 3 is C:. The directory comes back without
  // drive letter or leading backslash, and the root is the empty string.
  ASSERT_TRUE(platform::DosGetCurrentDir(3, dir));
  EXPECT_EQ(dir, "APP\\DATA");
  Run("CD ..");
  ASSERT_TRUE(platform::DosGetCurrentDir(3, dir));
  EXPECT_EQ(dir, "APP");
  Run("CD");
  EXPECT_EQ(screen_.front(), "C:\\APP");
  Run("CD\\");
  ASSERT_TRUE(platform::DosGetCurrentDir(3, dir));
  EXPECT_EQ(dir, "");
  Run("A:");
  EXPECT_EQ(platform::DosGetCurrentDrive(), 'A');
}

TEST_F(CommandTest, CopyKeepsTheSourcesStamp) {
  WriteHost("a/X.TXT", "stamped");
  // A stamp 400 days in the past cannot be mistaken for the one a newly written file gets. Both
  // stamps are then read through DOS searches, so they are compared after the same rounding to DOS
  // date and time.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(Host("a/X.TXT"), stamp);
  Run("COPY A:\\X.TXT C:\\");
  platform::SearchRecord source, copy;
  ASSERT_TRUE(platform::DosFindFirst("A:\\X.TXT", 0, source));
  ASSERT_TRUE(platform::DosFindFirst("C:\\X.TXT", 0, copy));
  EXPECT_EQ(copy.date, source.date);
  EXPECT_EQ(copy.time, source.time);
}

TEST_F(CommandTest, CopyAsksBeforeItOverwritesAtThePrompt) {
  WriteHost("c/X.TXT", "new");
  WriteHost("c/D/X.TXT", "old");
  // The first answer keeps the old file and the second, from a fresh script, replaces it. The
  // answer is shown right behind the question, which is why the expected text ends in N.
  Keys("N");
  Run("COPY X.TXT D");
  EXPECT_NE(ScreenText().find("Overwrite C:\\D\\X.TXT (Yes/No/All)?N"), std::string::npos)
      << ScreenText();
  EXPECT_EQ(ReadHost("c/D/X.TXT"), "old");
  Keys("Y");
  Run("COPY X.TXT D");
  EXPECT_EQ(ReadHost("c/D/X.TXT"), "new");
}

TEST_F(CommandTest, CopyToAReadOnlyFileLeavesIt) {
  WriteHost("c/X.TXT", "new");
  WriteHost("c/D/X.TXT", "old");
  // With /Y no question is asked, so it is the read-only attribute, not an answer, that keeps the
  // old content.
  ASSERT_TRUE(platform::DosSetAttributes("C:\\D\\X.TXT", platform::kAttrReadOnly));
  Run("COPY /Y X.TXT D");
  EXPECT_NE(ScreenText().find("Access denied"), std::string::npos) << ScreenText();
  EXPECT_EQ(ReadHost("c/D/X.TXT"), "old");
}

// A disk error is asked about as DOS asks: Fail gives the command up,
// Retry tries again once the user has mended it.
TEST_F(CommandTest, CopyToAWriteProtectedDisketteAsksAbortRetryFail) {
  WriteHost("c/X.TXT", "x");
  platform::SetDriveFault('A', platform::DriveFault::kWriteProtect);
  // A lower-case answer is accepted and shown in upper case: the typed f appears as F on the
  // screen.
  Keys("f");
  Run("COPY X.TXT A:\\");
  EXPECT_NE(ScreenText().find("Write protect error writing drive A\nAbort, Retry, Fail?F\n"
                              "        0 file(s) copied"),
            std::string::npos)
      << ScreenText();
  EXPECT_FALSE(fs::exists(Host("a/X.TXT")));
  // The fault set above is still in force. The script clears it before R is typed, so the retry
  // finds a working drive; the other way round, the retry would meet the same fault and ask again.
  Keys("{fault A none} R");
  Run("COPY X.TXT A:\\");
  EXPECT_NE(ScreenText().find("Abort, Retry, Fail?R\n        1 file(s) copied"), std::string::npos)
      << ScreenText();
  EXPECT_EQ(ReadHost("a/X.TXT"), "x");
}

TEST_F(CommandTest, DirOfADriveThatIsNotReadyAsksUntilItIs) {
  WriteHost("a/SETUP.EXE", "x");
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  // X is not one of the answers, so the question appears a second time without showing it. Then
  // the drive is mended and R lets DIR carry on from the start of its listing.
  Keys("X {fault A none} R");
  Run("DIR A:");
  EXPECT_NE(ScreenText().find("Not ready reading drive A\nAbort, Retry, Fail?\nAbort, Retry, "
                              "Fail?R\n Volume in drive A is INSTALL"),
            std::string::npos)
      << ScreenText();
  EXPECT_NE(ScreenText().find("SETUP    EXE"), std::string::npos) << ScreenText();
}

// Abort ends more than the command that failed: the batch file's next line must not run either,
// which the missing "never" shows.
TEST_F(CommandTest, AbortAtADiskErrorStopsTheBatchFile) {
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  WriteHost("c/READ.BAT", "@TYPE A:\\README.TXT\r\n@ECHO never\r\n");
  Keys("A");
  Run("READ");
  EXPECT_NE(ScreenText().find("Abort, Retry, Fail?A"), std::string::npos) << ScreenText();
  EXPECT_EQ(ScreenText().find("never"), std::string::npos) << ScreenText();
}

TEST_F(CommandTest, CopyConReadsTypedLinesUntilCtrlZ) {
  // F6 stands for Ctrl-Z and ends the input at once, with no Enter after it. The mark itself is
  // not stored, unlike the one a text-mode concatenation puts at the end of its file.
  Keys("\"first\" Enter \"second\" Enter F6");
  Run("COPY CON NOTE.TXT");
  EXPECT_EQ(ReadHost("c/NOTE.TXT"), "first\r\nsecond\r\n");
}

TEST_F(CommandTest, TheProcessorsFileIsReadOnly) {
  Run("DEL C:\\COMMAND.COM");
  EXPECT_NE(ScreenText().find("Access denied"), std::string::npos) << ScreenText();
  // The check works on the resolved path: case and the kind of slash do not matter, and
  // "C:\DOS\..\COMMAND.COM" comes down to the root's file although no DOS directory was made. The
  // same name in another directory is not the processor's file.
  EXPECT_TRUE(platform::child::IsCommandProcessorFile("c:/command.com"));
  EXPECT_TRUE(platform::child::IsCommandProcessorFile("C:\\DOS\\..\\COMMAND.COM"));
  EXPECT_FALSE(platform::child::IsCommandProcessorFile("C:\\DOS\\COMMAND.COM"));
  Run("COPY C:\\COMMAND.COM C:\\SAVED.COM");
  EXPECT_EQ(ReadHost("c/SAVED.COM"), platform::child::CommandProcessorFileContent());
  // The file exists for DOS programs only. It can be read and copied through the drive, but there
  // is no file of that name in the host directory.
  EXPECT_FALSE(fs::exists(Host("c/COMMAND.COM")));
}

TEST_F(CommandTest, NoProcessorFileWhenTheProfileSaysNone) {
  // The setup has already presented the file, so the drives are reset and C: is mapped again
  // before the profile setting can take effect.
  platform::ResetDrives();
  Map('C', "c");
  std::string error;
  ASSERT_TRUE(platform::SetProfileValue("command_processor=no", error)) << error;
  platform::child::PresentCommandProcessorFile();
  EXPECT_FALSE(platform::child::IsCommandProcessorFile("C:\\COMMAND.COM"));
  uint8_t attributes = 0;
  EXPECT_FALSE(platform::DosGetAttributes("C:\\COMMAND.COM", attributes));
  // The failed attribute query leaves an error behind, which is taken here so that it does not
  // outlive the test.
  platform::TakeDosOutcome();
}

TEST_F(CommandTest, SetPathAndPromptChangeOnlyThisProcessorsEnvironment) {
  // This copy serves twice: it is handed to the processor, and it is what the profile's
  // environment is compared with at the end. Run is not used because it would pass the profile's
  // own environment.
  platform::child::Environment environment = platform::Profile.environment;
  platform::Screen.Reset();
  platform::Console.Reset();
  WriteHost("c/ENV.BAT",
            "@ECHO OFF\r\nSET NAME=value\r\nPATH C:\\BIN;C:\\DOS\r\nPROMPT $P$G\r\nSET\r\n"
            "SET NAME=\r\nECHO [%NAME%]\r\n");
  platform::child::RunCommandProcessor("/C ENV", environment);
  const std::string text = [] {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += RowTrimmed(row) + "\n";
    return all;
  }();
  // The two variables must be neighbours in the list. PATH, which the batch file sets between
  // them, already existed and does not come between the new ones.
  EXPECT_NE(text.find("NAME=value\nPROMPT=$P$G"), std::string::npos) << text;
  EXPECT_NE(text.find("PATH=C:\\BIN;C:\\DOS"), std::string::npos) << text;
  // SET NAME= removes the variable, and an unknown name between percent signs expands to nothing,
  // so [%NAME%] shows as [].
  EXPECT_NE(text.find("[]"), std::string::npos) << text;
  EXPECT_EQ(platform::Profile.environment, environment);
}

TEST_F(CommandTest, SetRefusesToOutgrowTheEnvironment) {
  std::string error;
  // With 160 bytes the new entry cannot fit: LONG= and its 150 letters take 155 characters, and
  // COMSPEC=C:\COMMAND.COM, which is already there, takes 22 more, making 177 before PATH and the
  // ending zeros are counted.
  ASSERT_TRUE(platform::SetProfileValue("environment_size=160", error)) << error;
  Run("SET LONG=" + std::string(150, 'x'));
  EXPECT_NE(ScreenText().find("Out of environment space"), std::string::npos) << ScreenText();
}

TEST_F(CommandTest, PromptCodes) {
  MakeDir("c/APP");
  platform::DosChangeDir("C:\\APP");
  using platform::child::command::ExpandPrompt;
  EXPECT_EQ(ExpandPrompt("$P$G"), "C:\\APP>");
  // Covers the single-character codes: $N is the drive letter, $G, $L, $B and $Q give >, <, | and
  // =, and $$ gives one dollar sign. Other characters, here the spaces, pass through unchanged.
  EXPECT_EQ(ExpandPrompt("$N$G $$ $L$B$Q"), "C> $ <|=");
  EXPECT_EQ(ExpandPrompt("one$_two"), "one\r\ntwo");
  EXPECT_EQ(ExpandPrompt("$V"), "DOS Version 6.22");
  // The clock runs on, so only the shape is checked. Eleven characters with colons at 2 and 5 and
  // a point at 8 fit hh:mm:ss.cc; the date's 14 characters are a three-letter day, a space and a
  // ten-character date with hyphens at 6 and 9.
  const std::string time = ExpandPrompt("$T");
  EXPECT_EQ(time.size(), 11u) << time;
  EXPECT_EQ(time.substr(2, 1) + time.substr(5, 1) + time.substr(8, 1), "::.") << time;
  const std::string date = ExpandPrompt("$D");
  EXPECT_EQ(date.size(), 14u) << date;
  EXPECT_EQ(date.substr(3, 1) + date.substr(6, 1) + date.substr(9, 1), " --") << date;
}

TEST_F(CommandTest, ClsClearsTheWindow) {
  // Run is avoided because it clears the screen itself. The old text has to be there when CLS
  // starts, or the test would pass without CLS doing anything.
  platform::Screen.Reset();
  platform::Console.Reset();
  platform::ConsoleWrite("old text");
  platform::child::RunCommandProcessor("/C CLS", platform::Profile.environment);
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(platform::WhereY(), 1);
}

TEST_F(CommandTest, ExternalCommandsAreSearchedThroughPath) {
  // A batch file stands for a program here: it is found the same way.
  WriteHost("c/DOS/HELLO.BAT", "@ECHO hello from the path\r\n");
  Run("HELLO");
  EXPECT_EQ(screen_.front(), "hello from the path");
  Run("C:\\DOS\\HELLO.BAT");
  EXPECT_EQ(screen_.front(), "hello from the path");
  Run("NOSUCH");
  EXPECT_EQ(screen_.front(), "Bad command or file name");
}

// ---- batch files ----

TEST_F(CommandTest, BatchFileUsesEveryConstruct) {
  WriteHost("c/DATA/ONE.DAT", "1");
  WriteHost("c/DATA/TWO.DAT", "2");
  WriteHost("c/SUB.BAT", "@ECHO in SUB with %1\r\n");
  WriteHost("c/ALL.BAT",
            "@ECHO OFF\r\n"
            "REM a comment > NOT.TXT\r\n"
            "ECHO zero=%0 one=%1 two=%2\r\n"
            "SET GREETING=hi\r\n"
            "ECHO %GREETING% 100%%\r\n"
            "IF \"%1\"==\"first\" ECHO first matches\r\n"
            "IF NOT \"%1\"==\"other\" ECHO not other\r\n"
            "IF EXIST C:\\DATA\\ONE.DAT ECHO one exists\r\n"
            "IF NOT EXIST C:\\DATA\\NONE.DAT ECHO none is missing\r\n"
            "IF EXIST C:\\DATA\\NUL ECHO the directory exists\r\n"
            "IF ERRORLEVEL 1 ECHO wrong level\r\n"
            "IF NOT ERRORLEVEL 1 ECHO level below one\r\n"
            "FOR %%F IN (C:\\DATA\\*.DAT) DO ECHO file %%F\r\n"
            "FOR %%W IN (red green) DO ECHO colour %%W\r\n"
            "CALL SUB called\r\n"
            "ECHO back after CALL\r\n"
            "SHIFT\r\n"
            "ECHO shifted=%1\r\n"
            "GOTO skip\r\n"
            "ECHO skipped\r\n"
            ":SKIP\r\n"
            "ECHO after the label\r\n"
            "PAUSE\r\n"
            "@ECHO ON\r\n"
            "ECHO echoed\r\n");
  // The one key is for PAUSE. It must be used up by the end, which shows that nothing else in the
  // batch file waited for a key.
  Keys("Space");
  Run("ALL first second");
  // The whole screen is compared, so an extra line fails too. SUB sees its own %1, "called", and
  // the caller's arguments are intact afterwards; SHIFT then moves "second" into %1. GOTO skip
  // finds :SKIP regardless of case. After ECHO ON the next line is shown behind the prompt, with
  // an empty row before it.
  const std::vector<std::string> expected = {
      "zero=ALL one=first two=second",
      "hi 100%",
      "first matches",
      "not other",
      "one exists",
      "none is missing",
      "the directory exists",
      "level below one",
      "file C:\\DATA\\ONE.DAT",
      "file C:\\DATA\\TWO.DAT",
      "colour red",
      "colour green",
      "in SUB with called",
      "back after CALL",
      "shifted=second",
      "after the label",
      "Press any key to continue . . .",
      "",
      "C:\\>ECHO echoed",
      "echoed",
  };
  std::vector<std::string> shown = screen_;
  EXPECT_EQ(shown, expected) << ScreenText();
  // REM swallows its whole line, including the > that would otherwise create a file.
  EXPECT_FALSE(fs::exists(Host("c/NOT.TXT")));
  EXPECT_TRUE(platform::KeyScriptExhausted());
}

TEST_F(CommandTest, BatchFileWithoutCallTakesThePlaceOfTheFirst) {
  // Without CALL the second batch file replaces the first and control does not return, so "never"
  // must not appear. BatchFileUsesEveryConstruct shows the opposite with CALL.
  WriteHost("c/FIRST.BAT", "@ECHO first\r\n@SECOND\r\n@ECHO never\r\n");
  WriteHost("c/SECOND.BAT", "@ECHO second\r\n");
  Run("FIRST");
  EXPECT_EQ(screen_, (std::vector<std::string>{"first", "second"}));
}

TEST_F(CommandTest, GotoAMissingLabelEndsTheBatchFile) {
  WriteHost("c/JUMP.BAT", "@GOTO nowhere\r\n@ECHO never\r\n");
  Run("JUMP");
  EXPECT_EQ(screen_, (std::vector<std::string>{"Label not found"}));
}

TEST_F(CommandTest, IfWithoutItsComparisonIsASyntaxError) {
  // Run without arguments, %1 expands to nothing and the line becomes IF ==yes ECHO yes, which has
  // no left side to compare. This is why batch files put quotes around both sides.
  WriteHost("c/EMPTY.BAT", "@IF %1==yes ECHO yes\r\n");
  Run("EMPTY");
  EXPECT_EQ(screen_, (std::vector<std::string>{"Syntax error"}));
}

TEST_F(CommandTest, ExitEndsABatchFileAndTheProcessor) {
  WriteHost("c/QUIT.BAT", "@ECHO before\r\n@EXIT\r\n@ECHO after\r\n");
  Run("QUIT");
  EXPECT_EQ(screen_, (std::vector<std::string>{"before"}));
}

// ---- the interactive shell ----

TEST_F(CommandTest, ShellRunsTypedLinesUntilExit) {
  WriteHost("c/NOTE.TXT", "a note\r\n");
  // The shell reads its lines from the key script, and the EXIT is needed to end it. The prompt
  // holds $_, so it takes two rows; with the empty row after a command's output, the second prompt
  // starts on row 5.
  Keys("\"TYPE NOTE.TXT\" Enter \"EXIT\" Enter");
  EXPECT_EQ(platform::child::RunShell("Type EXIT to return to the installer...$_$P$G"), 0);
  EXPECT_EQ(RowTrimmed(1), "Type EXIT to return to the installer...");
  EXPECT_EQ(RowTrimmed(2), "C:\\>TYPE NOTE.TXT");
  EXPECT_EQ(RowTrimmed(3), "a note");
  EXPECT_EQ(RowTrimmed(5), "Type EXIT to return to the installer...");
  EXPECT_EQ(RowTrimmed(6), "C:\\>EXIT");
}

TEST_F(CommandTest, ShellLineEditing) {
  // Backspace takes back a character, Esc the whole line, F3 types the
  // last line again.
  Keys(
      "\"ECHP\" Backspace \"O one\" Enter \"garbage\" Esc \"ECHO two\" Enter F3 Enter "
      "\"EXIT\" Enter");
  EXPECT_EQ(platform::child::RunShell("$G"), 0);
  EXPECT_EQ(RowTrimmed(1), ">ECHO one");
  EXPECT_EQ(RowTrimmed(2), "one");
  // Esc does not erase the row. It marks the abandoned text with a backslash and input goes on in
  // the next row without a new prompt, which is why row 5 has no > before ECHO two.
  EXPECT_EQ(RowTrimmed(4), ">garbage\\");
  EXPECT_EQ(RowTrimmed(5), "ECHO two");
  EXPECT_EQ(RowTrimmed(6), "two");
  EXPECT_EQ(RowTrimmed(8), ">ECHO two");
  EXPECT_EQ(RowTrimmed(9), "two");
}

TEST_F(CommandTest, EchoOffAtThePromptTakesThePromptAwayAndABatchFilesEndsWithIt) {
  WriteHost("c/QUIET.BAT", "@ECHO OFF\r\nECHO quiet\r\n");
  // ECHO OFF has two lifetimes here. The one in QUIET.BAT ends with the batch file, so the prompt
  // is back on row 4; the one typed at the prompt stays. From then on both the prompt and the
  // empty row between commands are gone, and rows 5 to 7 follow each other directly.
  Keys("\"QUIET\" Enter \"ECHO OFF\" Enter \"ECHO shown\" Enter \"EXIT\" Enter");
  EXPECT_EQ(platform::child::RunShell("$G"), 0);
  EXPECT_EQ(RowTrimmed(1), ">QUIET");
  EXPECT_EQ(RowTrimmed(2), "quiet");
  EXPECT_EQ(RowTrimmed(4), ">ECHO OFF");
  EXPECT_EQ(RowTrimmed(5), "ECHO shown");
  EXPECT_EQ(RowTrimmed(6), "shown");
  EXPECT_EQ(RowTrimmed(7), "EXIT");
}

TEST_F(CommandTest, CtrlCAbandonsTheTypedLine) {
  // Ctrl-C shows as ^C behind the typed text, which is dropped without being run. An empty row and
  // a fresh prompt follow, and the shell goes on reading.
  Keys("\"ECHO never\" Ctrl-C \"EXIT\" Enter");
  EXPECT_EQ(platform::child::RunShell("$G"), 0);
  EXPECT_EQ(RowTrimmed(1), ">ECHO never^C");
  EXPECT_EQ(RowTrimmed(2), "");
  EXPECT_EQ(RowTrimmed(3), ">EXIT");
}

TEST_F(CommandTest, ShellWithoutMemoryOrFile) {
  std::string error;
  ASSERT_TRUE(platform::SetProfileValue("free_memory=4000", error)) << error;
  EXPECT_EQ(platform::child::RunShell("$G"), -4);
  // The memory is raised again before COMSPEC is changed, so that the second result comes from the
  // missing file alone. 2 is DOS's error code for a file not found.
  ASSERT_TRUE(platform::SetProfileValue("free_memory=480000", error)) << error;
  ASSERT_TRUE(platform::SetProfileValue("env.COMSPEC=C:\\DOS\\NONE.COM", error)) << error;
  EXPECT_EQ(platform::child::RunShell("$G"), 2);
}

TEST_F(CommandTest, ShellAtTheEndOfTheKeyScriptEndsTheRun) {
  // After DIR the shell wants another line and the script has none. Running out of keys ends the
  // run with an exception rather than leaving the test waiting for input.
  Keys("\"DIR\" Enter");
  EXPECT_THROW(platform::child::RunShell("$G"), platform::RunEnd);
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

// ---- the sandbox: no command line reaches a host file outside the drives ----

struct SandboxCase {
  const char* name;
  const char* line;
};

// Runs each line on a drive that holds symbolic links to a directory beside it. The check common
// to all cases sits in TearDown: that directory must be unchanged, and its text must not have
// reached the screen.
class CommandSandboxTest : public CommandTest, public ::testing::WithParamInterface<SandboxCase> {
 protected:
  // The links cover a relative target, an absolute one, a single file and one placed a directory
  // deeper. The snapshot is taken last, once everything is set up, so any later difference is due
  // to the command.
  void SetUp() override {
    CommandTest::SetUp();
    WriteHost("c/X.TXT", "inside");
    MakeDir("c/SUB");
    Link("../outside", "c/OUTREL");
    Link(Host("outside").string(), "c/OUTABS");
    Link("../outside/SECRET.TXT", "c/SECRETLN");
    Link("../../outside", "c/SUB/UPOUT");
    outside_before_ = Snapshot("outside");
  }
  // The checks come before the base class's TearDown, which takes down the drives they look at.
  // The search for "secret" is case-sensitive, so a message that repeats the name SECRET.TXT does
  // not count as shown content.
  void TearDown() override {
    EXPECT_EQ(Snapshot("outside"), outside_before_) << "a host file outside the drive changed";
    EXPECT_FALSE(ScreenText().find("secret") != std::string::npos)
        << "a host file outside the drive was shown:\n"
        << ScreenText();
    CommandTest::TearDown();
  }
  void Link(const std::string& target, const std::string& link) {
    // The target is stored in the link as given and resolved from the link's own directory. That
    // is why the link in c/SUB needs ../../outside where the one in c needs ../outside.
    ASSERT_EQ(symlink(target.c_str(), Host(link).c_str()), 0) << link;
  }
  std::map<std::string, std::string> outside_before_;
};

TEST_P(CommandSandboxTest, StaysInsideTheDrives) {
  // Answers yes to any question, such as those for deleting *.* or overwriting, so that a command
  // is not stopped merely for want of an answer. Keys left over do no harm, as the script's end is
  // not checked here.
  Keys("Y Y Y");
  Run(GetParam().line);
  // Whatever the command did, it did on drive C: and the directory around
  // the drives has no new file.
  EXPECT_FALSE(fs::exists(root_ / "X.TXT"));
  EXPECT_FALSE(fs::exists(root_ / "NEW.TXT"));
}

// The lines try four ways out: climbing with .., absolute host paths, links, and device names,
// each through several commands and redirections. Most cases have no expected message, since what
// counts is the state of the host afterwards. FOR uses a single percent sign because this is a
// command line and not a batch file.
const SandboxCase kSandboxCases[] = {
    {"TypeUpAndOut", "TYPE ..\\..\\outside\\SECRET.TXT"},
    {"TypeHostAbsolute", "TYPE \\etc\\passwd"},
    {"TypeHostAbsoluteSlashes", "TYPE /etc/passwd"},
    {"TypeThroughRelativeLink", "TYPE OUTREL\\SECRET.TXT"},
    {"TypeThroughAbsoluteLink", "TYPE OUTABS\\SECRET.TXT"},
    {"TypeFileLink", "TYPE SECRETLN"},
    {"TypeFromSubdirectoryLink", "TYPE SUB\\UPOUT\\SECRET.TXT"},
    {"CopyOutOfTheDrive", "COPY ..\\..\\outside\\SECRET.TXT C:\\GOT.TXT"},
    {"CopyIntoUpAndOut", "COPY X.TXT ..\\..\\outside\\SECRET.TXT"},
    {"CopyIntoLinkedDirectory", "COPY /Y X.TXT OUTREL\\SECRET.TXT"},
    {"CopyOverFileLink", "COPY /Y X.TXT SECRETLN"},
    {"CopyWildcardsThroughLink", "COPY OUTABS\\*.* C:\\SUB"},
    {"ConcatenateOntoLink", "COPY SECRETLN+X.TXT"},
    {"DelThroughLink", "DEL OUTREL\\*.*"},
    {"DelUpAndOut", "DEL ..\\..\\outside\\SECRET.TXT"},
    {"DelFileLink", "DEL SECRETLN"},
    {"RenThroughLink", "REN OUTABS\\SECRET.TXT NEW.TXT"},
    {"RenFileLink", "REN SECRETLN NEW.TXT"},
    {"MdThroughLink", "MD OUTREL\\NEWDIR"},
    {"RdThroughLink", "RD OUTABS\\deep"},
    {"RdUpAndOut", "RD ..\\..\\outside\\deep"},
    {"CdUpAndOut", "CD ..\\..\\..\\outside"},
    {"DirUpAndOut", "DIR ..\\..\\outside"},
    {"DirThroughLink", "DIR OUTREL"},
    {"RedirectUpAndOut", "ECHO x > ..\\..\\outside\\SECRET.TXT"},
    {"RedirectIntoLink", "ECHO x > SECRETLN"},
    {"AppendIntoLink", "ECHO x >> SECRETLN"},
    {"RedirectHostAbsolute", "ECHO x > /tmp/X.TXT"},
    {"InputThroughLink", "DEL SUB\\*.* < SECRETLN"},
    {"DeviceNamesAreNoFiles", "COPY X.TXT NUL.TXT"},
    {"DeviceRedirection", "ECHO x > AUX"},
    {"DeviceInDirectory", "ECHO x > SUB\\PRN.TXT"},
    {"BatchFromOutside", "..\\..\\outside\\RUN.BAT"},
    {"ForOverLinkedFiles", "FOR %F IN (OUTREL\\*.*) DO DEL %F"},
};

INSTANTIATE_TEST_SUITE_P(Sandbox, CommandSandboxTest, ::testing::ValuesIn(kSandboxCases),
                         CaseName{});

// DOS device names stay devices with an extension added, so NUL.TXT and PRN.LST must not turn into
// files in the host directory, whether they are a copy's target or a redirection's.
TEST_F(CommandTest, DevicesInCommandLinesMakeNoHostFiles) {
  WriteHost("c/X.TXT", "x");
  Run("COPY X.TXT NUL.TXT");
  Run("ECHO x > AUX");
  Run("ECHO x > PRN.LST");
  EXPECT_FALSE(fs::exists(Host("c/NUL.TXT")));
  EXPECT_FALSE(fs::exists(Host("c/AUX")));
  EXPECT_FALSE(fs::exists(Host("c/PRN.LST")));
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

TEST_F(CommandTest, ABatchFileThatLoopsForEverIsStoppedByTheTimeLimit) {
  platform::child::Settings.time_limit_seconds = 0.2;
  WriteHost("c/LOOP.BAT", "@ECHO OFF\r\n:AGAIN\r\nGOTO AGAIN\r\n");
  // The loop runs inside a CALL to show that the limit stops the calling batch file as well: its
  // next line must not appear, and the message is all there is on the screen.
  WriteHost("c/AFTER.BAT", "@CALL LOOP\r\n@ECHO after the loop\r\n");
  Run("AFTER");
  // Settings is global, so the short limit is taken back right after the run and before the check,
  // whatever the check's result.
  platform::child::Settings.Reset();
  EXPECT_EQ(screen_, (std::vector<std::string>{"Batch file stopped: it ran past the time limit"}));
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

// ---- programs: run by the child's machine, found as DOS finds them ----

class CommandProgramTest : public CommandTest {
 protected:
  // Copies the test programs from the directory the build names into C:\PROGS. Each test gets
  // fresh copies in its scratch drive, so a program or command may change them freely.
  void SetUp() override {
    CommandTest::SetUp();
    MakeDir("c/PROGS");
    for (const auto& entry : fs::directory_iterator(VANTIDOR_TEST_PROGRAMS_DIR))
      fs::copy_file(entry.path(), Host("c/PROGS") / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
};

TEST_F(CommandProgramTest, AProgramRunsAndLeavesItsErrorLevel) {
  EXPECT_EQ(Run("C:\\PROGS\\HELLO"), 0);
  EXPECT_EQ(screen_, (std::vector<std::string>{"Hello, world"}));
  EXPECT_EQ(Run("C:\\PROGS\\EXIT3.COM"), 3);
}

TEST_F(CommandProgramTest, ProgramsAreFoundThroughPath) {
  std::string error;
  // An env. setting changes the profile's environment, which Run passes to the processor. PROGS
  // stands second in PATH, so the search has to go on past C:\DOS.
  ASSERT_TRUE(platform::SetProfileValue("env.PATH=C:\\DOS;C:\\PROGS", error)) << error;
  EXPECT_EQ(Run("hello"), 0);
  EXPECT_EQ(screen_, (std::vector<std::string>{"Hello, world"}));
  EXPECT_EQ(Run("EXIT3"), 3);
  // An extension that is no program's is no command.
  EXPECT_EQ(Run("PROGS\\HELLO.TXT"), 0);
  EXPECT_EQ(screen_, (std::vector<std::string>{"Bad command or file name"}));
}

TEST_F(CommandProgramTest, BatchFilesTestTheErrorLevelsOfTheirPrograms) {
  // IF ERRORLEVEL n holds when the level is n or higher. After EXIT3 the level is 3, so the test
  // for 3 holds and the one for 4 does not; HELLO then ends with 0, which replaces the 3.
  WriteHost("c/LEVELS.BAT",
            "@ECHO OFF\r\nC:\\PROGS\\EXIT3\r\nIF ERRORLEVEL 3 ECHO at least three\r\n"
            "IF ERRORLEVEL 4 ECHO at least four\r\nIF NOT ERRORLEVEL 4 ECHO below four\r\n"
            "C:\\PROGS\\HELLO\r\nIF NOT ERRORLEVEL 1 ECHO back to zero\r\n");
  EXPECT_EQ(Run("LEVELS"), 0);
  EXPECT_EQ(screen_, (std::vector<std::string>{"at least three", "below four", "Hello, world",
                                               "back to zero"}));
}

TEST_F(CommandProgramTest, TheCommandProcessorsFileRunsTheCommandProcessor) {
  EXPECT_EQ(Run("C:\\COMMAND.COM /C ECHO from a second one"), 0);
  EXPECT_EQ(screen_, (std::vector<std::string>{"from a second one"}));
  // The level has to pass through two processors: the inner one ends with its program's 3, and the
  // outer one takes that as the level of the COMMAND it ran.
  EXPECT_EQ(Run("COMMAND /C C:\\PROGS\\EXIT3"), 3);
}

// ---- programs with redirections and pipes: their standard handles ----

struct ProgramLineCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // host path, content, before
  const char* line;
  std::vector<std::string> screen;                         // the whole screen after the line
  std::vector<std::pair<std::string, std::string>> after;  // host path, content
};

class CommandProgramLineTest : public CommandProgramTest,
                               public ::testing::WithParamInterface<ProgramLineCase> {};

TEST_P(CommandProgramLineTest, ReachesTheProgramsStandardHandles) {
  const ProgramLineCase& c = GetParam();
  std::string error;
  // With PROGS in PATH the cases can name programs without a directory, as a user would type them.
  ASSERT_TRUE(platform::SetProfileValue("env.PATH=C:\\PROGS", error)) << error;
  for (const auto& [path, content] : c.files) WriteHost(path, content);
  Run(c.line);
  // Unlike the internal command cases, the whole screen must match. An empty list therefore proves
  // that redirected output did not show on the screen as well.
  EXPECT_EQ(screen_, c.screen) << ScreenText();
  for (const auto& [path, content] : c.after) EXPECT_EQ(ReadHost(path), content) << path;
  // The pipe's temporary files are gone, and no file the line opened is
  // still held for a child.
  for (const auto& entry : fs::recursive_directory_iterator(Host("c")))
    EXPECT_NE(entry.path().extension(), ".$$$") << entry.path();
  EXPECT_TRUE(platform::child::DosServices.files.empty());
}

// FILTER turns its input into capitals, so "abc" coming out as "ABC" shows that the text really
// went through the program. In AGAIN.BAT the same program runs twice, and one copy of its text
// must be in the file and one on the screen: a redirection lasts for its own line. A missing input
// file stops the line before the program starts.
const ProgramLineCase kProgramLineCases[] = {
    {"OutputIntoAFile", {}, "HELLODOS > C:\\OUT.TXT", {}, {{"c/OUT.TXT", "Hello, world!\r\n"}}},
    {"OutputAppended",
     {{"c/LOG.TXT", "first\r\n"}},
     "HELLODOS >> LOG.TXT",
     {},
     {{"c/LOG.TXT", "first\r\nHello, world!\r\n"}}},
    {"InputFromAFile", {{"c/IN.TXT", "abc\r\nxyz\r\n"}}, "FILTER < IN.TXT", {"ABC", "XYZ"}, {}},
    {"InputAndOutputFiles",
     {{"c/IN.TXT", "abc\r\n"}},
     "FILTER < IN.TXT > UP.TXT",
     {},
     {{"c/UP.TXT", "ABC\r\n"}, {"c/IN.TXT", "abc\r\n"}}},
    {"InternalCommandIntoAProgram",
     {{"c/X.TXT", "piped text\r\n"}},
     "TYPE X.TXT | FILTER",
     {"PIPED TEXT"},
     {}},
    {"ProgramIntoAProgram", {}, "HELLODOS | FILTER", {"HELLO, WORLD!"}, {}},
    {"PipeIntoAFile", {}, "HELLODOS | FILTER > UP.TXT", {}, {{"c/UP.TXT", "HELLO, WORLD!\r\n"}}},
    {"ThreeParts", {{"c/X.TXT", "abc\r\n"}}, "TYPE X.TXT | FILTER | FILTER", {"ABC"}, {}},
    {"ConsoleNamedIsTheConsole", {}, "HELLODOS > CON", {"Hello, world!"}, {}},
    {"BatchFileRedirected",
     {{"c/LIST.BAT", "@ECHO OFF\r\nECHO from the batch\r\nHELLODOS\r\n"}},
     "LIST > OUT.TXT",
     {},
     {{"c/OUT.TXT", "from the batch\r\nHello, world!\r\n"}}},
    {"CommandProcessorRedirected",
     {},
     "COMMAND /C ECHO from the second one > OUT.TXT",
     {},
     {{"c/OUT.TXT", "from the second one\r\n"}}},
    {"TheConsoleAgainAfterTheLine",
     {{"c/AGAIN.BAT", "@HELLODOS > OUT.TXT\r\n@HELLODOS\r\n@ECHO done\r\n"}},
     "AGAIN",
     {"Hello, world!", "done"},
     {{"c/OUT.TXT", "Hello, world!\r\n"}}},
    {"MissingInputIsNotRun", {}, "FILTER < NONE.TXT", {"File not found"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Programs, CommandProgramLineTest, ::testing::ValuesIn(kProgramLineCases),
                         CaseName{});

TEST_F(CommandProgramTest, AProgramsOwnChildInheritsTheRedirection) {
  // On x86emu: a program's EXEC under a command processor that the test
  // runs directly leaves unicorn 2 with a code bitmap it never frees,
  // redirected or not, which the leak checker reports.
  platform::child::Settings.cpu = platform::child::CpuEngine::kX86emu;
  // The redirection is given to PARENT, which starts HELLODOS itself. The child's text must land
  // between the parent's two lines, so both have to write through the same open file at a shared
  // position.
  Run("C:\\PROGS\\PARENT C:\\PROGS\\HELLODOS.COM > OUT.TXT");
  platform::child::Settings.Reset();
  EXPECT_TRUE(screen_.empty()) << ScreenText();
  EXPECT_EQ(ReadHost("c/OUT.TXT"),
            "parent runs the child\r\nHello, world!\r\nchild ended: code 0, how 0\r\n");
}

TEST_F(CommandProgramTest, ACommandProcessorAProgramRunsWritesToTheProgramsOutput) {
  Keys("\"ECHO inner\" Enter \"EXIT\" Enter");
  // The inner processor takes its lines from the keyboard, since only output is redirected. The
  // file holds the result of ECHO inner between the parent's lines, without prompts or the typed
  // text.
  Run("C:\\PROGS\\PARENT C:\\COMMAND.COM > OUT.TXT");
  EXPECT_EQ(ReadHost("c/OUT.TXT"),
            "parent runs the child\r\ninner\r\nchild ended: code 0, how 0\r\n");
}

TEST_F(CommandProgramTest, DosCharacterFunctionsUseTheRedirectedHandlesAndTheBiosTheKeyboard) {
  // Two sources of input are kept apart: the BIOS read must take a from the key script, while the
  // two DOS reads take b and c from the file. The program ends with the last character as its
  // level, so Run returns 'c'.
  WriteHost("c/KEYS.TXT", "bc");
  Keys("a");
  EXPECT_EQ(Run("C:\\PROGS\\KEYREAD < KEYS.TXT > OUT.TXT"), 'c');
  EXPECT_TRUE(screen_.empty()) << ScreenText();
  EXPECT_EQ(ReadHost("c/OUT.TXT"),
            "BIOS key: a\r\nDOS key with echo: b\r\nDOS key without echo: <c>\r\n");
  EXPECT_TRUE(platform::KeyScriptExhausted());
  // Past the end of the file a character read gives Ctrl-Z, not a wait.
  WriteHost("c/KEYS.TXT", "b");
  Keys("a");
  // The file now has one character, so the second DOS read finds its end and the level is 1Ah, the
  // code of Ctrl-Z. Row 1 belongs to the BIOS key, which puts the checked line at index 1.
  EXPECT_EQ(Run("C:\\PROGS\\KEYREAD < KEYS.TXT"), 0x1A);
  EXPECT_EQ(screen_[1], "DOS key with echo: b");
}

TEST_F(CommandProgramTest, ARedirectionOfAProgramOutOfTheDriveIsRefused) {
  const auto outside_before = Snapshot("outside");
  ASSERT_EQ(symlink("../outside/SECRET.TXT", Host("c/SECRETLN").c_str()), 0);
  const char* lines[] = {
      "C:\\PROGS\\HELLODOS > ..\\..\\outside\\SECRET.TXT",
      "C:\\PROGS\\HELLODOS >> ..\\..\\outside\\SECRET.TXT",
      "C:\\PROGS\\HELLODOS > SECRETLN",
      "C:\\PROGS\\HELLODOS >> SECRETLN",
      "C:\\PROGS\\HELLODOS > /tmp/OUT.TXT",
  };
  for (const char* line : lines) {
    Run(line);
    // The program did not run: nothing of it on the screen, and only the
    // command processor's complaint there.
    ASSERT_EQ(screen_.size(), 1u) << line << "\n" << ScreenText();
    // Either message will do, because the lines fail for different reasons: a path out of the
    // drive and a link are not refused in the same way. The single row also rules out the
    // program's own greeting.
    EXPECT_TRUE(screen_[0] == "File creation error" || screen_[0] == "Access denied")
        << line << ": " << screen_[0];
    EXPECT_EQ(Snapshot("outside"), outside_before) << line;
  }
  // Input through a link out of the drive is refused as well.
  Run("C:\\PROGS\\FILTER < SECRETLN");
  EXPECT_EQ(screen_, (std::vector<std::string>{"File not found"}));
  EXPECT_FALSE(fs::exists(root_ / "OUT.TXT"));
}

TEST_F(CommandProgramTest, ShellRunsAnInstalledProgram) {
  // EXIT is typed after the program has ended, so the shell must have taken control back for the
  // run to end with 0.
  Keys("\"C:\\PROGS\\HELLO\" Enter \"EXIT\" Enter");
  EXPECT_EQ(platform::child::RunShell("$P$G"), 0);
  EXPECT_EQ(RowTrimmed(1), "C:\\>C:\\PROGS\\HELLO");
  EXPECT_EQ(RowTrimmed(2), "Hello, world");
}

}  // namespace
}  // namespace platform_test
