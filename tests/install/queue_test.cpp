// The file queue: the name rules of the requests, what each queue
// instruction selects, the group set and its closure, what a fetch is handed
// and that it empties the queue, the queue sizes, and the one-moment box.
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/conditions.h"
#include "install/install_fixture.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "sysfiles/quit.h"

namespace install::testing {
namespace {

// What the stub fetch saw: the queued files and the flags, per fetch.
struct FetchCall {
  // The names stand in the order of Library.Files, not in the order the script asked for them, and
  // the expected lists follow that.
  std::vector<std::string> files;
  bool thermometer = false;
  bool quiet = false;
  bool one_per_line = false;
  // This is taken during the call, because GETQUEDFILES switches the stop query on again
  // afterwards and a test could no longer see that it was off.
  bool stop_query_enabled = false;
};
// StubFetch is a plain function that can capture nothing, so its calls are recorded here. The list
// outlives a single test, and QueueTest::SetUp therefore empties it.
std::vector<FetchCall> fetches;

// The file names have to be copied now: the queue is emptied once the fetch is over, and
// FileIsQueued would then be false for all of them. The braces below fill FetchCall in the order
// of its fields.
void StubFetch(bool thermometer, bool quiet, bool one_per_line) {
  FetchCall call{{}, thermometer, quiet, one_per_line, ui::Prompts.StopQueryEnabled};
  for (const format::LibraryFile& file : Library.Files)
    if (FileIsQueued(file)) call.files.push_back(format::RecordFileName(file.Record));
  fetches.push_back(call);
}

using Names = std::vector<std::string>;

class QueueTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    fetches.clear();
    // From here on GETQUEDFILES ends in the stub, so no test copies a file; what would have been
    // fetched is read from the recorded calls.
    Queue.Fetch = &StubFetch;
  }

  // A file counts here if its own queue state is set or if one of its groups is selected, the same
  // test the stub uses. It can thus name more files than QueueSize counts.
  Names Queued() {
    Names names;
    for (const format::LibraryFile& file : Library.Files)
      if (FileIsQueued(file)) names.push_back(format::RecordFileName(file.Record));
    return names;
  }

  Names Fetched(size_t n) {
    // Reading past the end of the vector would be undefined, so a fetch that never happened
    // becomes a test failure and an empty list.
    if (n >= fetches.size()) {
      ADD_FAILURE() << "no fetch " << n;
      return {};
    }
    return fetches[n].files;
  }
};

// ---- name rules ----

struct MatchCase {
  // Either side may hold wildcards, a path or too long a name, because the test compares each pair
  // both ways round.
  const char* request;
  const char* name;
  bool matches;
};

// gtest finds this by its name and signature in the namespace of MatchCase and prints the pair
// instead of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.request << " vs " << c.name;
}

class NameMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(NameMatchTest, RequestAgainstRecordName) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(NameMatches(c.request, c.name), c.matches) << c.request << " vs " << c.name;
  // The rules are symmetrical: a record name is prepared as a request is.
  EXPECT_EQ(NameMatches(c.name, c.request), c.matches) << c.name << " vs " << c.request;
}

// A star moves to the end of its part: A*B becomes AB followed by anything, which takes ABC and AB
// but not AXB, whose second character is X. For "?", AB? takes two or three characters but not the
// four of ABCD. ABCDEFGHIJ.TXTX is cut to ABCDEFGH.TXT before it is compared.
INSTANTIATE_TEST_SUITE_P(
    Rules, NameMatchTest,
    ::testing::Values(MatchCase{"README.TXT", "README.TXT", true},
                      MatchCase{"README.TXT", "README.DOC", false},
                      // *.* needs an extension; * alone matches only names without one.
                      MatchCase{"*.*", "README.TXT", true}, MatchCase{"*.*", "README", false},
                      MatchCase{"*", "README", true}, MatchCase{"*", "README.TXT", false},
                      // "*" stands for any ending wherever it was written.
                      MatchCase{"A*B.TXT", "ABC.TXT", true}, MatchCase{"A*B.TXT", "AB.TXT", true},
                      MatchCase{"A*B.TXT", "AXB.TXT", false}, MatchCase{"*.T*", "X.TXT", true},
                      MatchCase{"*.T*", "X.DOC", false},
                      // "?" matches any character and also the absence of one.
                      MatchCase{"AB?", "AB", true}, MatchCase{"AB?", "ABC", true},
                      MatchCase{"AB?", "ABCD", false}, MatchCase{"README.TX?", "README.TX", true},
                      MatchCase{"README.TXT", "README.TX", false},
                      // An empty base matches nothing but an empty base.
                      MatchCase{".TXT", "X.TXT", false},
                      // Paths are stripped; parts are cut to 8.3 before comparing.
                      MatchCase{"C:\\APPS\\README.TXT", "README.TXT", true},
                      MatchCase{"ABCDEFGHIJ.TXTX", "ABCDEFGH.TXT", true},
                      // Characters are compared exactly.
                      MatchCase{"readme.txt", "README.TXT", false}));

// ---- QUEFILES ----

TEST_F(QueueTest, QuefilesQueuesEveryMatchAndStopsOnItsClosingLine) {
  AddFile("README.TXT");
  AddFile("SETUP.EXE");
  AddFile("LICENSE");
  // The empty line among the requests is passed over; it does not count as a request that matches
  // nothing, which would be fatal. LICENSE stays out because *.* asks for an extension.
  const auto outcome = RunScript({"QUEFILES", "*.*", "", "ENDQUEFILES", "GETQUEDFILES"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(Fetched(0), (Names{"README.TXT", "SETUP.EXE"}));
}

TEST_F(QueueTest, QuefilesUpperCasesItsRequestsAndUsesTheFirstWord) {
  AddFile("README.TXT");
  AddFile("SETUP.EXE");
  // The script is laid out by hand so that a single instruction runs and the current line can be
  // read afterwards. Lines count from 1, so the first entry is only a filler and LineCount is 3
  // for four entries.
  engine::Script.Lines = {"", "QUEFILES", "  readme.txt  the notes", "endquefiles"};
  engine::Script.LineCount = 3;
  engine::Script.CurrentLine = 1;
  const auto outcome = Run([] { engine::ExecuteLine(); });
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(engine::Script.CurrentLine, 3) << "left on the closing line";
  EXPECT_EQ(Queued(), (Names{"README.TXT"}));
}

TEST_F(QueueTest, QuefilesLineMatchingNothingIsFatalWithTheWordAsWritten) {
  AddFile("README.TXT");
  const auto outcome = RunScript({"QUEFILES", "missing.txt", "ENDQUEFILES"});
  EXPECT_TRUE(outcome.ended);
  // Matching uses the request in capitals, but the message has to repeat the word as the script
  // wrote it.
  EXPECT_EQ(outcome.fatal, "file missing.txt not available");
}

TEST_F(QueueTest, QuefilesWithoutClosingLineRunsIntoTheEndOfTheScript) {
  AddFile("README.TXT");
  // With no closing line QUEFILES keeps asking for the next line, and the end of the script stops
  // it with its own message.
  const auto outcome = RunScript({"QUEFILES", "README.TXT"});
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "advancing past end of script");
}

TEST_F(QueueTest, ToDirectoryIsAddedOnceAndBecomesTheOverride) {
  // C:\APPS is already entry 1, so "TO c:\apps" has to find it without regard to case. C:\NEW
  // becomes entry 2, and the later "c:\new" finds that one, which leaves two entries.
  AddDirectory(Library, "C:\\APPS");
  AddFile("README.TXT");
  AddFile("SETUP.EXE");
  const auto outcome =
      RunScript({"QUEFILES TO c:\\apps", "README.TXT", "ENDQUEFILES", "QUEALLFILES TO C:\\NEW",
                 "QUEFILES TO c:\\new", "SETUP.EXE", "ENDQUEFILES"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  ASSERT_EQ(Library.Directories.size(), 2u);
  EXPECT_EQ(Library.Directories[1].Path, "C:\\NEW");
  // Overrides count from 1, with 0 for none, so 2 stands for Directories[1]. README.TXT first got
  // 1 from QUEFILES and then 2 when QUEALLFILES set the override of every file.
  EXPECT_EQ(File("README.TXT").DirectoryOverride, 2) << "QUEALLFILES TO set it last";
  EXPECT_EQ(File("SETUP.EXE").DirectoryOverride, 2);
}

TEST_F(QueueTest, ToIsRecognisedOnlyInItsPlace) {
  AddFile("README.TXT", 100, {1});
  // TO counts only directly where the instruction expects it. After NOW it is passed over and no
  // directory is added; right after QUEFILEGROUP it stands in the place of the number and is read
  // as an invalid group.
  const auto outcome = RunScript({"QUEALLFILES NOW TO C:\\X", "QUEFILEGROUP TO C:\\Y"});
  EXPECT_EQ(outcome.fatal, "invalid file group TO requested");
  EXPECT_TRUE(Library.Directories.empty());
  EXPECT_EQ(File("README.TXT").DirectoryOverride, 0);
  ASSERT_FALSE(RunScript({"QUEFILEGROUP 1 to C:\\Z"}).ended);
  EXPECT_EQ(File("README.TXT").DirectoryOverride, 1) << "the word TO in any case";
}

TEST_F(QueueTest, EveryQueueInstructionNeedsALibrary) {
  for (const char* line : {"QUEFILEGROUP 1", "QUEALLFILES", "UNQUEALLFILES", "GETQUEDFILES"}) {
    // Each instruction ends the run, so each round needs its own Enter for the message.
    Keys("Enter");
    const auto outcome = RunScript({line});
    EXPECT_TRUE(outcome.ended) << line;
    EXPECT_EQ(outcome.fatal, "no library for queued files") << line;
  }
}

TEST_F(QueueTest, QuefilesAddsItsToDirectoryBeforeFindingThereIsNoLibrary) {
  const auto outcome = RunScript({"QUEFILES TO C:\\APPS", "X", "ENDQUEFILES"});
  EXPECT_EQ(outcome.fatal, "no library for queued files");
  // The directory is added before the check for a library, and the fatal end does not take it
  // back. A change of that order would show here.
  ASSERT_EQ(Library.Directories.size(), 1u);
  EXPECT_EQ(Library.Directories[0].Path, "C:\\APPS");
}

TEST_F(QueueTest, FullDirectoryListCannotTakeATarget) {
  AddFile("README.TXT");
  // The list is filled exactly to its limit with different paths, so the target in the script is
  // the first that finds no room.
  for (int n = 1; n <= format::kMaxDirectories; ++n)
    AddDirectory(Library, "C:\\D" + std::to_string(n));
  const auto outcome = RunScript({"QUEALLFILES TO C:\\ONEMORE"});
  EXPECT_EQ(outcome.fatal, "unable to add directory");
}

TEST_F(QueueTest, SearchCoversCataloguesOfMoreThan255Files) {
  // The wanted file is at a position that does not fit into one byte, so a counter of that width
  // would never reach it.
  for (int n = 1; n <= 300; ++n) AddFile("F" + std::to_string(n) + ".DAT");
  const auto outcome = RunScript({"QUEFILES", "F300.DAT", "ENDQUEFILES"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(Queued(), (Names{"F300.DAT"}));
  EXPECT_TRUE(FileIsInLibrary("F299.DAT"));
}

// ---- groups ----

class GroupTest : public QueueTest {
 protected:
  // Group 3 holds A and B, group 5 holds B and C, group 7 only D, and E is in none. B is the link
  // between 3 and 5. The sizes double each time, so any sum shows which files were counted: 600
  // can only be B and C.
  void SetUp() override {
    QueueTest::SetUp();
    AddFile("A.TXT", 100, {3});
    AddFile("B.TXT", 200, {3, 5});
    AddFile("C.TXT", 400, {5});
    AddFile("D.TXT", 800, {7});
    AddFile("E.TXT", 1600);
  }
};

TEST_F(GroupTest, NamingOneFileOfAGroupFetchesItsGroupAndEveryGroupSharingAFile) {
  const auto outcome = RunScript({"QUEFILES", "A.TXT", "ENDQUEFILES", "GETQUEDFILES"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  // Naming A.TXT selects group 3, which brings B.TXT; B.TXT is also in group 5, which brings
  // C.TXT. D.TXT and E.TXT share no group with these and stay out.
  EXPECT_EQ(Fetched(0), (Names{"A.TXT", "B.TXT", "C.TXT"}));
}

TEST_F(GroupTest, QuesizeCountsOnlyTheFilesWhoseQueueStateIsSet) {
  engine::Process.CommandLineDrive = 'C';  // no cluster rounding here
  engine::Variables.InstallationDrive = 'C';
  RunScript({"QUEFILES", "A.TXT", "ENDQUEFILES"});
  EXPECT_EQ(QueueSize(), 100) << "B.TXT comes along by its group but does not count";
}

TEST_F(GroupTest, QuefilegroupSetsQueueStatesAndTheOverrideOfItsOwnGroup) {
  engine::Process.CommandLineDrive = 'C';
  engine::Variables.InstallationDrive = 'C';
  const auto outcome = RunScript({"QUEFILEGROUP 5 TO C:\\FIVE"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(Queued(), (Names{"B.TXT", "C.TXT"}));
  EXPECT_EQ(File("B.TXT").Record.QueueState, 0x02);
  EXPECT_EQ(File("C.TXT").DirectoryOverride, 1);
  // A.TXT is in group 3 only, so neither the queue state nor the target directory may reach it,
  // although it shares a group with B.TXT.
  EXPECT_EQ(File("A.TXT").DirectoryOverride, 0);
  // Here every file of the group has a queue state of its own, so both count: 200 + 400, with no
  // cluster rounding because the installation drive is the command line's drive.
  EXPECT_EQ(QueueSize(), 600);
}

TEST_F(GroupTest, QuefilegroupQueuesEveryFileThatNowCountsThroughTheSet) {
  RunScript({"QUEFILES", "A.TXT", "ENDQUEFILES", "QUEFILEGROUP 7 TO C:\\SEVEN"});
  // Group 3 joined the set through A.TXT: B.TXT now has a queue state too.
  EXPECT_NE(File("B.TXT").Record.QueueState, 0);
  EXPECT_EQ(File("C.TXT").Record.QueueState, 0) << "closure waits for the fetch";
  EXPECT_EQ(File("D.TXT").DirectoryOverride, 1);
  // The TO directory goes only to files of the group that was named. B.TXT got its queue state
  // from the same instruction, but by way of group 3, and keeps its own target.
  EXPECT_EQ(File("B.TXT").DirectoryOverride, 0);
}

TEST_F(GroupTest, InvalidGroupNumbersAreFatalWithTheArgumentAsWritten) {
  for (const char* argument : {"0", "256", "-1", "two", "1.5"}) {
    const auto outcome = RunScript({std::string("QUEFILEGROUP ") + argument});
    EXPECT_EQ(outcome.fatal, std::string("invalid file group ") + argument + " requested");
  }
  // With no argument the text between the two words is empty, which leaves two blanks in the
  // message.
  EXPECT_EQ(RunScript({"QUEFILEGROUP"}).fatal, "invalid file group  requested");
  // Both ends of the range, 1 and 255, are valid, and $FF is read as a hexadecimal 255.
  EXPECT_FALSE(RunScript({"QUEFILEGROUP 255", "QUEFILEGROUP $FF", "QUEFILEGROUP 1"}).ended);
}

TEST_F(GroupTest, ClosureRunsUntilNoGroupIsAdded) {
  // A chain: 1-2, 2-4, 4-9, found only by passing the file list several times.
  ClearQueue();
  // The fixture's files go first, since their groups would mix with the chain. The new files stand
  // in reverse order on purpose: from group 1, the first pass can add only 2 through Y.TXT, the
  // next adds 4 through X.TXT, and the third adds 9 through W.TXT.
  Library.Files.clear();
  AddFile("W.TXT", 1, {4, 9});
  AddFile("X.TXT", 1, {2, 4});
  AddFile("Y.TXT", 1, {1, 2});
  AddFile("Z.TXT", 1, {8});
  SelectGroup(1);
  CloseGroupSet();
  EXPECT_TRUE(GroupIsSelected(9));
  EXPECT_FALSE(GroupIsSelected(8));
  // The count shows that nothing else got in: the set is 1, 2, 4 and 9, while group 8 has no file
  // in common with them.
  EXPECT_EQ(Queue.GroupSet.count(), 4u);
}

// ---- fetching ----

TEST_F(GroupTest, FetchEmptiesTheQueueSoASecondFetchGetsNothing) {
  // The second GETQUEDFILES still calls the fetch, but with nothing queued. For that the queue
  // states, the group set and the directory overrides must all have been reset after the first.
  RunScript({"QUEFILES TO C:\\X", "A.TXT", "ENDQUEFILES", "GETQUEDFILES", "GETQUEDFILES"});
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_EQ(Fetched(0).size(), 3u);
  EXPECT_TRUE(Fetched(1).empty());
  EXPECT_EQ(File("A.TXT").DirectoryOverride, 0);
  EXPECT_FALSE(FilesStillQueued());
}

TEST_F(GroupTest, UnqueallfilesLeavesNothingToFetch) {
  // Group 3 is selected as well as the single files, so clearing only the queue states would still
  // leave A.TXT and B.TXT to be fetched.
  RunScript({"QUEALLFILES", "QUEFILEGROUP 3", "UNQUEALLFILES", "GETQUEDFILES"});
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_TRUE(Fetched(0).empty());
}

struct OptionCase {
  const char* line;
  // These are the values the fetch should see, not the words on the line: NOTHERMOMETER and
  // NOINTERRUPTION turn off something that is on by default, while the other two options turn
  // something on.
  bool thermometer, quiet, one_per_line, stop_query;
};

TEST_F(QueueTest, GetquedfilesOptionsReachTheFetch) {
  AddFile("README.TXT");
  // The options are accepted in any order and in either case. The last row gives all four, and
  // each one must still have its own effect.
  const OptionCase cases[] = {
      {"GETQUEDFILES", true, false, false, true},
      {"GETQUEDFILES NOTHERMOMETER", false, false, false, true},
      {"GETQUEDFILES quietly oneperline", true, true, true, true},
      {"GETQUEDFILES NOINTERRUPTION", true, false, false, false},
      {"GETQUEDFILES ONEPERLINE NOINTERRUPTION NOTHERMOMETER QUIETLY", false, true, true, false},
  };
  for (const OptionCase& c : cases) {
    // The recorded calls are cleared for each row, so fetches[0] belongs to the line just run.
    fetches.clear();
    RunScript({c.line});
    ASSERT_EQ(fetches.size(), 1u) << c.line;
    EXPECT_EQ(fetches[0].thermometer, c.thermometer) << c.line;
    EXPECT_EQ(fetches[0].quiet, c.quiet) << c.line;
    EXPECT_EQ(fetches[0].one_per_line, c.one_per_line) << c.line;
    EXPECT_EQ(fetches[0].stop_query_enabled, c.stop_query) << c.line;
    EXPECT_TRUE(ui::Prompts.StopQueryEnabled) << "on again after " << c.line;
  }
}

TEST_F(GroupTest, ShortMemoryFetchesRightAfterQuefilesWithoutClosure) {
  // This is one below the 10000 that count as enough, and there is no GETQUEDFILES in the script:
  // the single recorded fetch can only come from QUEFILES itself.
  platform::Profile.free_memory = 9999;
  const auto outcome = RunScript({"QUEFILES", "A.TXT", "ENDQUEFILES"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  ASSERT_EQ(fetches.size(), 1u);
  // B.TXT shares group 3; C.TXT is tied only through group 5, which would
  // have joined the set only by the closure.
  EXPECT_EQ(Fetched(0), (Names{"A.TXT", "B.TXT"}));
  EXPECT_FALSE(fetches[0].thermometer);
  EXPECT_FALSE(fetches[0].quiet);
  EXPECT_FALSE(fetches[0].one_per_line);
  EXPECT_TRUE(Queued().empty()) << "the group set is emptied all the same";
}

TEST_F(GroupTest, EnoughMemoryLeavesTheFetchToGetquedfiles) {
  // The limit itself is already enough memory, so the files only stay queued and the fetch waits
  // for its own instruction.
  platform::Profile.free_memory = 10000;
  RunScript({"QUEFILES", "A.TXT", "ENDQUEFILES"});
  EXPECT_TRUE(fetches.empty());
}

// ---- sizes ----

class QueueSizeTest : public QueueTest {
 protected:
  // Only C is given a cluster size, and its 2048 bytes are the unit of all the rounded sums below.
  void MapDrives() override {
    Map("A=" + Host("a1") + ",floppy");
    Map("C=" + Host("c") + ",cluster=2048");
  }
  void SetUp() override {
    QueueTest::SetUp();
    engine::SetInstallationDirectory("C:\\APPS");  // selects C's clusters
  }
};

TEST_F(QueueSizeTest, EveryQueuedFileTakesWholeClustersEvenWhenEmpty) {
  AddFile("ONE.BYT", 1);
  AddFile("ZERO.BYT", 0);
  AddFile("FULL.BYT", 4096);
  AddFile("OVER.BYT", 4097);
  AddFile("OTHER.BYT", 1);
  RunScript({"QUEFILES", "*.BYT", "ENDQUEFILES", "QUEFILES", "OTHER.BYT", "ENDQUEFILES"});
  // Taking away the queue state by hand leaves OTHER.BYT in the library but out of the sums, so
  // only four files count.
  File("OTHER.BYT").Record.QueueState = 0;
  // One byte takes one cluster, and so does the empty file. The 4096 bytes fill two clusters
  // exactly, and one byte more needs a third, 6144: together 14336. Without rounding the same
  // files come to 8194.
  EXPECT_EQ(QueueSize(), 2048 + 2048 + 4096 + 6144);
  EXPECT_EQ(QueuedBytes(false, false, false), 1 + 0 + 4096 + 4097);
  EXPECT_EQ(QueuedBytes(true, true, true), 2048) << "the first selected file alone";
}

TEST_F(QueueSizeTest, AdditionalSpaceIsAddedOnlyToSomething) {
  AddFile("ONE.BYT", 1);
  engine::SetNumberVariable(engine::kAdditionalSpaceSlot, "5000");
  // The space is set before anything is queued, and the size must still be 0: an empty queue needs
  // no room, whatever the script adds. With one file it is 2048 + 5000.
  EXPECT_EQ(QueueSize(), 0);
  RunScript({"QUEALLFILES"});
  EXPECT_EQ(QueueSize(), 2048 + 5000);
}

TEST_F(QueueSizeTest, QuesizeOfTheScriptIsTheQueueSize) {
  AddFile("ONE.BYT", 1);
  AddFile("TWO.BYT", 2);
  // Two files of one cluster each give 4096, and the extra million makes 1004096. The comparison
  // in the script is one below that, so it also fails if the size is one too small.
  engine::SetNumberVariable(engine::kAdditionalSpaceSlot, "1000000");
  const auto outcome = RunScript({"QUEALLFILES", "[NUMBER1] := QUESIZE",
                                  "IF QUESIZE > 1004095 THEN", "[NUMBER2] := 1", "ENDIF"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  // The number variable holds the size as text with thousands separators, while the IF above
  // compares it as a plain number.
  EXPECT_EQ(engine::Variables.Numbers[1], "1,004,096");
  EXPECT_EQ(engine::Variables.Numbers[2], "1");
}

TEST_F(QueueSizeTest, OnDriveInstallationDriveIsNotRounded) {
  AddFile("ONE.BYT", 1);
  RunScript({"QUEALLFILES"});
  // The drive is set after the file was queued, and the size still changes from a full cluster to
  // 1 byte: the rounding is decided when the size is asked for, not when a file is queued.
  engine::Process.CommandLineDrive = 'C';
  EXPECT_EQ(QueueSize(), 1);
}

TEST_F(QueueSizeTest, HugeQueueIsHeldAtTheLargestSize) {
  // Each size fits into 32 signed bits but their sum does not. It must stop at the largest value,
  // because a wrapped sum would turn negative and look as if there were room enough.
  AddFile("BIG1.BYT", 0x7FFFF000);
  AddFile("BIG2.BYT", 0x7FFFF000);
  RunScript({"QUEALLFILES"});
  EXPECT_EQ(QueuedBytes(false, false, false), 0x7FFFFFFF);
}

// ---- what other parts ask ----

TEST_F(QueueTest, FileIsInLibraryTakesTheTextAsGiven) {
  AddFile("README.TXT");
  // Unlike QUEFILES, this condition does not turn its text into capitals, so readme.txt finds
  // nothing. Wildcards do work: R*.T?T takes README.TXT.
  const auto outcome = RunScript({"IF FILEISINLIBRARY README.TXT THEN", "[NUMBER1] := 1", "ENDIF",
                                  "IF FILEISINLIBRARY readme.txt THEN", "[NUMBER2] := 1", "ENDIF",
                                  "IF FILEISINLIBRARY R*.T?T THEN", "[NUMBER3] := 1", "ENDIF"});
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  EXPECT_EQ(engine::Variables.Numbers[1], "1");
  EXPECT_EQ(engine::Variables.Numbers[2], "") << "lower case never matches";
  EXPECT_EQ(engine::Variables.Numbers[3], "1");
}

TEST_F(QueueTest, QuitSequenceRemindsOfFilesStillSelected) {
  AddFile("README.TXT", 0);
  RunScript({"QUEALLFILES"});
  // A queued file of no bytes is still selected.
  EXPECT_TRUE(sysfiles::FilesStillQueued());
  Keys("Enter Enter Enter");
  // The files were queued but never fetched, and the end of the installation must say so before it
  // closes.
  const auto outcome = Run([] { ui::QuitInstallation(false); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(AnyFrameShows("Some files were selected but not installed."));
}

TEST_F(QueueTest, SetcurrentmediatoSetsTheMediumWithoutAPrompt) {
  EXPECT_EQ(Queue.CurrentMedium, 1);
  ASSERT_FALSE(RunScript({"SETCURRENTMEDIATO 3"}).ended);
  EXPECT_EQ(Queue.CurrentMedium, 3);
  // This is checked before the two failing scripts, so that it speaks only of the valid
  // instruction. A word in place of the number and a missing argument are then refused with the
  // same message.
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(RunScript({"SETCURRENTMEDIATO three"}).fatal, "invalid SetCurrentMediaTo instruction");
  EXPECT_EQ(RunScript({"SETCURRENTMEDIATO"}).fatal, "invalid SetCurrentMediaTo instruction");
}

// ---- the one-moment box ----

struct WaitCase {
  const char* line;
  int files_without_box;  // the largest catalogue that shows no box
};

TEST_F(QueueTest, OneMomentBoxAppearsAboveEachInstructionsThreshold) {
  const WaitCase cases[] = {
      {"QUEFILES", 150},      {"QUEFILEGROUP 1", 150}, {"QUEALLFILES", 200},
      {"UNQUEALLFILES", 200}, {"GETQUEDFILES", 100},
  };
  for (const WaitCase& c : cases) {
    // Each instruction runs at its limit and one file above it, for example GETQUEDFILES over 100
    // and then 101 files, so a limit that is off by one fails on one of the two sides.
    for (const int files : {c.files_without_box, c.files_without_box + 1}) {
      // Without the reset the files of the last round would add up with the new ones and push the
      // catalogue over the limit.
      ResetLibrary();
      // All files are in group 1, so QUEFILEGROUP 1 has something to select and the same catalogue
      // serves every instruction.
      for (int n = 1; n <= files; ++n) AddFile("F" + std::to_string(n) + ".DAT", 1, {1});
      // The clock is read only after the catalogue has been built, so the difference covers the
      // script alone.
      const uint64_t before = platform::NowMs();
      const std::string line = c.line;
      // QUEFILES is the one instruction here that needs a request and a closing line; the others
      // are complete on one line.
      const auto outcome =
          line == "QUEFILES" ? RunScript({line, "F1.DAT", "ENDQUEFILES"}) : RunScript({line});
      ASSERT_FALSE(outcome.ended) << outcome.fatal;
      // Closing the box waits 400 ms; nothing else here waits.
      EXPECT_EQ(platform::NowMs() - before, files > c.files_without_box ? 400u : 0u)
          << line << " over " << files << " files";
    }
  }
}

TEST_F(QueueTest, QueuedBytesShowsTheBoxOverMoreThan100Files) {
  // Nothing is queued, and the box comes all the same: what counts is the number of files in the
  // library that have to be looked through, and 101 is the first number above the limit.
  for (int n = 1; n <= 101; ++n) AddFile("F" + std::to_string(n) + ".DAT");
  const uint64_t before = platform::NowMs();
  QueuedBytes(false, false, false);
  EXPECT_EQ(platform::NowMs() - before, 400u);
}

}  // namespace
}  // namespace install::testing
