// Media and target drives against injected faults: the media check's
// messages and answers, the test files that never stay behind, the
// identification of a diskette with the "Incorrect media" box and a drive
// switch, VERIFYCORRECTMEDIA, the boot medium, making paths and the write
// test of a directory.
#include <string>
#include <vector>

#include "install/install_fixture.h"
#include "platform/drives.h"

namespace install::testing {
namespace {

using ui::testing::Outcome;

// The text names drive A, so it fits only the tests that fault A; the test that stops drive C
// looks for a shorter text with its own letter.
constexpr const char* kDoorMessage = "Please close drive A's door or check the media. 0253";
constexpr const char* kWriteProtectMessage =
    "Media is write protected; please correct the situation.";
constexpr const char* kUnformattedMessage =
    "Media is unformatted.  Please insert a formatted media.";
// This line stands in every "Incorrect media" box, whatever medium is asked for, so counting the
// frames that show it counts how often the box came up.
constexpr const char* kIncorrectMedia = "Incorrect media. Please insert the following media";

// Each test here ends with the search for leftover test files in TearDown. A test that leaves a
// removal pending must therefore bring the drive or diskette back and have the removal retried
// before it returns.
class MediaChecks : public InstallTest {
 protected:
  // The call to front() on an empty list does no harm: gtest evaluates the streamed message only
  // when the expectation has failed, and then the list has at least one entry.
  void TearDown() override {
    // Whatever a test did, no test file may be left on any medium.
    EXPECT_TRUE(LeftTestFiles().empty()) << LeftTestFiles().front();
    InstallTest::TearDown();
  }

  // The answer is whether the user gave up, not whether the medium is good: a fault that is only
  // noted also gives false. By default both kinds of fault are reported to the user; the last two
  // arguments switch that off.
  bool Check(char drive, MediaTest test, bool problems = true, bool unformatted = true) {
    bool gave_up = false;
    const Outcome outcome = Run([&] { gave_up = CheckMedia(drive, test, problems, unformatted); });
    EXPECT_FALSE(outcome.ended) << "the run ended";
    return gave_up;
  }
};

// ---- the media check ----

TEST_F(MediaChecks, WriteTestCreatesTheTestFileAndRemovesItAtOnce) {
  // The hook runs between the creation and the removal, the one moment at which the file can be
  // seen. Without this flag the test would also pass if no file were ever made. The drive is given
  // in lower case, yet the path must come with a capital A.
  bool seen = false;
  Media.AfterTestFileCreated = [&](std::string_view path) {
    EXPECT_EQ(path, "A:\\835CF96H.R5G");
    seen = HostFileExists("a1/835CF96H.R5G");
  };
  EXPECT_FALSE(Check('a', MediaTest::kWrite));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(Frames().empty()) << "the notice waits for no key";
  EXPECT_FALSE(HostFileExists("a1/835CF96H.R5G"));
}

TEST_F(MediaChecks, WriteProtectedDisketteIsReportedUntilTheProtectionIsRemoved) {
  platform::SetDriveFault('A', platform::DriveFault::kWriteProtect);
  // The first two Enters leave the protection on, so the message returns after each. The third
  // message is up when the fault is lifted, and the Enter after it lets the test pass: three
  // frames in all.
  Keys("Enter Enter {fault A none} Enter");
  EXPECT_FALSE(Check('A', MediaTest::kWrite));
  EXPECT_EQ(FramesShowing(kWriteProtectMessage), 3);
}

TEST_F(MediaChecks, EscAtTheWriteProtectMessageGivesUp) {
  platform::SetDriveFault('A', platform::DriveFault::kWriteProtect);
  Keys("Esc");
  EXPECT_TRUE(Check('A', MediaTest::kWrite));
  // Giving up leaves the condition set, so the caller can still tell why the check failed.
  EXPECT_TRUE(dos::Guarded.Conditions.write_protected);
}

TEST_F(MediaChecks, WriteProtectionIsOnlyNotedWithoutReportingOrUnderAReadTest) {
  platform::SetDriveFault('A', platform::DriveFault::kWriteProtect);
  // With reporting off the same fault asks nothing and does not count as giving up; the condition
  // flag is the only trace of it.
  EXPECT_FALSE(Check('A', MediaTest::kWrite, false, true));
  EXPECT_TRUE(dos::Guarded.Conditions.write_protected);
  // The flag is still set from the check above. That it is off afterwards shows that a check
  // starts with fresh conditions and does not add to the old ones.
  EXPECT_FALSE(Check('A', MediaTest::kRead));
  EXPECT_FALSE(dos::Guarded.Conditions.write_protected) << "a read test writes nothing";
  EXPECT_TRUE(Frames().empty());
}

TEST_F(MediaChecks, DriveNotReadyShowsTheDoorMessageAndTestsAgain) {
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  // Enter alone tests the drive again while it is still not ready, which brings the second
  // message. Only then is the fault lifted, and the last test must also leave not_ready off.
  Keys("Enter {fault A none} Enter");
  EXPECT_FALSE(Check('A', MediaTest::kWrite));
  EXPECT_EQ(FramesShowing(kDoorMessage), 2);
  EXPECT_FALSE(dos::Guarded.Conditions.not_ready);
}

TEST_F(MediaChecks, EscAtTheDoorMessageGivesUp) {
  // An empty drive, not an injected fault, must lead to the same question, which one Esc ends.
  platform::EjectMedium('A');
  Keys("Esc");
  EXPECT_TRUE(Check('A', MediaTest::kRead));
}

TEST_F(MediaChecks, DriveNotReadyWithoutReportingEndsAfterOneMessage) {
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  Keys("Enter");
  // Unlike write protection, a drive that is not ready brings its message even with reporting off.
  // It comes only once: Enter ends the check with the fault still there, the answer is false and
  // the condition stays noted.
  EXPECT_FALSE(Check('A', MediaTest::kRead, false, false));
  EXPECT_EQ(FramesShowing(kDoorMessage), 1);
  EXPECT_TRUE(dos::Guarded.Conditions.not_ready);
}

TEST_F(MediaChecks, UnformattedDisketteAsksForAFormattedOne) {
  platform::SetDriveFault('A', platform::DriveFault::kUnformatted);
  // Two messages are due: one for the first test and one for the retry that still finds the
  // diskette unformatted. The fault goes while the second is up.
  Keys("Enter {fault A none} Enter");
  EXPECT_FALSE(Check('A', MediaTest::kWrite));
  EXPECT_EQ(FramesShowing(kUnformattedMessage), 2);
}

TEST_F(MediaChecks, UnformattedDisketteEscGivesUpAndUnreportedIsOnlyNoted) {
  platform::SetDriveFault('A', platform::DriveFault::kUnformatted);
  Keys("Esc");
  EXPECT_TRUE(Check('A', MediaTest::kRead));
  // No key is left for this second check, and the count below stays at the one message of the
  // first. The last argument alone turns the question into a noted condition.
  EXPECT_FALSE(Check('A', MediaTest::kRead, true, false));
  EXPECT_TRUE(dos::Guarded.Conditions.unformatted);
  EXPECT_EQ(FramesShowing(kUnformattedMessage), 1);
}

TEST_F(MediaChecks, ReadTestPassesOnADisketteWithoutTheTestFile) {
  WriteHostFile("a2/README.TXT", "x");
  // No test file was put on the diskette beforehand, so the pass shows that a missing file is an
  // answer from the drive and not a fault.
  EXPECT_FALSE(Check('A', MediaTest::kRead));
  EXPECT_TRUE(Frames().empty());
}

TEST_F(MediaChecks, SpaceCheckBeforeMeasuringRunsTheMediaCheck) {
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  Keys("{fault A none} Enter");
  // The start value is one that no measurement gives, so a result of 0 or more proves that the
  // space was measured after the drive came back.
  int32_t free_bytes = -1;
  const Outcome outcome = Run([&] { free_bytes = engine::DriveFreeBytes('A'); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_GE(free_bytes, 0);
  EXPECT_TRUE(AnyFrameShows(kDoorMessage));
}

// ---- faults between creating and removing a test file ----

TEST_F(MediaChecks, DriveThatStopsAnsweringAfterTheCreateIsWaitedForToRemoveTheFile) {
  // Setting the fault inside the hook makes it strike the removal: the create has already
  // succeeded by then. A fault set before the check would stop the create instead and leave
  // nothing to remove.
  Media.AfterTestFileCreated = [](std::string_view) {
    platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  };
  Keys("{fault A none} Enter");
  EXPECT_FALSE(Check('A', MediaTest::kWrite));
  EXPECT_TRUE(AnyFrameShows(kDoorMessage));
  EXPECT_FALSE(HostFileExists("a1/835CF96H.R5G"));
  // A removal that succeeds after waiting must not stay on the list, or a later retry would go for
  // the file again.
  EXPECT_TRUE(Media.PendingRemovals.empty());
}

TEST_F(MediaChecks, RemovalLeftAtTheDoorMessageHappensWhenTheDriveAnswersAgain) {
  Media.AfterTestFileCreated = [](std::string_view) {
    platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  };
  // Esc is pressed at the message for the removal, not for the write test. It gives up only the
  // waiting: the check still answers false, and the file stays on the list of pending removals.
  Keys("Esc");
  EXPECT_FALSE(Check('A', MediaTest::kWrite)) << "the test itself succeeded";
  EXPECT_TRUE(HostFileExists("a1/835CF96H.R5G"));
  Media.AfterTestFileCreated = nullptr;
  // The next line checks drive B, yet the file to be removed lies on A. Pending removals are thus
  // tried whichever drive a check is for, and also by a read test.
  platform::SetDriveFault('A', platform::DriveFault::kNone);
  EXPECT_FALSE(Check('B', MediaTest::kRead));  // any later check tries again
  EXPECT_FALSE(HostFileExists("a1/835CF96H.R5G"));
}

TEST_F(MediaChecks, QuittingAtTheDoorMessageStillRemovesTheFileLater) {
  Media.AfterTestFileCreated = [](std::string_view) {
    platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  };
  // Ctrl-X at the door message asks to quit and Y confirms it; the two Enters answer the screens
  // that come with the end of the installation.
  Keys("Ctrl-X Y Enter Enter");
  const Outcome outcome = Run([] { CheckMedia('A', MediaTest::kWrite, true, true); });
  EXPECT_TRUE(outcome.ended);
  // The ended run never came back to the code that would have removed the file. The entry in
  // Media.PendingRemovals outlives it, and this is what lets the retry below find the path.
  ASSERT_EQ(Media.PendingRemovals.size(), 1u);
  platform::SetDriveFault('A', platform::DriveFault::kNone);
  RetryPendingRemovals();  // what the program's end does
  EXPECT_FALSE(HostFileExists("a1/835CF96H.R5G"));
  EXPECT_TRUE(Media.PendingRemovals.empty());
}

TEST_F(MediaChecks, DisketteSwappedAfterTheCreateKeepsItsFileUntilItIsBack) {
  // The drive goes on answering after the swap, but with another diskette in it. No keys are
  // given, so the check has to notice this and put the removal off without asking anything.
  Media.AfterTestFileCreated = [](std::string_view) { platform::InsertMedium('A', 2); };
  EXPECT_FALSE(Check('A', MediaTest::kWrite));
  EXPECT_TRUE(HostFileExists("a1/835CF96H.R5G"));
  // The next check writes a test file of its own, and the hook would run for it too; it is taken
  // off so that this second check is an ordinary one.
  Media.AfterTestFileCreated = nullptr;
  EXPECT_FALSE(Check('A', MediaTest::kWrite));  // on the second diskette
  EXPECT_TRUE(HostFileExists("a1/835CF96H.R5G")) << "the other diskette is not touched";
  // Only with the first diskette back in the drive does the retry reach the right file. Removing
  // by path alone would have worked on whichever diskette was in A.
  platform::InsertMedium('A', 1);
  RetryPendingRemovals();
  EXPECT_FALSE(HostFileExists("a1/835CF96H.R5G"));
}

TEST_F(MediaChecks, WriteTestOfADirectoryRemovesItsFileAfterAFaultToo) {
  fs::create_directories(root_ / "c" / "APPS");
  // The write test of a directory uses another file name than the media check, but the same hook
  // and the same waiting for a removal. The answer stays true, since the file could be created
  // before the drive stopped.
  Media.AfterTestFileCreated = [](std::string_view path) {
    EXPECT_EQ(path, "C:\\APPS\\CFGX89RG.7X3");
    platform::SetDriveFault('C', platform::DriveFault::kNotReady);
  };
  Keys("{fault C none} Enter");
  bool writable = false;
  const Outcome outcome = Run([&] { writable = DirectoryIsWritable("C:\\APPS"); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_TRUE(writable);
  EXPECT_TRUE(AnyFrameShows("Please close drive C's door or check the media."));
}

// A file of the user's under a test file's name is never touched (here a
// hard link to a file outside every drive, which a create would empty): the
// test takes the same name with another last character, and answers as the
// drive's state gives.
TEST_F(MediaChecks, TestFilesNeverTouchAFileThatIsThere) {
  // One row of the table below. The rows share the drives and the user's files, so each starts
  // with what the earlier ones left there.
  struct Case {
    const char* what;
    // Host paths that must be occupied before the test runs. A file already there from an earlier
    // row is kept as it is.
    std::vector<std::string> users_files;
    const char* event;  // a drive event first, or null
    // The one path expected to be created, or null when no file may be created at all.
    const char* test_file;
    bool media_check;  // else the write test of C:\APPS
    bool answer;       // the write test's
  };
  // The last character of the name is replaced by 0, then 1: with CFGX89RG.7X3 taken the file
  // becomes 7X0, and with that taken too, 7X1. The order of the rows matters, because files stay
  // from row to row: had the third row run before the second, 7X0 would no longer be free there.
  const Case cases[] = {
      {"the media check", {"a1/835CF96H.R5G"}, nullptr, "A:\\835CF96H.R50", true, false},
      {"the write test", {"c/APPS/CFGX89RG.7X3"}, nullptr, "C:\\APPS\\CFGX89RG.7X0", false, true},
      {"the next free name",
       {"c/APPS/CFGX89RG.7X3", "c/APPS/CFGX89RG.7X0"},
       nullptr,
       "C:\\APPS\\CFGX89RG.7X1",
       false,
       true},
      {"a protected drive", {"c/APPS/CFGX89RG.7X3"}, "fault C writeprotect", nullptr, false, false},
  };
  fs::create_directories(root_ / "c" / "APPS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& file : c.users_files) {
      // The link of an earlier row still exists, and create_hard_link throws when its target name
      // is taken.
      if (users_files_.count(file) != 0) continue;
      WriteHostFile("outside-" + std::to_string(users_files_.size()), "the user's");
      fs::create_hard_link(root_ / ("outside-" + std::to_string(users_files_.size())),
                           root_ / file);
      // The insert has to come last, because the size of the set gives the number of the outside
      // file in both calls above. The media check's file is linked to outside-0, 7X3 to outside-1
      // and 7X0 to outside-2.
      users_files_.insert(file);
    }
    std::string error;
    if (c.event != nullptr) {
      ASSERT_TRUE(platform::ApplyDriveEvent(c.event, error)) << error;
    }
    std::vector<std::string> made;
    Media.AfterTestFileCreated = [&](std::string_view path) { made.emplace_back(path); };
    bool writable = false;
    const Outcome outcome = Run([&] {
      if (c.media_check) {
        EXPECT_FALSE(CheckMedia('A', MediaTest::kWrite, true, true));
      } else {
        writable = DirectoryIsWritable("C:\\APPS");
      }
    });
    EXPECT_FALSE(outcome.ended);
    // Comparing the whole list checks the number of files as well as the name: exactly one create
    // under the free name, or none on the protected drive.
    EXPECT_EQ(made, c.test_file == nullptr ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.test_file});
    if (!c.media_check) {
      EXPECT_EQ(writable, c.answer);
    }
    // The two loops catch different damage. Emptying or writing the file in place shows through
    // the outside name too, while deleting it and making a new one would leave the outside file
    // intact and change only what the drive shows.
    for (size_t i = 0; i < users_files_.size(); ++i)
      EXPECT_EQ(ReadHostFile("outside-" + std::to_string(i)), "the user's");
    for (const std::string& file : users_files_)
      EXPECT_EQ(ReadHostFile(file), "the user's") << file;
    // Lifting the fault after each row keeps the protection of one from deciding the answer of the
    // next; for rows without an event it changes nothing.
    ASSERT_TRUE(platform::ApplyDriveEvent("fault C none", error)) << error;
  }
}

// ---- identifying a medium ----

class IdentifyTest : public MediaChecks {
 protected:
  // The two lines for A are two diskettes for the same drive: the first is in it at the start, and
  // {swap A 2} puts in the second. B has no label, and C, without "floppy", is the fixed disk.
  void MapDrives() override {
    Map("A=" + Host("a1") + ",floppy,label=DISK1");
    Map("A=" + Host("a2") + ",floppy,label=INSTALLDSK1");
    Map("B=" + Host("b1") + ",floppy");
    Map("C=" + Host("c"));
  }
  // The product name and version are the same two values DiskId writes, so a DISK.ID made by it
  // can differ from what is wanted only in the disk name.
  void SetUp() override {
    MediaChecks::SetUp();
    Library.Present = true;
    Library.Product.ProductName = "Vantidor Demo";
    Library.Product.Version = "1.0";
    Library.Product.MediaCheckByDiskId = 1;
  }

  // The file goes to the host directory behind a diskette, so a DISK.ID can be laid on the second
  // diskette of A while the first is in the drive. Its lines are the product, the version and the
  // disk name, in this order.
  void DiskId(const std::string& dir, const std::string& disk) {
    WriteHostFile(dir + "/DISK.ID", "Vantidor Demo\r\n1.0\r\n" + disk + "\r\n");
  }

  // The letter is passed by reference because IdentifyMedium changes it, to a capital or to the
  // drive the user switched to. The tests read it afterwards; true means that the user gave up.
  bool Identify(char& drive, const MediumIdentity& medium) {
    bool gave_up = false;
    const Outcome outcome = Run([&] { gave_up = IdentifyMedium(drive, medium); });
    EXPECT_FALSE(outcome.ended) << "the run ended";
    return gave_up;
  }
};

TEST_F(IdentifyTest, DiskIdMatchesWithoutRegardToCaseAndBlanks) {
  // Leading, trailing and doubled blanks and the case all differ from the wanted values, and a
  // fourth line follows the three that count. None of this may make the medium a wrong one.
  WriteHostFile("a1/DISK.ID", "  vantidor   DEMO \r\n 1.0\r\ndisk one\r\nanything\r\n");
  char drive = 'A';
  // The identity holds the disk name, the marker file, the volume label and whether DISK.ID is
  // compared. An empty file or label is not tested.
  EXPECT_FALSE(Identify(drive, {"Disk One", "", "", true}));
  EXPECT_TRUE(Frames().empty());
}

TEST_F(IdentifyTest, FixedDiskHoldsTheMediumWithoutAnyTest) {
  // The fault and the file and label that do not exist would each make a test fail or ask. That
  // nothing is shown proves a fixed disk is accepted before anything is read from it; only the
  // letter is made a capital.
  platform::SetDriveFault('C', platform::DriveFault::kNotReady);
  char drive = 'c';
  EXPECT_FALSE(Identify(drive, {"Disk 1", "NOWHERE.TXT", "NOLABEL", true}));
  EXPECT_EQ(drive, 'C');
  EXPECT_TRUE(Frames().empty());
}

TEST_F(IdentifyTest, WrongDiskIdAsksForTheMediumUntilItIsInserted) {
  DiskId("a1", "Disk 1");
  DiskId("a2", "Disk 2");
  // Enter with the wrong diskette still in the drive brings the box again. The second diskette
  // goes in while that second box is up, so the Enter after it finds Disk 2.
  Keys("Enter {swap A 2} Enter");
  char drive = 'A';
  EXPECT_FALSE(Identify(drive, {"Disk 2", "", "", true}));
  EXPECT_EQ(drive, 'A');
  EXPECT_EQ(FramesShowing(kIncorrectMedia), 2);
  const ui::testing::Frame frame = FrameAt(1);
  std::string screen;
  for (const std::string& row : frame.rows) screen += row + "\n";
  for (const char* line :
       {"into drive A.", "   Product: Vantidor Demo", "   Version: 1.0", "   Disk name: Disk 2",
        "To use another drive, enter the drive letter below.", "To quit trying, press <Esc>."})
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  // The box lists only what the identity asks for: with no marker file and no label given, their
  // lines must be left out and not shown empty.
  EXPECT_EQ(screen.find("With file:"), std::string::npos);
  EXPECT_EQ(screen.find("Volume Label:"), std::string::npos);
}

TEST_F(IdentifyTest, MissingDiskIdIsAWrongMedium) {
  // The diskette in B has no DISK.ID at all. This must lead to the ordinary box and not to an
  // error, and Esc leaves it.
  Keys("Esc");
  char drive = 'B';
  EXPECT_TRUE(Identify(drive, {"Disk 1", "", "", true}));
  EXPECT_TRUE(AnyFrameShows("into drive B."));
}

TEST_F(IdentifyTest, VolumeLabelWithADotAfterItsEighthCharacterMatchesTheLabelWithout) {
  // The label of the first diskette, DISK1, is refused, so the box appears once. INSTALLDSK1 has
  // eleven characters and may be read back split after the eighth, as INSTALLD.SK1; the dot must
  // not make it differ.
  Keys("{swap A 2} Enter");
  char drive = 'A';
  EXPECT_FALSE(Identify(drive, {"Disk 2", "", "INSTALLDSK1", false}));
  EXPECT_TRUE(AnyFrameShows("   Volume Label: INSTALLDSK1"));
  EXPECT_FALSE(AnyFrameShows("Product:")) << "no DISK.ID lines without DISK.ID";
}

TEST_F(IdentifyTest, MissingMarkerFileIsAWrongMedium) {
  // The file is only on the second diskette, and its contents play no part; the first is refused
  // because the name is missing there.
  WriteHostFile("a2/SETUP.EXE", "MZ");
  Keys("{swap A 2} Enter");
  char drive = 'A';
  EXPECT_FALSE(Identify(drive, {"Disk 2", "SETUP.EXE", "", false}));
  EXPECT_TRUE(AnyFrameShows("   With file: SETUP.EXE"));
}

TEST_F(IdentifyTest, LetterTypedInTheBoxSwitchesTheDrive) {
  DiskId("b1", "Disk 1");
  // A letter typed before Enter replaces the drive to be tested, in either case. The caller gets
  // the new letter back and must go on with it instead of the one it passed.
  Keys("b Enter");
  char drive = 'A';
  EXPECT_FALSE(Identify(drive, {"Disk 1", "", "", true}));
  EXPECT_EQ(drive, 'B');
}

TEST_F(IdentifyTest, MissingDriveLetterAsksAgainAndRetestsTheStartingDrive) {
  DiskId("a2", "Disk 2");
  DiskId("b1", "Disk 1");
  // B is tried and refused; then Q, which is absent: Y returns to A, not B.
  Keys("B Enter Q Enter Y {swap A 2} Enter");
  char drive = 'A';
  EXPECT_FALSE(Identify(drive, {"Disk 2", "", "", true}));
  // Had the test gone on with B after the question about Q, the diskette put into A would not have
  // been seen and the box would have come again.
  EXPECT_EQ(drive, 'A');
  EXPECT_TRUE(AnyFrameShows("Drive Q is not present.  Try again?"));
}

TEST_F(IdentifyTest, RefusedDriveQuestionsGiveUp) {
  // The loop covers an absent drive refused with N, a fixed disk refused with N, and Esc in the
  // box itself. The letter starts at A each time, so no round depends on the one before.
  for (const char* keys : {"Q Enter N", "C Enter N", "Esc"}) {
    Keys(keys);
    char drive = 'A';
    EXPECT_TRUE(Identify(drive, {"Disk 9", "", "", true})) << keys;
  }
  // A fixed disk is accepted untested when the caller names it, but cannot be chosen in the box:
  // there the letter C leads to this question.
  EXPECT_TRUE(AnyFrameShows("Drive C is a non-removable drive.  Try again?"));
}

// ---- VERIFYCORRECTMEDIA ----

struct VerifyCase {
  const char* line;
  char drive;
  // The blank between the drive and the name belongs to the expected value: the parser keeps it in
  // front of the name and drops the blanks behind.
  const char* disk_name;
  // The expected label and file name are in capitals whatever the line holds, and empty when the
  // option is absent or has no "=".
  const char* label;
  const char* file;
};

TEST_F(MediaChecks, VerifyLineIsSplitIntoDriveDiskNameLabelAndFile) {
  // The options may stand before or after the disk name, with or without blanks around "=", and
  // the drive may have a colon. What is left once they are cut out is the name: "A FILENAME =
  // X.TXT Disk 2" gives " Disk 2". A bare VOLUMELABEL is cut out too but sets nothing.
  const VerifyCase cases[] = {
      {"VERIFYCORRECTMEDIA A Disk 1 VOLUMELABEL = install1 FILENAME=setup.exe", 'A', " Disk 1",
       "INSTALL1", "SETUP.EXE"},
      {"VERIFYCORRECTMEDIA b: Program disk", 'B', " Program disk", "", ""},
      {"VERIFYCORRECTMEDIA A FILENAME =  X.TXT Disk 2", 'A', " Disk 2", "", "X.TXT"},
      {"VERIFYCORRECTMEDIA A Disk VOLUMELABEL", 'A', " Disk", "", ""},
      {"VERIFYCORRECTMEDIA A VOLUMELABEL FILENAME=X.TXT Disk", 'A', " Disk", "", "X.TXT"},
      {"VERIFYCORRECTMEDIA A Disk VOLUMELABEL=ELEVENCHARS", 'A', " Disk", "ELEVENCHARS", ""},
  };
  for (const VerifyCase& c : cases) {
    VerifyMediaRequest request;
    const Outcome outcome = Run([&] { request = ParseVerifyMediaLine(c.line); });
    ASSERT_FALSE(outcome.ended) << c.line << ": " << outcome.fatal;
    EXPECT_EQ(request.Drive, c.drive) << c.line;
    EXPECT_EQ(request.DiskName, c.disk_name) << c.line;
    EXPECT_EQ(request.VolumeLabel, c.label) << c.line;
    EXPECT_EQ(request.FileName, c.file) << c.line;
  }
}

TEST_F(MediaChecks, VerifyValuesTooLongAreFatal) {
  // TWELVECHARSX is one character over the eleven of a volume label, which the table above accepts
  // in full. THIRTEEN.CHRS has 13 characters, one more than an 8.3 name with its dot.
  EXPECT_EQ(RunScript({"VERIFYCORRECTMEDIA A Disk VOLUMELABEL = TWELVECHARSX"}).fatal,
            "volume label too long");
  EXPECT_EQ(RunScript({"VERIFYCORRECTMEDIA A Disk FILENAME = THIRTEEN.CHRS"}).fatal,
            "filename too long");
}

TEST_F(MediaChecks, VerifyOfTheRightDisketteSaysNothing) {
  // An empty file is enough, since only its presence counts. No DISK.ID is written here either, so
  // the marker alone makes the diskette the right one.
  WriteHostFile("a1/MARK.TXT", "");
  const Outcome outcome = RunScript({"VERIFYCORRECTMEDIA A Disk 1 FILENAME = MARK.TXT"});
  EXPECT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(Frames().empty());
}

TEST_F(MediaChecks, VerifyAsAnIncaseOptionReadsItsOwnInstruction) {
  // The second option is marked as chosen without showing a menu. Esc then leaves the box and Y
  // answers the question whether to continue.
  engine::Execution.ChosenItems.set(2);
  Keys("Esc Y");
  const Outcome outcome =
      RunScript({"INCASE Choice is", "=1: VERIFYCORRECTMEDIA A Disk 1",
                 "=2: VERIFYCORRECTMEDIA B Disk 2 FILENAME = MARK.TXT", "ENDINCASE"});
  EXPECT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_TRUE(AnyFrameShows("into drive B."));
  EXPECT_TRUE(AnyFrameShows("   With file: MARK.TXT"));
  // A single box shows that the first option's instruction did not run, and the texts above show
  // that the drive and file were read from the second line, not from the line of INCASE.
  EXPECT_EQ(FramesShowing(kIncorrectMedia), 1);
}

TEST_F(MediaChecks, VerifyGivenUpAsksWhetherToContinue) {
  Keys("Esc Y");
  EXPECT_FALSE(RunScript({"VERIFYCORRECTMEDIA A Disk 2 FILENAME = MARK.TXT"}).ended);
  EXPECT_TRUE(AnyFrameShows("Unrecognized media.  Continue anyway?"));
  // There are two blanks after the colon, because the parsed disk name still has the blank that
  // stood in front of it on the script line.
  EXPECT_TRUE(AnyFrameShows("   Disk name:  Disk 2"));
  // The same script is answered with N this time, which ends the installation; the last two Enters
  // are for the screens of that ending.
  Keys("Esc N Enter Enter");
  EXPECT_TRUE(RunScript({"VERIFYCORRECTMEDIA A Disk 2 FILENAME = MARK.TXT"}).ended);
}

// ---- the boot medium ----

TEST_F(MediaChecks, BootMediumIsAskedForUntilItHoldsCommandCom) {
  WriteHostFile("a2/COMMAND.COM", "MZ");
  // The first diskette has no COMMAND.COM, so Enter without a swap brings the prompt back; the
  // second prompt is up when the right one goes in.
  Keys("Enter {swap A 2} Enter");
  const Outcome outcome = Run([] { AskForBootMedium('a'); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(FramesShowing("Please insert the media you start your computer with into drive A."), 2);
}

// ---- paths and the write test ----

TEST_F(MediaChecks, MakePathCreatesEveryMissingDirectory) {
  // Only the first level exists, so two directories have to be made one after the other. The path
  // comes back without the backslash it was given at the end.
  fs::create_directories(root_ / "c" / "A");
  const Outcome outcome =
      Run([] { EXPECT_EQ(MakePath("C:\\A\\B\\C\\", PathMode::kMake), "C:\\A\\B\\C"); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_TRUE(fs::is_directory(root_ / "c" / "A" / "B" / "C"));
}

TEST_F(MediaChecks, FindModeGivesTheLongestExistingPartAndTheWriteTestUsesIt) {
  fs::create_directories(root_ / "c" / "A");
  // A path that had to be cut ends with its backslash, ready for a file name to be added, while a
  // path that exists in full comes back as it was given. When nothing below the root exists, the
  // root remains.
  EXPECT_EQ(MakePath("C:\\A\\B\\C", PathMode::kFind), "C:\\A\\");
  EXPECT_EQ(MakePath("C:\\A", PathMode::kFind), "C:\\A");
  EXPECT_EQ(MakePath("C:\\X\\Y", PathMode::kFind), "C:\\");
  EXPECT_FALSE(fs::exists(root_ / "c" / "A" / "B"));
  // The trace is switched on after the direct calls, so the four frames and the four Enters all
  // belong to the write test.
  engine::Process.DiagnosticTrace = true;
  Keys("Enter Enter Enter Enter");
  // The directory does not exist and still counts as writable, because the test file is made in
  // the nearest existing directory, C:\A. Nothing is created on the way there.
  EXPECT_TRUE(DirectoryIsWritable("C:\\A\\B\\C"));
  for (const char* trace : {"Path C:\\A\\B\\C didn't exist.", "LastPresent was  C:\\A\\",
                            "trying to write C:\\A\\CFGX89RG.7X3", "problemsave was 0000"})
    EXPECT_TRUE(AnyFrameShows(trace)) << trace;
  EXPECT_EQ(Frames().size(), 4u) << "a key after each trace line";
}

TEST_F(MediaChecks, WriteTestOfAProtectedDriveAnswersFalseWithoutAQuestion) {
  platform::SetDriveFault('A', platform::DriveFault::kWriteProtect);
  // The protection is an answer here and not a problem to put right: no message may come, and the
  // caller decides what a false means.
  EXPECT_FALSE(DirectoryIsWritable("A:\\"));
  platform::SetDriveFault('A', platform::DriveFault::kNone);
  EXPECT_TRUE(DirectoryIsWritable("A:\\"));
  EXPECT_TRUE(Frames().empty());
}

TEST_F(MediaChecks, DirectoryAllowableConditionIsTheWriteTest) {
  // The read-only drive is added inside the test, so the system is probed after that and before
  // the script asks about D.
  Map("D=" + Host("b1") + ",readonly");
  engine::ProbeSystem();
  // Neither directory exists, so what is tested is the root of each drive. The refusal on D must
  // only skip the assignment and leave the variable empty, without ending the script.
  const Outcome outcome =
      RunScript({"IF DIRECTORYALLOWABLE C:\\NEW\\DIR THEN", "[NUMBER1] := 1", "ENDIF",
                 "IF DIRECTORYALLOWABLE D:\\NEW THEN", "[NUMBER2] := 1", "ENDIF"});
  EXPECT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(engine::Variables.Numbers[1], "1");
  EXPECT_EQ(engine::Variables.Numbers[2], "");
}

TEST_F(MediaChecks, MakePathOnAnAbsentDriveEndsTheInstallation) {
  Keys("Enter Enter");
  const Outcome outcome = Run([] { MakePath("Q:\\APPS", PathMode::kMake); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(AnyFrameShows("Required drive Q is not present."));
}

TEST_F(MediaChecks, MakePathOnAProtectedDisketteAsksAndEndsWhenTheUserStops) {
  platform::SetDriveFault('A', platform::DriveFault::kWriteProtect);
  // Y tries again with the protection still on, which asks a second time; N then stops, and the
  // two Enters answer the ending.
  Keys("Y N Enter Enter");
  const Outcome outcome = Run([] { MakePath("A:\\NEW", PathMode::kMake); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(FramesShowing("We had a problem creating directory.  Try again?"), 2);
  EXPECT_TRUE(AnyFrameShows("Unable to create directory A:\\NEW."));
  EXPECT_FALSE(fs::exists(root_ / "a1" / "NEW"));
}

TEST_F(MediaChecks, MakePathGoesOnOnceTheProtectionIsRemoved) {
  platform::SetDriveFault('A', platform::DriveFault::kWriteProtect);
  Keys("{fault A none} Y");
  // Two levels are missing, so the test also shows that making the path goes on with SUB after the
  // retry has made NEW.
  const Outcome outcome = Run([] { MakePath("A:\\NEW\\SUB", PathMode::kMake); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_TRUE(fs::is_directory(root_ / "a1" / "NEW" / "SUB"));
}

TEST_F(MediaChecks, MakePathWaitsForADriveThatIsNotReady) {
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  // A drive that is not ready gets the door message instead of the question about the directory,
  // and once it answers the same call goes on to make the path.
  Keys("{fault A none} Enter");
  const Outcome outcome = Run([] { MakePath("A:\\NEW", PathMode::kMake); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_TRUE(AnyFrameShows(kDoorMessage));
  EXPECT_TRUE(fs::is_directory(root_ / "a1" / "NEW"));
}

}  // namespace
}  // namespace install::testing
