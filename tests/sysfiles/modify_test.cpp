// The system file instructions run as a script runs them: the MODIFY blocks
// and their inner lines, the handling question with its three choices, the
// boot drive question and the path confirmation, the backups, EXAMINETEXTFILE
// with the queries and conditions that read it, REJECTACTIVEDEVICES, and the
// fatal messages of every malformed line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/execute.h"
#include "engine/script.h"
#include "engine/textfile_query.h"
#include "engine/variables.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/windows.h"
#include "sysfiles/sysfiles_fixture.h"

namespace sysfiles::testing {
namespace {

using ui::testing::Outcome;

// The handling menu opens on its first line, so each Down moves one choice further: go ahead,
// example files, bypass. Tests that count frames depend on the length of these scripts too, as the
// three keys of kBypass give three frames.
constexpr const char* kGoAhead = "Enter";
constexpr const char* kExampleFiles = "Down Enter";
constexpr const char* kBypass = "Down Down Enter";

class ModifyTest : public SysFilesTest {
 protected:
  /// Runs the lines with the confirmations off, answering the handling
  /// question with `choice`; the run must not end.
  void Modify(const std::vector<std::string>& lines, const std::string& choice = kGoAhead) {
    Keys(choice);
    const Outcome outcome = RunQuietly(lines);
    ASSERT_FALSE(outcome.ended) << outcome.fatal;
  }
  /// Runs the lines with the confirmations off and gives the fatal message.
  std::string FatalOf(const std::vector<std::string>& lines) {
    Keys("Enter");
    return RunQuietly(lines).fatal;
  }
  const engine::SystemFileFacts& Facts() const { return engine::SystemFiles; }
};

// ---- the handling question --------------------------------------------------------------

TEST_F(ModifyTest, TheQuestionListsTheFilesTheScriptChanges) {
  WriteC("CONFIG.SYS", DosLines({"FILES=10"}));
  // The question comes up at the first block, yet it already lists WIN.INI from the second one:
  // the script is searched ahead for the files it will change. AUTOEXEC.BAT does not occur in it
  // and must be missing from the list.
  Modify({"MODIFYCONFIGSYS", "SetFilesToAtLeast 20", "EndModifyConfigSys",
          "MODIFYTEXTFILE C:\\WINDOWS\\WIN.INI", "EndModifyTextFile"});
  const std::vector<ui::testing::Frame> frames = Frames();
  ASSERT_EQ(frames.size(), 1u) << "asked once";
  const auto& rows = frames[0].rows;
  // Gives the screen row, counted from 1, of the first row holding the text, and 0 if there is
  // none. The 0 doubles as the check for absence, as with AUTOEXEC.BAT.
  auto row_with = [&](const std::string& text) {
    for (size_t r = 0; r < rows.size(); ++r)
      if (rows[r].find(text) != std::string::npos) return static_cast<int>(r) + 1;
    return 0;
  };
  EXPECT_EQ(row_with("HOW SHALL WE HANDLE IT?"), 4);
  EXPECT_EQ(row_with(" Changes could be necessary to the following system file(s)."), 6);
  EXPECT_EQ(row_with("    AUTOEXEC.BAT"), 0);
  EXPECT_EQ(row_with("    CONFIG.SYS"), 9);
  EXPECT_EQ(row_with("    WIN.INI"), 10);
  EXPECT_EQ(row_with(" changes have already been made. "), 16);
  EXPECT_GT(row_with("  Go ahead and modify "), 17) << "the menu below the box";
  EXPECT_EQ(row_with("  Create example files "), row_with("  Go ahead and modify ") + 1);
  EXPECT_EQ(row_with("  Bypass these changes "), row_with("  Go ahead and modify ") + 2);
  EXPECT_EQ(ReadC("CONFIG.SYS"), DosLines({"FILES=20"}));
}

TEST_F(ModifyTest, TheQuestionKeepsTheScriptsMenuChoice) {
  // Item 4 stands for a choice made earlier in a menu of the script. It has to survive the
  // handling menu, and the pick made there must not be left in the set, hence the count of 1.
  engine::Execution.ChosenItems.set(4);
  Modify({"MODIFYAUTOEXECBAT", "EndModifyAutoexecBat"}, kExampleFiles);
  EXPECT_TRUE(engine::Execution.ChosenItems.test(4));
  EXPECT_EQ(engine::Execution.ChosenItems.count(), 1u);
}

TEST_F(ModifyTest, ExampleFilesReceiveTheChangesAndTheRealFilesStay) {
  const std::string config = DosLines({"DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=10"});
  WriteC("CONFIG.SYS", config);
  Modify({"MODIFYCONFIGSYS", "SetFilesToAtLeast 30", "EndModifyConfigSys", "MODIFYAUTOEXECBAT",
          "AddPathComponent C:\\APP AT End", "EndModifyAutoexecBat"},
         kExampleFiles);
  // The example file starts empty instead of as a copy: the HIMEM.SYS line and FILES=10 are not
  // carried over, and FILES=30 is added as if no such line had existed.
  EXPECT_EQ(ReadC("CONFIG.EXM"), DosLines({"FILES=30"}));
  EXPECT_EQ(ReadC("AUTOEXEC.EXM"), DosLines({"PATH=C:\\APP"}));
  EXPECT_EQ(ReadC("CONFIG.SYS"), config);
  EXPECT_EQ(FilesOnC(), (std::vector<std::string>{"AUTOEXEC.EXM", "CONFIG.EXM", "CONFIG.SYS"}));
  // From here on the facts name the example files as the system files, and the modified flag is
  // set although the real CONFIG.SYS is unchanged. The important notice depends on both to tell
  // example files from real changes.
  EXPECT_EQ(Facts().ConfigSysName, "C:\\CONFIG.EXM");
  EXPECT_EQ(Facts().AutoexecBatName, "C:\\AUTOEXEC.EXM");
  EXPECT_TRUE(Facts().ConfigSysModified);
  EXPECT_FALSE(Facts().ConfigSysBackupMade);
}

TEST_F(ModifyTest, WithExampleFilesABlockOnTheRealWinIniWritesWinExm) {
  fs::create_directories(root_ / "c/WINDOWS");
  const std::string win_ini = DosLines({"[windows]", "load="});
  WriteC("WINDOWS/WIN.INI", win_ini);
  const std::vector<std::string> block = {
      "MODIFYTEXTFILE C:\\WINDOWS\\WIN.INI", "InSection [windows]",
      "AddOrChangeLineWith (load=,,) AS load=APP.EXE AT End", "EndModifyTextFile"};
  // Whether the question comes before the block or with it.
  for (const bool asked_before : {true, false}) {
    for (const char* name : {"WINDOWS/WIN.EXM", "CONFIG.EXM"}) fs::remove(root_ / "c" / name);
    // The text file state, the handling answer and the system file facts are all forgotten, so
    // that the question is put again in the second pass.
    ResetTextFiles();
    ResetModify();
    engine::ResetSystemFiles();
    std::vector<std::string> lines = block;
    // An empty CONFIG.SYS block in front draws the question early. The WIN.INI block then finds
    // the answer already given and still has to turn to WIN.EXM.
    if (asked_before) lines.insert(lines.begin(), {"MODIFYCONFIGSYS", "EndModifyConfigSys"});
    Modify(lines, kExampleFiles);
    EXPECT_EQ(ReadC("WINDOWS/WIN.INI"), win_ini) << asked_before;
    // The added line is the whole file: the [windows] header of the real WIN.INI is not copied,
    // and the section named in the block is not created.
    EXPECT_EQ(ReadC("WINDOWS/WIN.EXM"), DosLines({"load=APP.EXE"})) << asked_before;
    EXPECT_FALSE(ExistsOnC("WINDOWS/WIN.01")) << asked_before;
    EXPECT_TRUE(Facts().WinIniModified) << asked_before;
    EXPECT_EQ(Facts().WinIniName, "C:\\WINDOWS\\WIN.EXM") << asked_before;
  }
}

TEST_F(ModifyTest, BypassSkipsEveryBlockButItsAssignments) {
  const std::string config = DosLines({"FILES=10"});
  WriteC("CONFIG.SYS", config);
  // The bypass takes out the editing lines but not the script's own assignments. STRING1 is set
  // inside the CONFIG.SYS block, STRING2 between the two blocks and STRING3 after them.
  Modify({"MODIFYCONFIGSYS", "SetFilesToAtLeast 30", "[STRING1] := inside", "EndModifyConfigSys",
          "[STRING2] := after", "MODIFYAUTOEXECBAT", "AddPathComponent C:\\APP AT End",
          "EndModifyAutoexecBat", "[STRING3] := end"},
         kBypass);
  EXPECT_EQ(ReadC("CONFIG.SYS"), config);
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"CONFIG.SYS"});
  EXPECT_EQ(engine::Variables.Strings[1], "inside");
  EXPECT_EQ(engine::Variables.Strings[2], "after");
  EXPECT_EQ(engine::Variables.Strings[3], "end");
  EXPECT_EQ(Frames().size(), 3u) << "the three keys of the one question";
  EXPECT_FALSE(engine::Loading.ModifiesConfigSys);
  EXPECT_FALSE(engine::Loading.ModifiesAutoexecBat);
  EXPECT_FALSE(Facts().ConfigSysModified);
}

// ---- the boot drive, the path confirmation, the updating box -------------------------------

class BootDriveTest : public ModifyTest {
 protected:
  void MapDrives() override {
    ModifyTest::MapDrives();
    fs::create_directories(root_ / "d");
    Map("D=" + Host("d"));
  }
};

TEST_F(BootDriveTest, TheAnsweredBootDriveHoldsTheSystemFiles) {
  WriteHostFile("d/AUTOEXEC.BAT", DosLines({"PATH C:\\DOS"}));
  // The handling question, the boot drive D, then the path confirmed.
  Keys("Enter Ctrl-Y D Enter Enter");
  const Outcome outcome =
      RunLines({"MODIFYAUTOEXECBAT", "AddPathComponent D:\\APP AT End", "EndModifyAutoexecBat"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  // The separators are completed while the component is added, one semicolon before it and one
  // behind it, so C:\DOS becomes C:\DOS;D:\APP;. The blank after PATH stays, with no equals sign
  // put in.
  EXPECT_EQ(ReadHostFile("d/AUTOEXEC.BAT"), DosLines({"PATH C:\\DOS;D:\\APP;"}));
  EXPECT_EQ(ReadHostFile("d/AUTOEXEC.01"), DosLines({"PATH C:\\DOS"}));
  EXPECT_EQ(engine::Variables.BootDriveOverride, 'D');
  EXPECT_EQ(Facts().AutoexecBatName, "D:\\AUTOEXEC.BAT");
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 5u) << "the menu, three keys of the boot drive, the path";
  auto shows = [](const ui::testing::Frame& frame, const std::string& text) {
    for (const std::string& row : frame.rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(shows(frames[1], " Please indicate your computer's true boot drive.  This "));
  EXPECT_TRUE(shows(frames[1], "[C]"));
  EXPECT_TRUE(shows(frames[4], " We need to examine the following file. "));
  EXPECT_TRUE(shows(frames[4], "    AUTOEXEC.BAT"));
  EXPECT_TRUE(shows(frames[4], "D:\\AUTOEXEC.BAT"));
}

// A file counts as the system file by its full path, not by its name. D:\CONFIG.SYS goes through
// MODIFYTEXTFILE as an ordinary file and gets a CONFIG.01 beside it, even though CONFIG.SYS on C
// already has its backup.
TEST_F(BootDriveTest, AnotherFileOfASystemFilesNameGetsABackupOfItsOwn) {
  WriteC("CONFIG.SYS", DosLines({"FILES=10"}));
  WriteHostFile("d/CONFIG.SYS", DosLines({"REM the other one"}));
  Modify({"MODIFYCONFIGSYS", "SetFilesToAtLeast 20", "EndModifyConfigSys",
          "MODIFYTEXTFILE D:\\CONFIG.SYS", "INSERTATLINE END FILES=20", "EndModifyTextFile"});
  EXPECT_EQ(ReadC("CONFIG.01"), DosLines({"FILES=10"}));
  EXPECT_EQ(ReadHostFile("d/CONFIG.01"), DosLines({"REM the other one"}));
  EXPECT_EQ(ReadHostFile("d/CONFIG.SYS"), DosLines({"REM the other one", "FILES=20"}));
  EXPECT_EQ(Facts().ConfigSysBackupName, "CONFIG.01");
}

TEST_F(BootDriveTest, AnAssignedBootDriveIsNotAskedFor) {
  WriteHostFile("d/CONFIG.SYS", DosLines({"FILES=5"}));
  // Two keys, for the handling question and the path. The assignment does away with the drive
  // question, but QUIETLY does not do away with the path confirmation.
  Keys("Enter Enter");
  const Outcome outcome = RunLines({"[BootDrive] := D", "MODIFYCONFIGSYS QUIETLY",
                                    "SetFilesToAtLeast 20", "EndModifyConfigSys"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(ReadHostFile("d/CONFIG.SYS"), DosLines({"FILES=20"}));
  EXPECT_FALSE(AnyFrameShows("true boot drive"));
  EXPECT_TRUE(AnyFrameShows("D:\\CONFIG.SYS"));
}

TEST_F(ModifyTest, TheUserCorrectsThePathOnce) {
  fs::create_directories(root_ / "c/BOOT");
  WriteC("BOOT/CONFIG.SYS", DosLines({"FILES=5"}));
  // The handling question, the boot drive, the path corrected; the second
  // block asks nothing (the key script would run out).
  Keys("Enter Enter Ctrl-Y \"C:\\BOOT\\CONFIG.SYS\" Enter");
  const Outcome outcome =
      RunLines({"MODIFYCONFIGSYS", "SetFilesToAtLeast 20", "EndModifyConfigSys", "MODIFYCONFIGSYS",
                "SetBuffersToAtLeast 20", "EndModifyConfigSys"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(ReadC("BOOT/CONFIG.SYS"), DosLines({"FILES=20", "BUFFERS=20"}));
  EXPECT_EQ(ReadC("BOOT/CONFIG.01"), DosLines({"FILES=5"}));
  EXPECT_EQ(Facts().ConfigSysName, "C:\\BOOT\\CONFIG.SYS");
  EXPECT_FALSE(ExistsOnC("CONFIG.SYS"));
}

// Home and Del take the C off C:\CONFIG.SYS and Q is typed in its place, giving Q:\CONFIG.SYS.
// This happens twice, answered once with Y and once with N, which makes two frames with the
// message. The edit then goes to the path offered first.
TEST_F(ModifyTest, APathOnAnAbsentDriveIsAskedAgainOrTakenBack) {
  WriteC("CONFIG.SYS", DosLines({"FILES=5"}));
  // Q is not present: Y offers the box again, N keeps the path as it was.
  Keys("Enter Enter Home Del Q Enter Y Home Del Q Enter N");
  const Outcome outcome =
      RunLines({"MODIFYCONFIGSYS", "SetFilesToAtLeast 20", "EndModifyConfigSys"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(FramesShowing("Drive Q is not present. Try again?"), 2);
  EXPECT_EQ(ReadC("CONFIG.SYS"), DosLines({"FILES=20"}));
  EXPECT_EQ(Facts().ConfigSysName, "C:\\CONFIG.SYS");
}

class RemovableBootTest : public ModifyTest {};

// What is in drive A at first is not accepted: the first Enter at the prompt brings it up again,
// then the second diskette is swapped in and the next Enter goes through. Hence two frames with
// the prompt, and the change in a2.
TEST_F(RemovableBootTest, ABootDisketteIsAskedForUntilItIsThere) {
  WriteHostFile("a2/COMMAND.COM", "");
  WriteHostFile("a2/CONFIG.SYS", DosLines({"FILES=8"}));
  Keys("Enter Enter {swap A 2} Enter");
  const Outcome outcome = RunQuietly(
      {"[BootDrive] := A", "MODIFYCONFIGSYS", "SetFilesToAtLeast 20", "EndModifyConfigSys"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(FramesShowing("Please insert the media you start your computer with into drive A."), 2);
  EXPECT_EQ(ReadHostFile("a2/CONFIG.SYS"), DosLines({"FILES=20"}));
}

TEST_F(ModifyTest, TheUpdatingBoxStaysASecondWhenNothingChanged) {
  struct Case {
    std::string first_line, inner;
    uint64_t shown_ms;
  };
  // With FILES=30 in the file, asking for 20 changes nothing and holds the box for 1000 ms. Asking
  // for 40 makes a change and adds no wait, and QUIETLY adds none even without a change.
  const std::vector<Case> cases = {
      {"MODIFYCONFIGSYS", "SetFilesToAtLeast 20", 1000},
      {"MODIFYCONFIGSYS", "SetFilesToAtLeast 40", 0},
      {"MODIFYCONFIGSYS QUIETLY", "SetFilesToAtLeast 20", 0},
  };
  for (const Case& c : cases) {
    WriteC("CONFIG.SYS", DosLines({"FILES=30"}));
    Modifying.Asked = true;  // no question to answer
    const size_t windows = platform::Windows.stack.size();
    const uint64_t start = platform::NowMs();
    const Outcome outcome = RunQuietly({c.first_line, c.inner, "EndModifyConfigSys"});
    ASSERT_FALSE(outcome.ended) << outcome.fatal;
    // The exact comparison needs a clock under the control of the test: a wait moves it on, and
    // the rest of the run must not.
    EXPECT_EQ(platform::NowMs() - start, c.shown_ms) << c.first_line << " / " << c.inner;
    EXPECT_EQ(platform::Windows.stack.size(), windows) << "the box is closed";
  }
}

// ---- backups ------------------------------------------------------------------------------

TEST_F(ModifyTest, BootFilesAlwaysKeepOneBackupPerRun) {
  const std::string config = DosLines({"FILES=10", "BUFFERS=10"});
  WriteC("CONFIG.SYS", config);
  // Both blocks change the file, but the backup is made once, before the first change, so it holds
  // both old values. A copy taken at the second block would already show FILES=20.
  Modify({"MODIFYCONFIGSYS NOBACKUP", "SetFilesToAtLeast 20", "EndModifyConfigSys",
          "MODIFYCONFIGSYS", "SetBuffersToAtLeast 30", "EndModifyConfigSys"});
  EXPECT_EQ(FilesOnC(), (std::vector<std::string>{"CONFIG.01", "CONFIG.SYS"}));
  EXPECT_EQ(ReadC("CONFIG.01"), config) << "NOBACKUP does not apply to CONFIG.SYS";
  EXPECT_EQ(ReadC("CONFIG.SYS"), DosLines({"FILES=20", "BUFFERS=30"}));
  EXPECT_TRUE(Facts().ConfigSysBackupMade);
  EXPECT_EQ(Facts().ConfigSysBackupName, "CONFIG.01");
}

TEST_F(ModifyTest, TwoWinIniBlocksMakeOneBackup) {
  fs::create_directories(root_ / "c/WINDOWS");
  const std::string win_ini = DosLines({"[windows]", "load=", "run=", "[Desktop]"});
  WriteC("WINDOWS/WIN.INI", win_ini);
  // WIN.INI is treated like the boot files: NOBACKUP on the first block does not stop the backup.
  // The second block makes none, or a WIN.02 with the first change in it would appear.
  Modify({"MODIFYTEXTFILE C:\\WINDOWS\\WIN.INI NOBACKUP", "InSection [windows]",
          "AddOrChangeLineWith (load=,,) AS load=C:\\APP\\TSR.EXE AT End", "EndModifyTextFile",
          "MODIFYTEXTFILE C:\\WINDOWS\\WIN.INI", "InSection [Desktop]",
          "INSERTATLINE END Wallpaper=APP.BMP", "EndModifyTextFile"});
  EXPECT_EQ(ReadC("WINDOWS/WIN.01"), win_ini);
  EXPECT_FALSE(ExistsOnC("WINDOWS/WIN.02"));
  EXPECT_EQ(ReadC("WINDOWS/WIN.INI"), DosLines({"[windows]", "load=C:\\APP\\TSR.EXE",
                                                "run=", "[Desktop]", "Wallpaper=APP.BMP"}));
  EXPECT_TRUE(Facts().WinIniModified);
  EXPECT_TRUE(Facts().WinIniBackupMade);
  EXPECT_EQ(Facts().WinIniBackupName, "WIN.01");
  EXPECT_EQ(Facts().WinIniName, "C:\\WINDOWS\\WIN.INI");
}

TEST_F(ModifyTest, AnOrdinaryFileKeepsTheBackupOfItsOriginal) {
  const std::string original = DosLines({"[Options]", "Colour=1"});
  WriteC("APP.INI", original);
  // The first block deletes Colour=1 and makes APP.01. The second changes the file again but
  // leaves the backup alone. The third is empty, and its part is to take the modified flag back.
  Modify({"MODIFYTEXTFILE C:\\APP.INI", "InSection [Options]", "DeleteLine END",
          "EndModifyTextFile", "MODIFYTEXTFILE C:\\APP.INI", "INSERTATLINE END ; changed twice",
          "EndModifyTextFile", "MODIFYTEXTFILE C:\\APP.INI NOBACKUP", "EndModifyTextFile"});
  EXPECT_EQ(FilesOnC(), (std::vector<std::string>{"APP.01", "APP.INI"}));
  EXPECT_EQ(ReadC("APP.01"), original);
  // Without InSection the second block adds before the first section.
  EXPECT_EQ(ReadC("APP.INI"), DosLines({"; changed twice", "[Options]"}));
  EXPECT_FALSE(Facts().OtherTextFileModified) << "the last block changed nothing";
  EXPECT_FALSE(Facts().WinIniModified);
}

TEST_F(ModifyTest, BakModeNamesTheBackupBak) {
  WriteC("AUTOEXEC.BAT", DosLines({"PATH C:\\DOS"}));
  WriteC("AUTOEXEC.BAK", "an older backup\r\n");
  Modify({"SETBACKUPMODETO bak", "MODIFYAUTOEXECBAT", "AddPathComponent C:\\APP AT Beginning",
          "EndModifyAutoexecBat"});
  EXPECT_EQ(ReadC("AUTOEXEC.BAK"), DosLines({"PATH C:\\DOS"}));
  EXPECT_EQ(ReadC("AUTOEXEC.BAT"), DosLines({"PATH C:\\APP;C:\\DOS;"}));
  EXPECT_EQ(Facts().AutoexecBatBackupName, "AUTOEXEC.BAK");
}

// ---- AUTOEXEC.BAT ----------------------------------------------------------------------------

TEST_F(ModifyTest, PathComponents) {
  struct Case {
    std::string name;
    std::vector<std::string> before;
    std::string line;
    std::vector<std::string> after;
  };
  // Without a PATH line one is made at the top of the file, and it gets no closing semicolon,
  // unlike a line that is extended. Of several PATH lines the last is changed. An existing
  // component is found whatever its case, so c:\app leaves C:\DOS;C:\APP alone.
  const std::vector<Case> cases = {
      {"no PATH line",
       {"@ECHO OFF", "PROMPT $P$G"},
       "AddPathComponent C:\\APP AT End",
       {"PATH=C:\\APP", "@ECHO OFF", "PROMPT $P$G"}},
      {"blanks kept as the prefix has them",
       {"SET PATH = C:\\DOS"},
       "AddPathComponent C:\\APP AT End",
       {"SET PATH = C:\\DOS;C:\\APP;"}},
      {"the last PATH line",
       {"PATH C:\\DOS", "REM", "@SET PATH=%PATH%;C:\\UTIL"},
       "AddPathComponent C:\\APP AT Beginning",
       {"PATH C:\\DOS", "REM", "@SET PATH=C:\\APP;%PATH%;C:\\UTIL;"}},
      {"already there",
       {"PATH C:\\DOS;C:\\APP"},
       "AddPathComponent c:\\app AT End",
       {"PATH C:\\DOS;C:\\APP"}},
  };
  for (const Case& c : cases) {
    ResetTextFiles();
    engine::ResetSystemFiles();
    engine::SystemFiles.AutoexecBatName = "C:\\AUTOEXEC.BAT";
    // Backups of earlier cases have to go as well: a leftover AUTOEXEC.01 would decide the last
    // check of the loop instead of the case at hand.
    for (const std::string& name : FilesOnC()) fs::remove(root_ / "c" / name);
    WriteC("AUTOEXEC.BAT", DosLines(c.before));
    // Modify answers the handling question with one Enter, so the answer from the previous case is
    // forgotten and the question comes again.
    ResetModify();
    Modify({"MODIFYAUTOEXECBAT", c.line, "EndModifyAutoexecBat"});
    EXPECT_EQ(ReadC("AUTOEXEC.BAT"), DosLines(c.after)) << c.name;
    const bool changed = c.before != c.after;
    EXPECT_EQ(Facts().AutoexecBatModified, changed) << c.name;
    EXPECT_EQ(ExistsOnC("AUTOEXEC.01"), changed) << c.name;
  }
}

// ---- CONFIG.SYS ------------------------------------------------------------------------------

TEST_F(ModifyTest, FilesAndBuffersAreRaisedOrAdded) {
  // FILES=8 is below 30 and is raised, while the files = 40 under [menu] is high enough. In
  // BUFFERS=20,0 just the number before the comma is replaced. SetBuffersToAtLeast without a
  // number is accepted and does nothing.
  WriteC("CONFIG.SYS", DosLines({"FILES=8", "[menu]", "files = 40", "BUFFERS=20,0"}));
  Modify({"MODIFYCONFIGSYS", "SetFilesToAtLeast 30", "SetBuffersToAtLeast 25",
          "SetBuffersToAtLeast", "EndModifyConfigSys"});
  EXPECT_EQ(ReadC("CONFIG.SYS"), DosLines({"FILES=30", "[menu]", "files = 40", "BUFFERS=25,0"}));

  WriteC("CONFIG.SYS", DosLines({"DEVICE=C:\\DOS\\HIMEM.SYS"}));
  ResetTextFiles();
  Modify({"MODIFYCONFIGSYS", "SetFilesToAtLeast 030", "EndModifyConfigSys"});
  EXPECT_EQ(ReadC("CONFIG.SYS"), DosLines({"DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=030"}))
      << "the number as written";
}

TEST_F(ModifyTest, ASettingAlreadyHighEnoughIsNotTouched) {
  // The settings have to be compared as numbers: as text, 300 would sort below 50 and be
  // overwritten. Since nothing changes, there is no backup, and the condition skips its
  // assignment.
  const std::string config = DosLines({"FILES=300", "BUFFERS=99"});
  WriteC("CONFIG.SYS", config);
  Modify({"MODIFYCONFIGSYS", "SetFilesToAtLeast 50", "SetBuffersToAtLeast 30", "EndModifyConfigSys",
          "IF CONFIGSYSMODIFIED", "[STRING1] := changed", "ENDIF"});
  EXPECT_EQ(ReadC("CONFIG.SYS"), config);
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"CONFIG.SYS"});
  EXPECT_EQ(engine::Variables.Strings[1], "");
}

TEST_F(ModifyTest, DriverLines) {
  struct Case {
    std::string name;
    std::vector<std::string> before;
    std::string line;
    std::vector<std::string> after;
  };
  // The comma after MOUSE.SYS closes the second part of the pattern. Without it, as in the case
  // about the bracket, the closing bracket counts as part of the word, nothing matches and the
  // line is added.
  const std::string add = "AddOrChangeLineWith (DEVICE=,MOUSE.SYS,) AS DEVICE=C:\\MOUSE\\MOUSE.SYS";
  // The location after AT decides the place only if no line matches; a replaced line stays where
  // it was. REM lines are passed over unless INCLUDEDISABLED is given, and then the new line takes
  // the place of the whole line, REM included.
  const std::vector<Case> cases = {
      {"replaced",
       {"DEVICE=C:\\OLD\\MOUSE.SYS", "FILES=20"},
       add + " AT End",
       {"DEVICE=C:\\MOUSE\\MOUSE.SYS", "FILES=20"}},
      {"a disabled line stays",
       {"REM DEVICE=MOUSE.SYS", "FILES=20"},
       add + " AT End",
       {"REM DEVICE=MOUSE.SYS", "FILES=20", "DEVICE=C:\\MOUSE\\MOUSE.SYS"}},
      {"INCLUDEDISABLED finds it",
       {"REM DEVICE=MOUSE.SYS", "FILES=20"},
       add + " AT End INCLUDEDISABLED",
       {"DEVICE=C:\\MOUSE\\MOUSE.SYS", "FILES=20"}},
      {"the bracket stays on the last word",
       {"DEVICE=C:\\OLD\\MOUSE.SYS"},
       "AddOrChangeLineWith (DEVICE=,MOUSE.SYS) AS DEVICE=C:\\MOUSE\\MOUSE.SYS AT Beginning",
       {"DEVICE=C:\\MOUSE\\MOUSE.SYS", "DEVICE=C:\\OLD\\MOUSE.SYS"}},
      {"the last match wins",
       {"DEVICE=A\\MOUSE.SYS", "DEVICE=B\\MOUSE.SYS"},
       add + " AT End",
       {"DEVICE=A\\MOUSE.SYS", "DEVICE=C:\\MOUSE\\MOUSE.SYS"}},
      {"inserted at an absolute line",
       {"DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=20"},
       add + " AT 2",
       {"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\MOUSE\\MOUSE.SYS", "FILES=20"}},
      {"quoted with its blanks",
       {"FILES=20"},
       "AddOrChangeLineWith (DEVICE=,EMM386,) AS \"DEVICE=C:\\DOS\\EMM386.EXE NOEMS\" AT Beginning",
       {"DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "FILES=20"}},
  };
  for (const Case& c : cases) {
    // Each case starts on the CONFIG.SYS written for it. The handling question is not reset: the
    // answer from the first case, to go ahead, holds for the others.
    ResetTextFiles();
    WriteC("CONFIG.SYS", DosLines(c.before));
    Modify({"MODIFYCONFIGSYS", c.line, "EndModifyConfigSys"});
    EXPECT_EQ(ReadC("CONFIG.SYS"), DosLines(c.after)) << c.name;
  }
}

TEST_F(ModifyTest, AnEqualLineIsNotAChange) {
  // The matching line equals the new one but for its case, which is taken as no change, so there
  // is neither a backup nor a modified flag.
  const std::string config = DosLines({"device=c:\\mouse\\mouse.sys", "FILES=20"});
  WriteC("CONFIG.SYS", config);
  Modify({"MODIFYCONFIGSYS",
          "AddOrChangeLineWith (DEVICE=,MOUSE.SYS,) AS DEVICE=C:\\MOUSE\\MOUSE.SYS AT End",
          "EndModifyConfigSys"});
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"CONFIG.SYS"});
  EXPECT_FALSE(Facts().ConfigSysModified);
}

// ---- sections and locations ----------------------------------------------------------------

const std::vector<std::string> kSystemIni = {
    "; Windows 3.1", "[boot]",      "shell=progman.exe", "drivers=mmsystem.dll", "[386Enh]",
    "device=*vpicd", "device=*vtd", "[drivers]",         "timer=timer.drv"};

class SectionTest : public ModifyTest {
 protected:
  // Runs the inner lines as one block on a freshly written SYSTEM.INI and gives back the resulting
  // lines. ResetTextFiles comes first, so one test can call this many times without the previous
  // edit showing through.
  std::vector<std::string> Edited(const std::vector<std::string>& inner) {
    ResetTextFiles();
    fs::create_directories(root_ / "c/WINDOWS");
    WriteC("WINDOWS/SYSTEM.INI", DosLines(kSystemIni));
    std::vector<std::string> lines = {"MODIFYTEXTFILE C:\\WINDOWS\\SYSTEM.INI NOBACKUP"};
    lines.insert(lines.end(), inner.begin(), inner.end());
    lines.push_back("EndModifyTextFile");
    Modify(lines);
    std::vector<std::string> result;
    const std::string text = ReadC("WINDOWS/SYSTEM.INI");
    // The split counts on a CR LF behind each line, the last included, and moves on two bytes past
    // it.
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start);
      result.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return result;
  }
  static std::vector<std::string> With(std::vector<std::pair<size_t, std::string>> inserts,
                                       std::vector<size_t> deletes = {}) {
    std::vector<std::string> lines = kSystemIni;
    for (auto it = deletes.rbegin(); it != deletes.rend(); ++it)
      lines.erase(lines.begin() + *it - 1);
    for (const auto& [at, text] : inserts) lines.insert(lines.begin() + at - 1, text);
    return lines;
  }
};

TEST_F(SectionTest, InsertionLocations) {
  struct Case {
    std::vector<std::string> inner;
    std::vector<std::string> result;
  };
  // A section name is matched whatever its case, and an unknown one acts like no InSection. Runs
  // of blanks in the inserted text shrink to one, which the [boot] case shows.
  const std::vector<Case> cases = {
      {{"InSection [386Enh]", "INSERTATLINE END device=C:\\APP\\APP.386"},
       With({{8, "device=C:\\APP\\APP.386"}})},
      {{"InSection [386enh]", "INSERTATLINE BEGINNING device=vapp.386"},
       With({{6, "device=vapp.386"}})},
      {{"InSection [386Enh]", "INSERTATLINE 0 [App]"}, With({{5, "[App]"}})},
      {{"InSection [386Enh]", "INSERTATLINE 3 device=vapp.386"}, With({{8, "device=vapp.386"}})},
      // Without InSection, in a file with sections: the lines before the first.
      {{"INSERTATLINE END ; note"}, With({{2, "; note"}})},
      {{"InSection [nothing]", "INSERTATLINE END ; note"}, With({{2, "; note"}})},
      {{"InSection [boot]", "INSERTATLINE END a b   c"}, With({{5, "a b c"}})},
      // The last section: a position beyond the file is its end.
      {{"InSection [drivers]", "INSERTATLINE 99 wave=sndblst.drv"},
       With({{10, "wave=sndblst.drv"}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Edited(c.inner), c.result) << c.inner.back();
}

TEST_F(SectionTest, DeletionLocations) {
  struct Case {
    std::vector<std::string> inner;
    std::vector<std::string> result;
  };
  const std::vector<Case> cases = {
      {{"InSection [386Enh]", "DeleteLine END"}, With({}, {7})},
      {{"InSection [386Enh]", "DeleteLine BEGINNING"}, With({}, {6})},
      {{"InSection [386Enh]", "DeleteLine 2"}, With({}, {7})},
      {{"InSection [boot]", "DeleteLine 0"}, With({}, {2})},
      {{"DeleteLine 0", "DeleteLine 3"}, With({}, {3})},
      {{"DeleteLine END"}, With({}, {9})},
      // A deletion keeps the sections: END is [386Enh]'s end again.
      {{"InSection [386Enh]", "DeleteLine BEGINNING", "DeleteLine END"}, With({}, {6, 7})},
      {{"InSection [boot]", "DeleteLine 1", "InSection [386Enh]", "DeleteLine END"},
       With({}, {3, 7})},
  };
  for (const Case& c : cases) EXPECT_EQ(Edited(c.inner), c.result) << c.inner.back();
}

TEST_F(SectionTest, AnEmptySectionHasNoLineToDelete) {
  fs::create_directories(root_ / "c/WINDOWS");
  const std::string ini = DosLines({"[empty]", "[full]", "a=1"});
  WriteC("WINDOWS/APP.INI", ini);
  // The line right after the [empty] header is already the [full] header. Neither END nor
  // BEGINNING may fall back on a header, and finding no line to delete is no error.
  Modify({"MODIFYTEXTFILE C:\\WINDOWS\\APP.INI", "InSection [empty]", "DeleteLine END",
          "DeleteLine BEGINNING", "EndModifyTextFile"});
  EXPECT_EQ(ReadC("WINDOWS/APP.INI"), ini) << "the headers stay";
}

TEST_F(SectionTest, AddOrChangeSearchesTheSectionOnly) {
  EXPECT_EQ(Edited({"InSection [386Enh]",
                    "AddOrChangeLineWith (device=,vtd,) AS device=vtdapp.386 AT End"}),
            With({{7, "device=vtdapp.386"}}, {7}));
  EXPECT_EQ(Edited({"InSection [drivers]",
                    "AddOrChangeLineWith (device=,vtd,) AS device=vtdapp.386 AT End"}),
            With({{10, "device=vtdapp.386"}}));
  EXPECT_EQ(Edited({"AddOrChangeLineWith (shell=,,) AS shell=app.exe AT Beginning"}),
            With({{1, "shell=app.exe"}}))
      << "the prologue holds no shell= line";
}

// ---- messages -----------------------------------------------------------------------------------

TEST_F(ModifyTest, MalformedLinesAreFatal) {
  WriteC("CONFIG.SYS", DosLines({"FILES=many", "BUFFERS=", "[x]", "a=1"}));
  struct Case {
    std::vector<std::string> lines;
    std::string fatal;
  };
  // AddOrChangeLineWith checks its location even if a line is there to replace, as the FILES=
  // cases with AT Middle and with no AT show. SetFilesToAtLeast without an end line is reported
  // for running past the script, not for its missing number.
  const std::vector<Case> cases = {
      {{"MODIFYCONFIGSYS", "SetFilesToAtLeast lots", "EndModifyConfigSys"},
       "improper value in ModifyConfigSys command"},
      {{"MODIFYCONFIGSYS", "SetFilesToAtLeast 30", "EndModifyConfigSys"}, "unable to modify FILES"},
      {{"MODIFYCONFIGSYS", "SetBuffersToAtLeast 30", "EndModifyConfigSys"},
       "unable to modify BUFFERS"},
      {{"MODIFYCONFIGSYS", "InSection [x]", "EndModifyConfigSys"},
       "unrecognized ModifyConfigSys line"},
      {{"MODIFYCONFIGSYS", "AddOrChangeLineWith (a=,,) a=2 AT End", "EndModifyConfigSys"},
       "invalid AddOrChangeLineWith syntax"},
      {{"MODIFYCONFIGSYS", "AddOrChangeLineWith (a=,,) AS a=2 AT 9", "EndModifyConfigSys"},
       "invalid line location in AddOrChangeLineWith"},
      {{"MODIFYCONFIGSYS", "AddOrChangeLineWith (FILES=,,) AS FILES=30 AT Middle",
        "EndModifyConfigSys"},
       "invalid line location in AddOrChangeLineWith"},
      {{"MODIFYCONFIGSYS", "AddOrChangeLineWith (FILES=,,) AS FILES=30", "EndModifyConfigSys"},
       "invalid line location in AddOrChangeLineWith"},
      {{"MODIFYCONFIGSYS", "INSERTATLINE 0 x", "EndModifyConfigSys"},
       "invalid insertion line number"},
      {{"MODIFYCONFIGSYS", "INSERTATLINE 4 x", "EndModifyConfigSys"},
       "invalid insertion line number"},
      {{"MODIFYCONFIGSYS", "INSERTATLINE LAST x", "EndModifyConfigSys"},
       "invalid insertion line number"},
      {{"MODIFYCONFIGSYS", "DeleteLine 5", "EndModifyConfigSys"}, "invalid deletion line number"},
      {{"MODIFYCONFIGSYS", "DeleteLine FIRST", "EndModifyConfigSys"},
       "invalid deletion line number"},
      {{"MODIFYCONFIGSYS", "SetFilesToAtLeast"}, "advancing past end of script"},
      {{"MODIFYAUTOEXECBAT", "AddPathComponent C:\\APP End", "EndModifyAutoexecBat"},
       "missing \"AT\" in AUTOEXEC AddPathComponent"},
      {{"MODIFYAUTOEXECBAT", "AddPathComponent C:\\APP AT Front", "EndModifyAutoexecBat"},
       "missing beginning/end in AddPathComponent"},
      {{"MODIFYAUTOEXECBAT", "SetFilesToAtLeast 30", "EndModifyAutoexecBat"},
       "unrecognized ModifyAutoexecBat line"},
      {{"MODIFYTEXTFILE"}, "missing filename"},
      {{"MODIFYTEXTFILE APP.INI", "EndModifyTextFile"}, "ModifyTextFile requires full path"},
      {{"MODIFYTEXTFILE C:\\APP.INI", "InSection", "EndModifyTextFile"}, "missing section name"},
      {{"MODIFYTEXTFILE C:\\APP.INI", "AddOrChangeLineWith (a=,,) AS a=2 End", "EndModifyTextFile"},
       "unrecognized ModifyTextFile line"},
      {{"MODIFYTEXTFILE C:\\APP.INI", "AddPathComponent C:\\APP AT End", "EndModifyTextFile"},
       "unrecognized ModifyTextFile line"},
      {{"SETBACKUPMODETO Numbered"}, "unknown backup mode"},
  };
  const std::string config = ReadC("CONFIG.SYS");
  for (const Case& c : cases) {
    ResetTextFiles();
    ResetModify();
    // The label is the inner line at index 1; a case of a single line has none, and the minimum
    // then picks index 0.
    EXPECT_EQ(FatalOf(c.lines), c.fatal) << c.lines[std::min<size_t>(1, c.lines.size() - 1)];
    EXPECT_EQ(ReadC("CONFIG.SYS"), config) << "a failed block saves nothing";
  }
}

// ---- a file too large for memory ------------------------------------------------------------

TEST_F(ModifyTest, ABlockOnAFileThatDoesNotFitEndsWithAMessage) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("DEVICE=C:\\DRIVERS\\DRV" + std::to_string(i));
  const std::string config = DosLines(lines);
  WriteC("CONFIG.SYS", config);
  platform::Profile.free_memory = 30 * 256;
  // One Enter is for the handling question and one for the message. Lack of memory is not fatal:
  // the block is given up with its file untouched and the script continues behind it.
  Keys("Enter Enter");
  const Outcome outcome = RunQuietly(
      {"MODIFYCONFIGSYS", "SetFilesToAtLeast 30", "EndModifyConfigSys", "[STRING1] := after"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows("Not enough memory to change C:\\CONFIG.SYS.  It was left as it was."));
  EXPECT_EQ(ReadC("CONFIG.SYS"), config);
  EXPECT_EQ(FilesOnC(), std::vector<std::string>{"CONFIG.SYS"});
  EXPECT_FALSE(Facts().ConfigSysModified);
  EXPECT_EQ(engine::Variables.Strings[1], "after") << "the installation goes on";
}

// ---- examining a file, the queries and the conditions ------------------------------------------

TEST_F(ModifyTest, ExaminedFileQueries) {
  WriteC("CONFIG.SYS", DosLines({"DEVICE=C:\\DOS\\HIMEM.SYS", "REM DEVICE=C:\\MOUSE\\MOUSE.SYS",
                                 "FILES = 30", "DOS=HIGH,UMB"}));
  WriteC("AUTOEXEC.BAT", DosLines({"@ECHO OFF", "SET PATH=C:\\DOS"}));
  // A setting is found whatever its case and with blanks around the equals sign, so files gives 30
  // from FILES = 30. SETTINGFOR DOS gives the rest of the line after the sign, comma included.
  // LINENUMBERWITH gives 0 because the MOUSE line is behind REM and INCLUDEDISABLED is missing.
  Modify({"EXAMINETEXTFILE C:\\CONFIG.SYS", "[NUMBER1] := TEXTLINECOUNT",
          "[STRING1] := SETTINGFOR files", "[STRING2] := LINE 4",
          "[STRING3] := LINEWITH (DEVICE=,MOUSE,) INCLUDEDISABLED",
          "[NUMBER2] := LINENUMBERWITH (DEVICE=,MOUSE,)", "[DIR1] := SETTINGFOR DOS",
          "IF TEXTLINECOUNT = 4", "[YESORNO1] := Y", "ENDIF", "EXAMINETEXTFILE C:\\AUTOEXEC.BAT",
          "[NUMBER3] := PATHLINENUMBER", "FORGETTEXTFILE", "[NUMBER4] := TEXTLINECOUNT"});
  const auto& v = engine::Variables;
  EXPECT_EQ(v.Numbers[1], "4");
  EXPECT_EQ(v.Strings[1], "30");
  EXPECT_EQ(v.Strings[2], "DOS=HIGH,UMB");
  EXPECT_EQ(v.Strings[3], "REM DEVICE=C:\\MOUSE\\MOUSE.SYS");
  EXPECT_EQ(v.Numbers[2], "0");
  EXPECT_EQ(v.Dirs[1], "HIGH,UMB");
  EXPECT_EQ(v.YesNo[1], "Y");
  EXPECT_EQ(v.Numbers[3], "2");
  EXPECT_EQ(v.Numbers[4], "0");
  EXPECT_TRUE(Frames().empty()) << "examining asks nothing with the confirmations off";
}

TEST_F(ModifyTest, ExaminingASystemFileConfirmsItsPathOnce) {
  WriteC("CONFIG.SYS", DosLines({"FILES=30"}));
  // One Enter has to do for three examinations: the second finds CONFIG.SYS already confirmed, and
  // OTHER.SYS is not a system file.
  Keys("Enter");
  const Outcome outcome =
      RunLines({"EXAMINETEXTFILE C:\\CONFIG.SYS", "EXAMINETEXTFILE C:\\CONFIG.SYS",
                "EXAMINETEXTFILE C:\\OTHER.SYS", "[STRING1] := SETTINGFOR FILES"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(FramesShowing(" We need to examine the following file. "), 1);
  EXPECT_EQ(engine::Variables.Strings[1], "");
}

TEST_F(ModifyTest, TheModifiedConditions) {
  WriteC("CONFIG.SYS", DosLines({"FILES=10"}));
  WriteC("APP.INI", DosLines({"a=1"}));
  // BOOTFILESMODIFIED holds as soon as one of the two boot files has changed, here CONFIG.SYS
  // alone. CONFIGSYSMODIFIED still holds after the block on APP.INI, while TEXTFILEMODIFIED
  // follows the latest text file block and is taken back by the empty one.
  Modify({"MODIFYCONFIGSYS",
          "SetFilesToAtLeast 20",
          "EndModifyConfigSys",
          "MODIFYTEXTFILE C:\\APP.INI",
          "INSERTATLINE END b=2",
          "EndModifyTextFile",
          "IF CONFIGSYSMODIFIED",
          "[STRING1] := config",
          "ENDIF",
          "IF BOOTFILESMODIFIED",
          "[STRING2] := boot",
          "ENDIF",
          "IF AUTOEXECBATMODIFIED",
          "[STRING3] := autoexec",
          "ENDIF",
          "IF WININIMODIFIED",
          "[STRING4] := win",
          "ENDIF",
          "IF TEXTFILEMODIFIED",
          "[STRING5] := text",
          "ENDIF",
          "MODIFYTEXTFILE C:\\APP.INI",
          "EndModifyTextFile",
          "IF TEXTFILEMODIFIED",
          "[STRING6] := still",
          "ENDIF"});
  const auto& s = engine::Variables.Strings;
  EXPECT_EQ(s[1], "config");
  EXPECT_EQ(s[2], "boot");
  EXPECT_EQ(s[3], "");
  EXPECT_EQ(s[4], "");
  EXPECT_EQ(s[5], "text");
  EXPECT_EQ(s[6], "") << "the last block changed nothing";
}

// ---- REJECTACTIVEDEVICES ----------------------------------------------------------------------

TEST_F(ModifyTest, ActiveDriversAreNamedAndTheUserMayGoOn) {
  // Each name tests a rule. OLDDRV.SYS is found despite leading blanks in the list and a switch in
  // the file. GONE.SYS is behind REM. HIGH.SYS is loaded by DEVICEHIGH, which does not count.
  // VERYLONGNAME.SYS is found in lower case. MISSING.SYS is not in the file, and the empty line is
  // passed over.
  WriteC("CONFIG.SYS", DosLines({"DEVICE=C:\\OLD\\OLDDRV.SYS /Q", "REM DEVICE=C:\\X\\GONE.SYS",
                                 "DEVICEHIGH=C:\\HIGH.SYS", "device=c:\\tsr\\verylongname.sys"}));
  Keys("Y");
  const Outcome outcome = RunQuietly({"REJECTACTIVEDEVICES", "  OLDDRV.SYS", "GONE.SYS", "HIGH.SYS",
                                      "", "VERYLONGNAME.SYS", "MISSING.SYS",
                                      "EndRejectActiveDevices", "[STRING1] := after"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  const std::string text = [&] {
    std::string all;
    for (const std::string& row : frames[0].rows) all += row + "\n";
    return all;
  }();
  EXPECT_NE(text.find(" You have the following active device driver(s) listed in your CONFIG.SYS"),
            std::string::npos);
  EXPECT_NE(text.find(" file.  This situation could interfere with your new installation. "),
            std::string::npos);
  EXPECT_NE(text.find("     OLDDRV.SYS "), std::string::npos);
  EXPECT_NE(text.find("     VERYLONGNAME "), std::string::npos) << "12 characters of the name";
  EXPECT_EQ(text.find("GONE.SYS"), std::string::npos);
  EXPECT_EQ(text.find("HIGH.SYS"), std::string::npos);
  EXPECT_EQ(text.find("MISSING"), std::string::npos);
  EXPECT_NE(text.find(" Do you wish to continue now? "), std::string::npos);
  EXPECT_EQ(engine::Variables.Strings[1], "after");
  EXPECT_EQ(TextLineCount(), 0) << "CONFIG.SYS is forgotten";
}

TEST_F(ModifyTest, ManyActiveDriversFitTheBox) {
  std::vector<std::string> config;
  std::vector<std::string> script = {"REJECTACTIVEDEVICES"};
  // The 22 drivers pass both limits. The number of further names is taken from the ones kept, 20 -
  // 14 = 6, not from the 22 in the file, which would give 8.
  for (int n = 1; n <= 22; ++n) {
    config.push_back("DEVICE=C:\\DRV\\DRV" + std::to_string(n) + ".SYS");
    script.push_back("DRV" + std::to_string(n) + ".SYS");
  }
  script.push_back("ENDREJECTACTIVEDEVICES");
  WriteC("CONFIG.SYS", DosLines(config));
  Keys("Y");
  const Outcome outcome = RunQuietly(script);
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  // The list keeps 20 names; the box shows 14 of them and how many more.
  EXPECT_TRUE(AnyFrameShows("     DRV14.SYS "));
  EXPECT_FALSE(AnyFrameShows("     DRV15.SYS "));
  EXPECT_TRUE(AnyFrameShows("     and 6 more "));
  EXPECT_TRUE(AnyFrameShows(" Do you wish to continue now? "));
}

TEST_F(ModifyTest, NoToActiveDriversAsksToQuit) {
  WriteC("CONFIG.SYS", DosLines({"DEVICE=C:\\OLDDRV.SYS"}));
  // N declines to go on with the driver active, which leads to the question about quitting; Y
  // confirms that and ends the run.
  Keys("N Y");
  const Outcome outcome =
      RunQuietly({"REJECTACTIVEDEVICES", "OLDDRV.SYS", "ENDREJECTACTIVEDEVICES"});
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(AnyFrameShows("Please confirm that you wish to quit installing."));
}

TEST_F(ModifyTest, WithoutConfigSysTheDriverListIsSkipped) {
  // No key is queued, as no screen may come up. The names are skipped up to the end line, and the
  // script goes on with the assignment behind them.
  const Outcome outcome = RunQuietly(
      {"REJECTACTIVEDEVICES", "OLDDRV.SYS", "ENDREJECTACTIVEDEVICES", "[STRING1] := after"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(engine::Variables.Strings[1], "after");
}

}  // namespace
}  // namespace sysfiles::testing
