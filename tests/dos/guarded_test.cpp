// The guarded DOS operations against injected faults: silent retries, the
// try-again question, the door message, the fatal report of plain DOS errors,
// and the cluster and exit-code rules.
#include <filesystem>
#include <fstream>

#include "dos/guarded.h"
#include "engine/probe.h"
#include "engine/variables.h"
#include "platform/drives.h"
#include "platform/keyscript.h"
#include "platform/run_end.h"
#include "ui/ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::Outcome;

// Gives each test a fresh temporary directory with two drives in it: floppy A holding the 16 bytes
// of DATA.BIN, and drive C with an empty APPS directory. Faults are then injected per test.
class GuardedTest : public ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::ResetDrives();
    // mkdtemp writes the final name over the X's, so the pattern has to be a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "vantidor-guarded-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "c" / "APPS");
    std::string error;
    ASSERT_TRUE(platform::ParseDriveOption("A=" + (root_ / "a").string() + ",floppy", error))
        << error;
    ASSERT_TRUE(platform::ParseDriveOption("C=" + (root_ / "c").string(), error)) << error;
    std::ofstream(root_ / "a" / "DATA.BIN", std::ios::binary) << "0123456789ABCDEF";
    engine::ProbeSystem();
    // Lets a key script change a drive in the middle of a run, as {fault A none} does below.
    platform::SetDriveEventHandler([](std::string_view event, std::string& event_error) {
      return platform::ApplyDriveEvent(event, event_error);
    });
  }
  // The drives are dropped before their directories are deleted. remove_all takes an error code so
  // that a failed cleanup does not throw.
  void TearDown() override {
    platform::ResetDrives();
    UiTest::TearDown();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Tests call this before injecting read errors, so the opening itself meets none. It uses EXPECT
  // because an ASSERT cannot stand in a function that returns a value.
  static dos::DosFile OpenData() {
    dos::DosFile file;
    file.name = "A:\\DATA.BIN";
    EXPECT_TRUE(dos::DosFileOp(file, dos::kOpenRecord1));
    return file;
  }

  // Looks at one row at a time, so a text wrapped over two rows is not found.
  bool AnyFrameShows(const std::string& text) {
    for (const auto& frame : Frames())
      for (const std::string& row : frame.rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path root_;
};

// Fewer than fifteen failures in a row are retried without a word: with no
// keys to answer a question, any question would end the run.
TEST_F(GuardedTest, FourteenDataErrorsAreRetriedSilently) {
  dos::DosFile file = OpenData();
  platform::SetReadErrors('A', 14);
  char buffer[4] = {};
  uint32_t got = 0;
  // The fifteenth attempt succeeds. Run turns an ended run into outcome.ended, which would reveal
  // a question that found no key.
  const Outcome outcome = Run([&] { EXPECT_TRUE(dos::DosBlockRead(file, buffer, 4, got)); });
  EXPECT_FALSE(outcome.ended) << "a question was asked";
  EXPECT_EQ(std::string(buffer, 4), "0123");
}

TEST_F(GuardedTest, FifteenthDataErrorAsksAndEveryFurtherOneAsksAgain) {
  dos::DosFile file = OpenData();
  // The count does not start over after a Y: attempt 16 fails and asks at once, and attempt 17
  // reads the data. That makes two questions and two frames.
  platform::SetReadErrors('A', 16);  // asked after the 15th and again after the 16th
  Keys("Y Y");
  char buffer[4] = {};
  uint32_t got = 0;
  EXPECT_TRUE(dos::DosBlockRead(file, buffer, 4, got));
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_TRUE(AnyFrameShows("We had a problem reading a buffer.  Try again?"));
}

// A hundred errors outlast the silent retries. N hands false back to the caller.
TEST_F(GuardedTest, AnsweringNoGivesUp) {
  dos::DosFile file = OpenData();
  platform::SetReadErrors('A', 100);
  Keys("N");
  char buffer[4] = {};
  uint32_t got = 0;
  EXPECT_FALSE(dos::DosBlockRead(file, buffer, 4, got));
}

// Three failures stay below the limit for a question. The fourth attempt must still read from
// offset 6, giving "6789"; a position moved by a failed attempt would show up as later bytes.
TEST_F(GuardedTest, RetriedReadStartsAgainWhereTheFirstAttemptBegan) {
  dos::DosFile file = OpenData();
  ASSERT_TRUE(dos::DosSeek(file, 6));
  platform::SetReadErrors('A', 3);
  char buffer[4] = {};
  uint32_t got = 0;
  ASSERT_TRUE(dos::DosBlockRead(file, buffer, 4, got));
  EXPECT_EQ(std::string(buffer, got), "6789");
}

TEST_F(GuardedTest, DriveNotReadyShowsTheDoorMessageAndTriesAgain) {
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  // The fault is cleared before Enter answers the message, so the next attempt finds the drive
  // ready.
  Keys("{fault A none} Enter");
  dos::DosFile file;
  file.name = "A:\\DATA.BIN";
  EXPECT_TRUE(dos::DosFileOp(file, dos::kOpenRecord1));
  EXPECT_TRUE(AnyFrameShows("Please close drive A's door or check the media. 0253"));
}

// A raw call that fails (the free space of a drive whose door is open) keeps
// its outcome to itself: the next question does not take it as the DOS
// error word, and the next guarded operation starts clean.
TEST_F(GuardedTest, ARawCallsFailureDoesNotReachTheNextQuestionOrCheck) {
  platform::SetDriveFault('A', platform::DriveFault::kNotReady);
  // -1 marks the failure, which keeps it apart from a full drive with 0 bytes free.
  EXPECT_EQ(engine::DriveFreeBytes('A'), -1);
  platform::SetDriveFault('A', platform::DriveFault::kNone);
  Keys("Enter");
  const Outcome outcome = Run([&] { ui::ShowPrompt("Go on.", ui::kPromptAcknowledge); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(dos::Guarded.DosErrorWord, 0);
  EXPECT_TRUE(dos::FileExists("A:\\DATA.BIN"));
  EXPECT_EQ(dos::Guarded.DosErrorWord, 0);
}

// C:\NOWHERE does not exist, so DOS reports error 3, path not found. Unlike a read error it brings
// no try-again question; the one Enter answers the fatal box.
TEST_F(GuardedTest, PlainDosErrorIsFatalWithTheCodeAndTheOperation) {
  Keys("Enter");
  dos::DosFile file;
  file.name = "C:\\NOWHERE\\X.TXT";
  const Outcome outcome = Run([&] { dos::DosFileOp(file, dos::kOpenRecord128); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "Code is 0003 while opening a file");
}

// Finding nothing is a normal outcome: the call returns true and the caller must look at
// dos_error, where 18 means no more files and 2 file not found.
TEST_F(GuardedTest, FindFirstWithoutMatchSucceedsAndReportsTheSearchResult) {
  dos::SearchRecord record;
  EXPECT_TRUE(dos::DosFindFirst("A:\\*.XYZ", 0x2F, record));
  EXPECT_TRUE(record.dos_error == 18 || record.dos_error == 2) << record.dos_error;
}

TEST_F(GuardedTest, FileExistsNeitherTouchesAnAbsentDriveNorMatchesDirectories) {
  // Drive Q is not set up and no keys are waiting, so the answer has to come without a question.
  EXPECT_FALSE(dos::FileExists("Q:\\X.TXT"));
  EXPECT_FALSE(dos::FileExists("C:\\APPS"));
  EXPECT_TRUE(dos::FileExists("A:\\DATA.BIN"));
}

TEST_F(GuardedTest, DirectoryExistsKeepsEveryCurrentDirectory) {
  EXPECT_TRUE(dos::DirectoryExists("C:\\"));
  std::string before_c, before_default;
  // DosGetDir counts drives from 1, so 3 is C, and 0 is the default drive. Both are compared after
  // checks of a present directory, a missing one and an absent drive.
  ASSERT_TRUE(dos::DosGetDir(3, before_c));
  ASSERT_TRUE(dos::DosGetDir(0, before_default));
  EXPECT_TRUE(dos::DirectoryExists("C:\\APPS"));
  EXPECT_FALSE(dos::DirectoryExists("C:\\NOPE"));
  EXPECT_FALSE(dos::DirectoryExists("Q:\\NOPE"));
  std::string after_c, after_default;
  ASSERT_TRUE(dos::DosGetDir(3, after_c));
  ASSERT_TRUE(dos::DosGetDir(0, after_default));
  EXPECT_EQ(after_c, before_c);
  EXPECT_EQ(after_default, before_default);
}

// Sizes are rounded up to whole clusters, and an empty file still takes one: 0 gives 2048, 2049
// gives 4096. The mask must be the cluster size less one, so the two are set together.
TEST_F(GuardedTest, ClusterAlignedSizes) {
  dos::Guarded.ClusterSize = 2048;
  dos::Guarded.ClusterMask = 2047;
  const struct {
    uint32_t size, aligned;
  } cases[] = {{0, 2048}, {1, 2048}, {2048, 2048}, {2049, 4096}, {4096, 4096}};
  for (const auto& c : cases) EXPECT_EQ(dos::ClusterAlignedSize(c.size), c.aligned) << c.size;
}

// A lower-case drive letter is accepted, and the mask comes back through the second argument as
// 512 - 1.
TEST_F(GuardedTest, RemovableDrivesCountIn512ByteClusters) {
  uint32_t mask = 0;
  EXPECT_EQ(dos::DriveClusterSize('a', mask), 512u);
  EXPECT_EQ(mask, 511u);
}

TEST_F(GuardedTest, FatalMessagesAreCutAndNameTheLine) {
  struct Case {
    int16_t line;
    std::string message;
    std::string line3, line4;
  };
  const std::vector<Case> cases = {
      {12, "unknown backup mode",
       " On script line   12 we had a problem: ", "   unknown backup mode."},
      {0, "no line running", " no line running.", ""},
      {0, std::string(100, 'x'), " " + std::string(70, 'x') + ".", ""},
  };
  for (const Case& c : cases) {
    Keys("Enter");
    engine::Script.CurrentLine = c.line;
    Run([&] { platform::ReportFatalError(c.message); });
    EXPECT_EQ(ui::Prompts.BoxText[1], " We've encountered an error as follows:");
    EXPECT_EQ(ui::Prompts.BoxText[3], c.line3);
    EXPECT_EQ(ui::Prompts.BoxText[4], c.line4);
  }
}

// The variable holds text. 260 leaves 4 and -1 wraps to 255, while empty or non-numeric text
// counts as 0.
TEST_F(GuardedTest, ExitCodeIsTheVariableModulo256) {
  const struct {
    const char* value;
    int status;
  } cases[] = {{"", 0}, {"3", 3}, {"260", 4}, {"-1", 255}, {"abc", 0}};
  for (const auto& c : cases) {
    engine::Variables.Numbers[engine::kExitCodeSlot] = c.value;
    const Outcome outcome = Run([] { platform::QuitInstallationNow(); });
    EXPECT_EQ(outcome.status, c.status) << c.value;
  }
}

}  // namespace
