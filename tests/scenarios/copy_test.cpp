// COPYFILES and DELETEFILES as a vendor's script uses them: files copied
// from the diskette with their dates and attributes, new names, read-only
// targets, a full disk, a key pressed while copying, copies onto themselves,
// deletions that pass over system files, and the question before the root of
// a fixed disk is emptied. After each run the files, their attributes and
// dates are read back from the host.
#include <gtest/gtest.h>

#include "scenarios/copy_scenario.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

// Runs COPYFILES and DELETEFILES scripts on a CopyMachine and compares the files, attributes and
// dates on the host, and the recorded frames, with what is expected. A test puts files on the
// drives, runs a script with the keys its boxes and questions need, and checks the exit status
// before it relies on the rest. Cases that differ in a few values share one body through a table.
// Many tests compare the whole set of files on drive C, so a leftover partial or temporary file
// fails them as surely as a missing one.
const time_t kOld = LocalStamp(1990, 1, 2, 3, 4, 6);
// Two dates far apart tell which file a target's date came from. Both have even seconds because
// DOS file times count in steps of two seconds; an odd one couldn't be kept exactly on a DOS disk.
const time_t kNew = LocalStamp(1995, 7, 8, 9, 10, 12);

// ---- copying ----

TEST(CopyFiles, EveryMatchArrivesWithItsDateTimeAndAttributesInAPathMadeInFull) {
  CopyMachine m;
  m.File('A', "SRC\\README.TXT", "Read me.\r\n", "A", kNew);
  m.File('A', "SRC\\PROG.EXE", Noise(150000, 1), "RA", kOld);
  m.File('A', "SRC\\HIDDEN.DAT", "hidden", "HA", kNew);
  // The letters may be given in any order, since File searches for each; they are read back in a
  // fixed order, so "SH" here is expected as "HS" below.
  m.File('A', "SRC\\IO.SYS", "system", "SH", kOld);
  // Lies in a subdirectory of the source, which "*.*" must not descend into; the count of four
  // files below would notice it.
  m.File('A', "SRC\\SUBDIR\\INNER.TXT", "not copied");
  // Neither level of the target exists yet, and both names have an extension, so the copy has to
  // make the whole path. PRESSANYKEY keeps the list on the screen for the last frame, and Enter
  // answers it.
  const Result r = m.Run(
      {"COPYFILES FROM A:\\SRC TO C:\\PROD.V2\\DATA.SET", "*.*", "ENDCOPYFILES", "PRESSANYKEY"},
      "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();

  struct Expected {
    const char* name;
    const char* attributes;
    time_t stamp;
  } expected[] = {{"README.TXT", "A", kNew},
                  {"PROG.EXE", "RA", kOld},
                  {"HIDDEN.DAT", "HA", kNew},
                  {"IO.SYS", "HS", kOld}};
  for (const Expected& e : expected) {
    const std::string target = std::string("PROD.V2\\DATA.SET\\") + e.name;
    // Compared with the source as read back from the host. A target that never arrived reads as
    // "<missing>" and fails here.
    EXPECT_EQ(m.Bytes('C', target), m.Bytes('A', std::string("SRC\\") + e.name)) << e.name;
    EXPECT_EQ(m.Attributes('C', target), e.attributes) << e.name;
    EXPECT_EQ(m.Stamp('C', target), e.stamp) << e.name;
    // The source is only read.
    EXPECT_EQ(m.Attributes('A', std::string("SRC\\") + e.name), e.attributes) << e.name;
  }
  EXPECT_EQ(m.FilesOnC().size(), 4u) << "no directory copied, nothing left behind";

  // The list is in name order, not in the order the files were put on the drive. Trimmed keeps
  // leading blanks, so the indent of two spaces is checked as well.
  const Frame& screen = LastScreen(r);
  EXPECT_EQ(Trimmed(screen.rows[0]), "Copying from A:\\SRC to C:\\PROD.V2\\DATA.SET");
  // In the order the directory search finds them.
  EXPECT_EQ(Trimmed(screen.rows[1]), "  HIDDEN.DAT  IO.SYS  PROG.EXE  README.TXT");
}

// PART1.TXT and PART2.TXT both match the second line and both go to ALL.TXT. The later one
// replaces the earlier, so "two" is what stays. The run gets no keys, so replacing a file that
// isn't read-only must not raise a question.
TEST(CopyFiles, AsGivesTheNewNameAndAPatternWithAsLeavesTheLastMatch) {
  CopyMachine m;
  m.File('A', "README.TXT", "Read me.\r\n");
  m.File('A', "PART1.TXT", "one\r\n");
  m.File('A', "PART2.TXT", "two\r\n");
  // Without FROM the files come from where the installer started.
  const Result r = m.Run(
      {"COPYFILES TO C:\\APP", "readme.txt as READ.ME", "PART*.TXT AS ALL.TXT", "ENDCOPYFILES"},
      "");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "APP\\READ.ME"), "Read me.\r\n");
  EXPECT_EQ(m.Bytes('C', "APP\\ALL.TXT"), "two\r\n");
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"APP/READ.ME", "APP/ALL.TXT"}));
}

// The drive the user picks for [InstallFromDrive] is where a copy without
// FROM takes its files: that drive's root.
TEST(CopyFiles, WithoutFromTheDrivePickedInADialogIsTheSource) {
  CopyMachine m;
  // An ordinary host directory that the --drive option below presents to the installer as floppy
  // drive B.
  const fs::path diskette = m.box.Dir("diskette_b");
  m.box.Write("diskette_b/EXTRA.TXT", "from B\r\n");
  // The same name on drive A with other bytes, so the copied text tells which drive it was read
  // from.
  m.File('A', "EXTRA.TXT", "from A\r\n");
  // The first keys replace the offered drive letter with B and accept it; the last Enter is for
  // PRESSANYKEY, which holds the header on the screen.
  const Result r =
      m.Run({"DIALOG [INSTALLFROMDRIVE]", "Which drive?", "ENDDIALOG", "COPYFILES TO C:\\APP",
             "EXTRA.TXT", "ENDCOPYFILES", "PRESSANYKEY"},
            "Backspace B Enter Enter", {"--drive", "B=" + diskette.string() + ",floppy"});
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "APP\\EXTRA.TXT"), "from B\r\n");
  EXPECT_TRUE(LastScreen(r).Contains("Copying from B:\\ to C:\\APP")) << LastScreen(r).Text();
}

// On one line the header would need 93 columns: 51 for "Copying from" with the source and 42 for "
// to" with the target. The first row of names takes 68 columns, four of 11 and two of 12 with
// their leading blanks; one more name of 11 would make 79, and the test expects that to wrap.
TEST(CopyFiles, ALongHeaderTakesTwoLinesAndTheNamesWrapAtTheWindowEdge) {
  CopyMachine m;
  const std::string source = "SOURCE01\\SOURCE02\\SOURCE03\\SOURCE04";
  // Numbers without leading zeros show that names are ordered character by character: FILE10 and
  // FILE11 come before FILE2.
  for (int i = 0; i < 12; ++i) m.File('A', source + "\\FILE" + std::to_string(i) + ".TXT", "x");
  const std::string target = "C:\\TARGET01\\TARGET02\\TARGET03\\TARGET04";
  const Result r = m.Run(
      {"COPYFILES FROM A:\\" + source + " TO " + target, "*.TXT", "ENDCOPYFILES", "PRESSANYKEY"},
      "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  const Frame& screen = LastScreen(r);
  EXPECT_EQ(Trimmed(screen.rows[0]), "Copying from A:\\" + source);
  EXPECT_EQ(Trimmed(screen.rows[1]), " to " + target);
  EXPECT_EQ(Trimmed(screen.rows[2]),
            "  FILE0.TXT  FILE1.TXT  FILE10.TXT  FILE11.TXT  FILE2.TXT  FILE3.TXT");
  EXPECT_EQ(Trimmed(screen.rows[3]),
            "  FILE4.TXT  FILE5.TXT  FILE6.TXT  FILE7.TXT  FILE8.TXT  FILE9.TXT");
  EXPECT_EQ(m.FilesOnC().size(), 12u);
}

TEST(CopyFiles, QuietlyListsNothing) {
  CopyMachine m;
  m.File('A', "SRC\\ONE.TXT", "1");
  const Result r = m.Run({"COPYFILES FROM A:\\SRC TO C:\\APP QUIETLY NOBACKUP", "ONE.TXT",
                          "ENDCOPYFILES", "PRESSANYKEY"},
                         "Enter");
  ASSERT_EQ(r.status, 0);
  // Shows that the copy took place, so that the two checks for an absent text below can't pass
  // merely because nothing ran.
  EXPECT_EQ(m.Bytes('C', "APP\\ONE.TXT"), "1");
  EXPECT_FALSE(r.AnyFrameContains("Copying from"));
  EXPECT_FALSE(r.AnyFrameContains("ONE.TXT"));
}

// A read-only target is replaced only when the user says so; either way the
// read-only source stays read-only and the copying goes on.
struct ReadOnlyCase {
  const char* what;
  const char* answer;
  bool replaced;
};

// Gives GoogleTest the row's name for its messages in place of the raw bytes of the struct.
void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
  *os << c.what;
}

class CopyOverReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(CopyOverReadOnly, AsksBeforeReplacing) {
  const ReadOnlyCase& c = GetParam();
  CopyMachine m;
  // A.TXT is found before B.TXT, so the question comes while a match is still waiting and the test
  // can see whether the copying goes on after either answer.
  m.File('A', "SRC\\A.TXT", "new a\r\n", "RA", kNew);
  m.File('A', "SRC\\B.TXT", "new b\r\n", "A", kNew);
  m.File('C', "APP\\A.TXT", "old a\r\n", "RA", kOld);
  const Result r = m.Run({"COPYFILES FROM A:\\SRC TO C:\\APP", "*.TXT", "ENDCOPYFILES"}, c.answer);
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  // One frame for the question and one for the end of the run; B.TXT has no read-only target and
  // must not add another.
  EXPECT_EQ(r.frames.size(), 2u);
  EXPECT_TRUE(r.frames[0].Contains("File C:\\APP\\A.TXT is read-only.  Replace it?"))
      << r.frames[0].Text();
  EXPECT_EQ(m.Bytes('C', "APP\\A.TXT"), c.replaced ? "new a\r\n" : "old a\r\n");
  EXPECT_EQ(m.Stamp('C', "APP\\A.TXT"), c.replaced ? kNew : kOld);
  // Source and old target are both read-only, so the expected attributes are the same for either
  // answer. A replacement that left the target writable would fail here.
  EXPECT_EQ(m.Attributes('C', "APP\\A.TXT"), "RA");
  EXPECT_EQ(m.Bytes('C', "APP\\B.TXT"), "new b\r\n") << "the next match is copied";
  EXPECT_EQ(m.Attributes('A', "SRC\\A.TXT"), "RA");
  EXPECT_EQ(m.FilesOnC().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, CopyOverReadOnly,
                         ::testing::Values(ReadOnlyCase{"Yes", "Y", true},
                                           ReadOnlyCase{"No", "N", false}),
                         CaseWhat());

// The disk fills up half-way through a file that replaces an older one: the
// box, the beep, the installation ends; the older file is still there, and
// nothing of the new one is left.
TEST(CopyFiles, AFullDiskEndsTheInstallationAndKeepsTheFileThatWasThere) {
  CopyMachine m;
  // SMALL.TXT is found first and fits, so the disk fills up during the second file and not at the
  // start.
  m.File('A', "SRC\\SMALL.TXT", "small\r\n", "A", kNew);
  // 300000 bytes against the 128K, or 131072 bytes, that the option below leaves free on drive C.
  // The file it replaces is a few bytes long and makes no difference to that.
  m.File('A', "SRC\\TOOBIG.DAT", Noise(300000, 2), "A", kNew);
  m.File('C', "APP\\TOOBIG.DAT", "the old one\r\n", "A", kOld);
  const Result r = m.Run({"COPYFILES FROM A:\\SRC TO C:\\APP", "*.*", "ENDCOPYFILES"}, "Enter",
                         {"--drive", "C=" + m.box.Dir("drive_c").string() + ",free=128K"});
  EXPECT_EQ(r.status, 1);
  // An ASSERT, because the frames are indexed right after it and going on with too few would read
  // past the end of the vector.
  ASSERT_GE(r.frames.size(), 2u);
  const Frame& box = r.frames[0];
  EXPECT_TRUE(box.Contains(" Sorry, but inadequate disk space is available for the files"))
      << box.Text();
  EXPECT_TRUE(box.Contains(" required to be copied during this installation process."));
  EXPECT_FALSE(r.beeps.empty());
  // A file completed before the disk ran full is kept; ending the installation doesn't undo it.
  EXPECT_EQ(m.Bytes('C', "APP\\SMALL.TXT"), "small\r\n");
  EXPECT_EQ(m.Bytes('C', "APP\\TOOBIG.DAT"), "the old one\r\n");
  EXPECT_EQ(m.Stamp('C', "APP\\TOOBIG.DAT"), kOld);
  // The exact set of names, so that a partly written file under a temporary name would show up
  // too.
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"APP/SMALL.TXT", "APP/TOOBIG.DAT"}));
}

// The file being replaced counts as free while its replacement is written,
// as it does when DOS writes over it in place: one copy's room is enough.
TEST(CopyFiles, ReplacingAFileNeedsRoomForOneCopyOnly) {
  // 64K free is 65536 bytes, too few for a new file of 120000 beside the old one. With the old
  // file's 120000 counted as free there are 185536, which is enough. The two seeds differ so that
  // the old contents can't pass for the new.
  CopyMachine m;
  m.File('A', "SRC\\DATA.BIN", Noise(120000, 5), "A", kNew);
  m.File('C', "APP\\DATA.BIN", Noise(120000, 6), "A", kOld);
  const Result r = m.Run({"COPYFILES FROM A:\\SRC TO C:\\APP", "DATA.BIN", "ENDCOPYFILES"}, "",
                         {"--drive", "C=" + m.box.Dir("drive_c").string() + ",free=64K"});
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "APP\\DATA.BIN"), m.Bytes('A', "SRC\\DATA.BIN"));
  EXPECT_EQ(m.Stamp('C', "APP\\DATA.BIN"), kNew);
}

// A copy over an older file that ends before it is complete (a write that
// keeps failing and that the user gives up on, a read error given up on, the
// user stopping inside the copy): the older file stays as it was, with its
// date, and nothing of the new one is left.
struct BrokenOffCase {
  const char* what;
  size_t size;  // of the new file
  unsigned seed;
  // The whole script, since some rows need a PRESSANYKEY ahead of the copy.
  std::vector<std::string> lines;
  // Holds more than key names: items in braces act on the run at that point, such as setting a
  // fault on a drive or pressing a key while the copy is busy.
  const char* keys;
  std::vector<std::string> shown;  // texts some frame shows
  std::string shown_first = {};    // a text the first frame shows
  // Left empty, as with shown_first, the check is skipped; searching the frames for an empty text
  // would prove nothing.
  std::string never_shown = {};
};

void PrintTo(const BrokenOffCase& c, std::ostream* os) {
  *os << c.what;
}

class CopyBrokenOff : public ::testing::TestWithParam<BrokenOffCase> {};

// Each row breaks the copy off in its own way, yet all must end alike: status 1, the old bytes,
// the old date and no second file on drive C.
TEST_P(CopyBrokenOff, KeepsTheFileThatWasThere) {
  const BrokenOffCase& c = GetParam();
  CopyMachine m;
  m.File('A', "SRC\\DATA.BIN", Noise(c.size, c.seed), "A", kNew);
  m.File('C', "APP\\DATA.BIN", "old data\r\n", "A", kOld);
  const Result r = m.Run(c.lines, c.keys);
  EXPECT_EQ(r.status, 1);
  for (const std::string& text : c.shown)
    EXPECT_TRUE(r.AnyFrameContains(text)) << text << "\n" << LastScreen(r).Text();
  // FirstFrameShowing gives the index of the first frame with the text, so 0 means that nothing
  // else was shown before it.
  if (!c.shown_first.empty()) {
    EXPECT_EQ(FirstFrameShowing(r, c.shown_first), 0);
  }
  if (!c.never_shown.empty()) {
    EXPECT_FALSE(r.AnyFrameContains(c.never_shown));
  }
  EXPECT_EQ(m.Bytes('C', "APP\\DATA.BIN"), "old data\r\n");
  EXPECT_EQ(m.Stamp('C', "APP\\DATA.BIN"), kOld);
  EXPECT_EQ(m.FilesOnC(), std::set<std::string>{"APP/DATA.BIN"});
}

// In the two fault rows PRESSANYKEY holds the script while the fault is set, and the first Enter
// starts the copy. N then declines another try and the last Enter closes the fatal box. The
// stopping row has no such pause, because its question must be in the very first frame; its file
// of 200000 bytes has to last through both interruptions, the first answered N and the second Y.
INSTANTIATE_TEST_SUITE_P(
    Endings, CopyBrokenOff,
    ::testing::Values(BrokenOffCase{"AWriteFaultGivenUpIsFatal",
                                    20000,
                                    7,
                                    {"PRESSANYKEY", "COPYFILES FROM A:\\SRC TO C:\\APP", "DATA.BIN",
                                     "ENDCOPYFILES"},
                                    "{fault C writefault 100} Enter N Enter",
                                    {"We had a problem writing a buffer.  Try again?",
                                     FatalMessage("writing copy file destination")}},
                      BrokenOffCase{"AReadErrorGivenUpIsFatal",
                                    20000,
                                    4,
                                    {"PRESSANYKEY", "COPYFILES FROM A:\\SRC TO C:\\APP", "DATA.BIN",
                                     "ENDCOPYFILES"},
                                    "{fault A readerror 100} Enter N Enter",
                                    {"We had a problem reading a buffer.  Try again?",
                                     FatalMessage("Code is 0453 while FILECOPY.3")}},
                      // The user says no to stopping once and yes the next time, inside the copy.
                      BrokenOffCase{"StoppingInsideACopy",
                                    200000,
                                    3,
                                    {"COPYFILES FROM A:\\SRC TO C:\\APP", "*.BIN", "ENDCOPYFILES"},
                                    "{busy x} N {busy x} Y",
                                    {},
                                    "Do you wish to stop installing?",
                                    "Please confirm that you wish to quit installing."}),
    CaseWhat());

// However the two paths are spelt, a file copied onto itself stays as it was.
struct SelfCase {
  const char* what;
  std::vector<std::string> lines;
  // May contain "@C", which stands for the host directory of drive C.
  std::vector<std::string> options;  // beyond drive C
};

void PrintTo(const SelfCase& c, std::ostream* os) {
  *os << c.what;
}

class CopyOntoItself : public ::testing::TestWithParam<SelfCase> {};

TEST_P(CopyOntoItself, LeavesTheFile) {
  const SelfCase& c = GetParam();
  CopyMachine m;
  // Read-only on purpose: a copy that failed to notice it was writing onto its own source would
  // ask whether to replace the file, or lose its date or attributes.
  m.File('C', "APP\\DATA.TXT", "the one and only\r\n", "RA", kOld);
  // A copy, since the parameter is const and the options have to be altered for this run.
  std::vector<std::string> options = c.options;
  for (std::string& option : options) {
    // The table can't name the sandbox's path because the machine is made inside the test. "D=@C"
    // therefore has its two characters "@C" replaced here, giving "D=" and the host path of
    // drive_c.
    const size_t at = option.find("@C");
    if (at != std::string::npos) option.replace(at, 2, m.box.Dir("drive_c").string());
  }
  // No keys are given, so the run must reach its end without asking anything.
  const Result r = m.Run(c.lines, "", options);
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.Bytes('C', "APP\\DATA.TXT"), "the one and only\r\n");
  EXPECT_EQ(m.Stamp('C', "APP\\DATA.TXT"), kOld);
  EXPECT_EQ(m.Attributes('C', "APP\\DATA.TXT"), "RA");
  EXPECT_EQ(m.FilesOnC(), std::set<std::string>{"APP/DATA.TXT"});
}

// The rows go from equal paths to ones that differ more and more: by "..", by case, by a trailing
// "." and by drive letter. In the last, D and C are the same host directory, so comparing the DOS
// paths as text isn't enough to recognise the file.
INSTANTIATE_TEST_SUITE_P(
    Spellings, CopyOntoItself,
    ::testing::Values(
        SelfCase{"SameDirectory", {"COPYFILES FROM C:\\APP TO C:\\APP", "*.*", "ENDCOPYFILES"}, {}},
        SelfCase{"ThroughDotDotAndLowerCase",
                 {"COPYFILES FROM c:\\app\\..\\APP TO C:\\APP", "data.txt", "ENDCOPYFILES"},
                 {}},
        SelfCase{"AsItsOwnName",
                 {"COPYFILES FROM C:\\APP TO C:\\APP\\.", "DATA.TXT AS data.txt", "ENDCOPYFILES"},
                 {}},
        SelfCase{"FromAnotherDriveOnTheSameHostDirectory",
                 {"COPYFILES FROM D:\\APP TO C:\\APP", "DATA.TXT", "ENDCOPYFILES"},
                 {"--drive", "D=@C"}}),
    CaseWhat());

// ---- the boxes and questions ----

TEST(CopyFiles, NothingMatchingAsksWhetherToGoOn) {
  CopyMachine m;
  m.File('A', "SRC\\THERE.TXT", "here");
  // The line without a match comes first, so whether THERE.TXT arrives tells if the installation
  // went on. Both runs below use the same script.
  const std::vector<std::string> script = {"COPYFILES FROM A:\\SRC TO C:\\APP", "MISSING.*",
                                           "THERE.TXT", "ENDCOPYFILES"};
  const Result yes = m.Run(script, "Y");
  EXPECT_EQ(yes.status, 0);
  ASSERT_GE(yes.frames.size(), 1u);
  EXPECT_TRUE(yes.frames[0].Contains(" No files match the general description A:\\SRC\\MISSING.*."))
      << yes.frames[0].Text();
  EXPECT_TRUE(yes.frames[0].Contains(" Do you wish to continue installation anyway?"));
  EXPECT_FALSE(yes.beeps.empty());
  EXPECT_EQ(m.Bytes('C', "APP\\THERE.TXT"), "here");

  // Clears what the first run copied; otherwise THERE.TXT would still be there and the last check
  // would fail. Run makes the directory again.
  fs::remove_all(m.box.root() / "drive_c");
  const Result no = m.Run(script, "N");
  // Answering N ends the script before its last line, which is where the exit code would have
  // become 0.
  EXPECT_EQ(no.status, 1);
  EXPECT_EQ(m.Bytes('C', "APP\\THERE.TXT"), "<missing>");
}

struct RefusalCase {
  const char* what;
  // The COPYFILES line itself; the test adds the file line and ENDCOPYFILES, which are the same
  // for all rows.
  std::string first_line;
  std::vector<std::string> box_lines;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.what;
}

class CopyRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CopyRefusal, ShowsTheBoxAndEndsTheInstallation) {
  const RefusalCase& c = GetParam();
  CopyMachine m;
  // The file exists in A:\SRC, but none of the rows names that directory correctly, so the refusal
  // has to come from the paths on the first line.
  m.File('A', "SRC\\ONE.TXT", "1");
  const Result r = m.Run({c.first_line, "ONE.TXT", "ENDCOPYFILES"}, "Enter");
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.frames.size(), 1u);
  for (const std::string& line : c.box_lines)
    EXPECT_TRUE(r.frames[0].Contains(line)) << line << "\n" << r.frames[0].Text();
  // Counts files, not directories.
  EXPECT_TRUE(m.FilesOnC().empty());
}

// InvalidBoth expects the two complaints in one box: A:SRC has no backslash after the colon, and
// VERYLONGNAME has 12 characters where a DOS name allows 8 before the dot. MissingSource is well
// formed but absent, which gives a different text.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CopyRefusal,
    ::testing::Values(RefusalCase{"InvalidSource",
                                  "COPYFILES FROM A:\\MY[DIR] TO C:\\APP",
                                  {" Invalid source directory A:\\MY[DIR]"}},
                      RefusalCase{"InvalidBoth",
                                  "COPYFILES FROM A:SRC TO C:\\A\\VERYLONGNAME",
                                  {" Invalid source directory A:SRC",
                                   " Invalid destination directory C:\\A\\VERYLONGNAME"}},
                      RefusalCase{"MissingSource",
                                  "COPYFILES FROM A:\\NOWHERE TO C:\\APP",
                                  {"Source path A:\\NOWHERE doesn't exist. Can't continue."}}),
    CaseWhat());

TEST(CopyFiles, TooLittleMemoryEndsTheInstallation) {
  CopyMachine m;
  m.File('A', "SRC\\ONE.TXT", "1");
  // The --set option makes the machine report little free memory, and the source file is present,
  // so memory is the one reason left to refuse. Enter closes the box.
  const Result r = m.Run({"COPYFILES FROM A:\\SRC TO C:\\APP", "ONE.TXT", "ENDCOPYFILES"}, "Enter",
                         {"--set", "free_memory=3000"});
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.frames.size(), 1u);
  for (const char* line : {" Sorry, but not enough memory is available to do file copying.",
                           " Consequently, we must discontinue this installation process.",
                           " Temporary unloading of any memory resident programs may help."})
    EXPECT_TRUE(r.frames[0].Contains(line)) << line << "\n" << r.frames[0].Text();
  EXPECT_EQ(m.Bytes('C', "APP\\ONE.TXT"), "<missing>");
}

// ---- deleting ----

TEST(DeleteFiles, PassesOverSystemFilesAndHiddenReadOnlyFilesEvenFirst) {
  CopyMachine m;
  m.File('C', "APP\\AAA.SYS", "system", "SA");
  // Hidden and read-only together protect a file, while either attribute alone does not:
  // HIDDEN.DAT and LOCKED.TXT are deleted. This one sorts ahead of HIDDEN.DAT, so passing over the
  // first match must not end the search.
  m.File('C', "APP\\AAB.DAT", "hidden read-only", "RHA");
  m.File('C', "APP\\HIDDEN.DAT", "hidden", "H");
  m.File('C', "APP\\LOCKED.TXT", "read-only", "RA");
  m.File('C', "APP\\PLAIN.TXT", "plain", "");
  m.File('C', "APP\\KEEP.DOC", "other pattern");
  // Matches *.DAT but lies in a subdirectory, which the deletion must leave alone.
  m.File('C', "APP\\SUB\\INNER.DAT", "below");
  // DELETEFILES has no FROM here, so the directory comes from the variable set on the line before.
  const Result r = m.Run({"[InstallationDirectory] := C:\\APP", "DELETEFILES", "*.DAT", "*.TXT",
                          "ENDDELETEFILES", "PRESSANYKEY"},
                         "Enter");
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"APP/AAA.SYS", "APP/AAB.DAT", "APP/KEEP.DOC",
                                                 "APP/SUB/INNER.DAT"}));
  const Frame& screen = LastScreen(r);
  const int header = screen.RowOf("Deleting the following files from C:\\APP:");
  // RowOf counts from 1, hence the 1 taken off when the rows are indexed below. The ASSERT stops a
  // 0 from getting there, where the subtraction in size_t would wrap round to a huge index.
  ASSERT_GT(header, 0) << screen.Text();
  // Each line's list begins on a line of its own after the current one ends.
  const std::vector<std::string> expected = {"Deleting the following files from C:\\APP:",
                                             "  C:\\APP\\HIDDEN.DAT",
                                             "",
                                             "Deleting the following files from C:\\APP:",
                                             "  C:\\APP\\LOCKED.TXT",
                                             "  C:\\APP\\PLAIN.TXT"};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Trimmed(screen.rows[static_cast<size_t>(header) - 1 + i]), expected[i]) << i;
}

// Unlike COPYFILES, a pattern without a match raises no question: the one key given is used up by
// PRESSANYKEY. ONE.TXT comes after the pattern that matches nothing, so its deletion shows that
// the script went on.
TEST(DeleteFiles, NothingMatchingIsSilentAndQuietlyListsNothing) {
  CopyMachine m;
  m.File('C', "APP\\ONE.TXT", "1");
  const Result r = m.Run(
      {"DELETEFILES FROM C:\\APP QUIETLY", "*.BAK", "ONE.TXT", "ENDDELETEFILES", "PRESSANYKEY"},
      "Enter");
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(m.FilesOnC().empty());
  EXPECT_FALSE(r.AnyFrameContains("Deleting"));
}

// Kept as separate lines because each is looked for on its own in the frame, where they stand on
// different rows.
const char* const kRootQuestion[] = {
    "We're ready to delete all files in the root directory",
    "of fixed drive C.",
    "Are you sure that doing so is OK?  You must be absolutely certain!",
    "Press Y for Yes or N for No.",
};

TEST(DeleteFiles, EmptyingTheRootOfAFixedDiskAsksFirst) {
  CopyMachine m;
  m.File('C', "ONE.TXT", "1");
  m.File('C', "IO.SYS", "system", "SH");
  m.File('C', "DOS\\KEEP.EXE", "below");
  // The machine's read-only command processor lives below the root here.
  const std::vector<std::string> machine = {"--set", "env.COMSPEC=C:\\DOS\\COMMAND.COM"};
  // The x is neither answer, so the question must stay until the Y. That makes three frames: the
  // question, the question again after x, and the end of the run.
  const Result yes = m.Run({"DELETEFILES FROM C:\\", "*.*", "ENDDELETEFILES"}, "x Y", machine);
  ASSERT_EQ(yes.status, 0) << LastScreen(yes).Text();
  ASSERT_GE(yes.frames.size(), 1u);
  for (const char* line : kRootQuestion)
    EXPECT_TRUE(yes.frames[0].Contains(line)) << line << "\n" << yes.frames[0].Text();
  EXPECT_EQ(yes.frames.size(), 3u) << "a key other than Y or N is read again";
  // The system file in the root and the file in the subdirectory both survive "*.*"; ONE.TXT alone
  // is deleted.
  EXPECT_EQ(m.FilesOnC(), (std::set<std::string>{"IO.SYS", "DOS/KEEP.EXE"}));

  // The first run deleted this file, so it is put back for the second to have something to spare.
  m.File('C', "ONE.TXT", "1");
  // N refuses the deletion and Enter closes the box that follows, which is why the refusal is
  // looked for in the second frame.
  const Result no = m.Run({"DELETEFILES FROM C:\\", "*.*", "ENDDELETEFILES"}, "N Enter", machine);
  EXPECT_EQ(no.status, 1);
  ASSERT_GE(no.frames.size(), 2u);
  const Frame& refusal = no.frames[1];
  EXPECT_EQ(Trimmed(refusal.rows[8]),
            "Since such a deletion is undesirable, this particular installation")
      << refusal.Text();
  EXPECT_EQ(Trimmed(refusal.rows[9]), "option can't be completed.");
  EXPECT_EQ(Trimmed(refusal.rows[12]), " Press a key to continue or <CtrlX> to quit.");
  // The refusal must come before any deletion, not after some files are already gone.
  EXPECT_EQ(m.Bytes('C', "ONE.TXT"), "1");
}

TEST(DeleteFiles, EmptyingTheRootOfADisketteAsksNothing) {
  CopyMachine m;
  // Marked as a floppy in the options below; that is what sets this case apart from the fixed disk
  // in the test before.
  const fs::path diskette = m.box.Dir("diskette_b");
  m.box.Write("diskette_b/OLD.TXT", "1");
  m.box.Write("diskette_b/OLD.DAT", "2");
  m.box.Write("diskette_b/SUB/KEPT.TXT", "3");
  // The empty key string means that a question, if one were asked, would find no answer.
  const Result r = m.Run({"DELETEFILES FROM B:\\", "*.*", "ENDDELETEFILES"}, "",
                         {"--drive", "B=" + diskette.string() + ",floppy"});
  ASSERT_EQ(r.status, 0) << LastScreen(r).Text();
  EXPECT_FALSE(r.AnyFrameContains("We're ready to delete"));
  EXPECT_FALSE(fs::exists(diskette / "OLD.TXT"));
  EXPECT_FALSE(fs::exists(diskette / "OLD.DAT"));
  // As on the fixed disk, emptying the root takes the files directly in it and leaves those below.
  EXPECT_TRUE(fs::exists(diskette / "SUB/KEPT.TXT"));
}

}  // namespace
}  // namespace scenario
