// Choosing the installation drive and directory on machines of every kind:
// the drive menu's entries, colours and checks, the option words, ON DRIVE,
// the single fixed drive, machines without a suitable drive, network drives
// with and without create rights, RAM disks under each rule, Bernoulli
// cartridges, and the directory field's proposal, checks and creation.
#include "install/selection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install/install_fixture.h"
#include "platform/profile.h"
#include "ui/menu.h"

namespace install {
namespace {

namespace fs = std::filesystem;

using ui::testing::Frame;
using ui::testing::Outcome;

// The colours of a drive menu in the popup colour 3Fh.
constexpr int kItemAttr = 0x3F;
constexpr int kShortAttr = 0x37;  // the alternative colour: a drive short of space
// The item colour with its two hex digits exchanged, 3Fh to F3h, so foreground and background
// trade places under the bar.
constexpr int kBarAttr = 0xF3;

/// One drive of a test machine: its letter and the options after its host
/// directory (",floppy", ",free=65536").
struct DriveSpec {
  // Also names the host directory: drive C lives in drive_C under the test's root.
  char letter;
  // Appended to the drive's mapping as it stands, so it is either empty or begins with a comma.
  std::string options;
};

// Fixture for scripts that choose a drive or directory. A test describes its drives to Machine,
// queues the answers with Keys, runs script lines, and then reads the recorded frames and the
// choice left in engine::Variables. That choice and the recorded frames carry over from one script
// to the next within a test, so a second script starts from the first one's result unless the test
// clears it or calls Fresh.
class SelectionTest : public testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // Fixed drives in these tests therefore propose a path such as C:\APP when no directory was
    // set before.
    Library.Product.DefaultDirectoryName = "APP";
  }

  /// The machine of the test: these drives, each on a host directory of its
  /// own, and the profile settings; probed afresh.
  void Machine(const std::vector<DriveSpec>& drives,
               const std::vector<std::string>& settings = {}) {
    // Drives of an earlier machine go first; otherwise a second call in the same test would add to
    // them.
    platform::ResetDrives();
    for (const std::string& setting : settings) {
      std::string error;
      // A failed ASSERT leaves only this helper, not the calling test, which then goes on with an
      // unfinished machine.
      ASSERT_TRUE(platform::SetProfileValue(setting, error)) << error;
    }
    // A host directory that exists already is kept with its contents, so files made on a drive
    // outlive a second Machine or Fresh in the same test.
    for (const DriveSpec& drive : drives) {
      const std::string dir = std::string("drive_") + drive.letter;
      fs::create_directories(root_ / dir);
      // For drive C with ",free=4000000" the mapping reads "C=", the host path of drive_C, then
      // ",free=4000000".
      Map(std::string(1, drive.letter) + "=" + Host(dir) + drive.options);
    }
    // Probing comes after the mappings, because what it finds out about the drives has to describe
    // the new machine.
    engine::ProbeSystem();
    RegisterInstallHooks();
    MainScreen();
  }

  /// Drive A a diskette, C with 983,040 bytes free (1,000,000 rounded down
  /// to its clusters), D with room.
  void MachineWithCShort() {
    // The sizes shown in the menus are multiples of 32,768: 30 times that is 983,040, the largest
    // multiple within 1,000,000, and 122 times is 3,997,696, the largest within 4,000,000. Change
    // a free= value and the expected menu texts change with it.
    Machine({{'A', ",floppy"}, {'C', ",free=1000000"}, {'D', ",free=4000000"}});
  }

  // The relative part is a host path with forward slashes: HostOf('C', "MADE/SUB") is where
  // C:\MADE\SUB is found.
  fs::path HostOf(char letter, const std::string& relative = {}) const {
    return root_ / (std::string("drive_") + letter) / relative;
  }

  // Runs a script of this single line and returns how it ended: ended, the fatal message and the
  // status.
  Outcome Line(const std::string& line) { return RunScript({line}); }

  /// The rows of the frame that hold the text, or 0.
  static int RowOf(const Frame& frame, const std::string& text) {
    // Stops at the first row holding the text and counts rows from 1, as Frame::Attr does. The
    // comparison is on bytes, so a "│" at the start of the text ties it to the box's left border.
    for (size_t i = 0; i < frame.rows.size(); ++i)
      if (frame.rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
    return 0;
  }

  /// The first frame that shows the text; fails when none does.
  Frame FrameShowing(const std::string& text) {
    // Frames are searched in the order they were shown, over the whole transcript, including those
    // of earlier scripts in the same test.
    for (const Frame& frame : Frames())
      if (RowOf(frame, text) != 0) return frame;
    ADD_FAILURE() << "no frame shows " << text;
    // ADD_FAILURE records the failure without leaving the function, so something must be returned:
    // a blank frame of 25 rows and 80 columns, whose attribute rows hold two characters for each
    // column.
    return Frame{std::vector<std::string>(25, std::string(80, ' ')),
                 std::vector<std::string>(25, std::string(160, '0'))};
  }

  /// The drive entries of the first drive menu shown, trimmed.
  std::vector<std::string> MenuEntries() {
    std::vector<std::string> entries;
    // Reads the first frame of the transcript, so the drive menu must be the first thing shown
    // since the transcript was opened. A loop over several menus needs Fresh before each.
    const Frame frame = FrameAt(1);
    for (const std::string& row : frame.rows) {
      // An entry has two blanks after the border, while the lines of the explaining box are
      // matched elsewhere with one. The ":  a " test keeps out other rows that happen to have two
      // blanks.
      const size_t at = row.find("│  ");
      if (at == std::string::npos || row.find(":  a ") == std::string::npos) continue;
      // The border character takes three bytes in UTF-8, so 3 steps over the border alone; the
      // blanks after it are trimmed at the end.
      std::string entry = row.substr(at + 3);
      // Cuts at the right border. Without one, find gives npos and substr keeps the rest of the
      // row.
      entry = entry.substr(0, entry.find(" │"));
      entries.push_back(common::TrimBlanks(entry));
    }
    return entries;
  }

  /// The column (1-based) at which the text starts in a row, 0 when absent.
  static int ColumnOf(const Frame& frame, int row, const std::string& text) {
    // The row counts from 1 and must have been found: the 0 that RowOf returns for a missing text
    // is no valid argument here.
    const std::string& line = frame.rows[static_cast<size_t>(row - 1)];
    const size_t at = line.find(text);
    if (at == std::string::npos) return 0;
    // Columns are counted by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. In "│
    // A:" the text "A:" starts at byte offset 5; three characters begin before it, the border and
    // two blanks, so the column is 4.
    int column = 1;
    for (size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    return column;
  }

  /// What the answer field of the frame shows between its brackets.
  static std::string FieldOf(const Frame& frame) {
    for (const std::string& row : frame.rows) {
      const size_t open = row.find('[');
      // The closing bracket is looked for from the opening one on, so a "]" further left in the
      // row is not taken for the field's end.
      const size_t close = row.find(']', open == std::string::npos ? 0 : open);
      if (open != std::string::npos && close != std::string::npos) {
        std::string text = row.substr(open + 1, close - open - 1);
        // For a field of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // result is the empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
      }
    }
    // Differs from the empty string on purpose: a test that expects an empty field must not pass
    // when no field was drawn.
    return "<no field>";
  }

  /// A new run on the same test: a new transcript, no drive or directory
  /// chosen, and the machine probed again.
  void Fresh(const std::vector<DriveSpec>& drives, const std::vector<std::string>& settings = {}) {
    std::string error;
    // With the new transcript, FrameAt(1) and MenuEntries refer to the next run's frames again
    // instead of the first run's.
    ASSERT_TRUE(platform::OpenTranscript(log_path_, true, error)) << error;
    // Drive '0' is the value for no drive chosen. Settings in Library are not touched here, which
    // lets a test set a requirement once before a loop of Fresh calls.
    engine::Variables.InstallationDirectory.clear();
    engine::Variables.InstallationDrive = '0';
    Machine(drives, settings);
  }

  std::string Directory() const { return engine::Variables.InstallationDirectory; }
  char Drive() const { return engine::Variables.InstallationDrive; }
};

// ---- the numbers and the option words --------------------------------------------

TEST(FormatNumber, PutsACommaBeforeEveryThreeDigits) {
  // 999 and 1000 lie on either side of the first comma, 1234567 needs two of them, and -1 keeps
  // its sign.
  EXPECT_EQ(FormatNumber(999), "999");
  EXPECT_EQ(FormatNumber(1000), "1,000");
  EXPECT_EQ(FormatNumber(1234567), "1,234,567");
  EXPECT_EQ(FormatNumber(-1), "-1");
}

// Calls ReadDriveOptions directly on the split words, without a script or screen. Each case names
// one word and the one field it changes; since all five fields are compared, a word that also
// disturbed another rule would fail.
TEST_F(SelectionTest, OptionWordsSetTheirRuleAndAreBlanked) {
  // Has to equal the requirement of a default DriveOptions: eight of the ten cases leave the
  // requirement alone and compare it with that default.
  Library.Product.DriveRequirement = 1;
  struct Case {
    std::string word;
    DriveOptions expected;
  };
  // Builds an expected value by changing a default DriveOptions, so each case spells out only its
  // difference.
  auto with = [](auto change) {
    DriveOptions options;
    change(options);
    return options;
  };
  const std::vector<Case> cases = {
      {"NORIGHTSCHECK", with([](DriveOptions& o) { o.rights_check = RightsCheck::kOff; })},
      {"requirefixed", with([](DriveOptions& o) { o.requirement = 3; })},
      {"RECOMMENDED", with([](DriveOptions& o) { o.requirement = 2; })},
      {"REQUIRERAM", with([](DriveOptions& o) { o.ram = RamRule::kRequire; })},
      {"AllowRam", with([](DriveOptions& o) { o.ram = RamRule::kAllow; })},
      {"DISALLOWRAM", with([](DriveOptions& o) { o.ram = RamRule::kDisallow; })},
      {"CONFIRMRAM", with([](DriveOptions& o) { o.ram = RamRule::kConfirm; })},
      {"BERNOULLIASFIXED", with([](DriveOptions& o) { o.bernoulli = BernoulliRule::kAsFixed; })},
      {"REQUIRENETWORK", with([](DriveOptions& o) { o.network = NetworkRule::kRequire; })},
      {"DISALLOWNETWORK", with([](DriveOptions& o) { o.network = NetworkRule::kDisallow; })},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because ReadDriveOptions changes the words it is given. The
    // instruction stands at index 1 and its parameters start at 2.
    std::vector<std::string> words = {"", "DETERMINEINSTALLATIONDRIVE", "100", c.word};
    const DriveOptions options = ReadDriveOptions(words);
    EXPECT_EQ(options.requirement, c.expected.requirement) << c.word;
    EXPECT_EQ(options.ram, c.expected.ram) << c.word;
    EXPECT_EQ(options.network, c.expected.network) << c.word;
    EXPECT_EQ(options.bernoulli, c.expected.bernoulli) << c.word;
    EXPECT_EQ(options.rights_check, c.expected.rights_check) << c.word;
    EXPECT_EQ(words[3], "") << c.word << " is blanked";
    EXPECT_EQ(words[2], "100") << "other words stay";
  }
  std::vector<std::string> words = {"", "DETERMINEINSTALLATIONDRIVE", "DISALLOWRAM", "CONFIRMRAM"};
  EXPECT_EQ(ReadDriveOptions(words).ram, RamRule::kConfirm) << "a later word wins";
  Library.Product.DriveRequirement = 3;
  words = {"", "DETERMINEINSTALLATIONDRIVE"};
  EXPECT_EQ(ReadDriveOptions(words).requirement, 3) << "the catalogue's requirement by default";
}

TEST_F(SelectionTest, DirectoryInquiryIsSwitchedOnAndOff) {
  EXPECT_TRUE(Selection.DirectoryInquiry) << "on at the start";
  Line("DIRECTORYINQUIRY off");
  EXPECT_FALSE(Selection.DirectoryInquiry);
  Line("DIRECTORYINQUIRY ON");
  EXPECT_TRUE(Selection.DirectoryInquiry);
  // A word that is neither ON nor OFF stops the script with a fatal message instead of leaving the
  // setting as it was.
  EXPECT_EQ(Line("DIRECTORYINQUIRY maybe").fatal, "unrecognized DirectoryInquiry setting");
}

// ---- the drive menu --------------------------------------------------------------

TEST_F(SelectionTest, DriveMenuShowsTheSpaceNeededAndMarksADriveShortOfIt) {
  MachineWithCShort();
  // C moves to the drive, Enter takes it, and Y answers the question about space. The 1,500,000
  // bytes asked for lie between what C has, 983,040, and what D has, 3,997,696, so only C raises
  // the question.
  Keys("C Enter Y");
  const Outcome outcome = Line("DETERMINEINSTALLATIONDRIVE 1,500,000");
  ASSERT_FALSE(outcome.ended) << outcome.fatal;

  // The first frame is drawn before a key is handled, so the bar is still where the menu put it
  // and the colours are those of the opening state.
  const Frame menu = FrameAt(1);
  EXPECT_EQ(RowOf(menu, "SELECT A DRIVE FOR INSTALLATION"), 4) << "the box's top at row 3";
  EXPECT_EQ(RowOf(menu, "│ You need 1,500,000 bytes of available space "), 6);
  EXPECT_EQ(RowOf(menu, "│ for fixed drive installation. "), 7);
  EXPECT_EQ(RowOf(menu, "│ Press the letter for the drive of your choice or use the "), 9);
  EXPECT_EQ(RowOf(menu, "│ arrow keys, then press <Enter>. "), 10);
  EXPECT_EQ(MenuEntries(),
            (std::vector<std::string>{"A:  a removeable drive",
                                      "C:  a local fixed drive (      983,040 bytes available)",
                                      "D:  a local fixed drive (    3,997,696 bytes available)"}));
  const int a_row = RowOf(menu, "A:  a removeable drive");
  EXPECT_EQ(a_row, 14) << "the list's frame at row 13";
  // The entries start in the same column, so this one column serves to read the colour of the
  // three rows.
  const int column = ColumnOf(menu, a_row, "A:");
  EXPECT_EQ(column, 14) << "the list centred";
  EXPECT_EQ(menu.Attr(a_row, column), kBarAttr) << "the bar on the first drive with room";
  EXPECT_EQ(menu.Attr(a_row + 1, column), kShortAttr) << "C is short of space";
  EXPECT_EQ(menu.Attr(a_row + 2, column), kItemAttr);

  EXPECT_TRUE(AnyFrameShows("Drive C doesn't have sufficient space.  Continue anyway?"));
  EXPECT_EQ(Drive(), 'C');
  // The directory name is added because C is a fixed drive; a diskette gets its root alone.
  EXPECT_EQ(Directory(), "C:\\APP") << "the drive's root and the catalogue's directory name";
}

// The last Enter has no letter before it. It takes A, which shows that the menu comes back with
// its bar on the starting drive and not on the C just refused. The question's frame counts among
// the four because the menu is still visible behind it.
TEST_F(SelectionTest, RefusingADriveShortOfSpaceShowsTheMenuAgain) {
  MachineWithCShort();
  Keys("C Enter N Enter");
  Line("DETERMINEINSTALLATIONDRIVE 1,500,000");
  EXPECT_EQ(FramesShowing("SELECT A DRIVE FOR INSTALLATION"), 4)
      << "the menu, C typed, the question, the menu again";
  EXPECT_EQ(Drive(), 'A') << "Enter took the first drive with room";
  EXPECT_EQ(Directory(), "A:\\") << "a removable drive's root, without the directory name";
}

TEST_F(SelectionTest, ShowModesDecideWhichFixedDrivesAreListed) {
  struct Case {
    std::string words;
    std::vector<std::string> entries;
  };
  // One free byte does not fill a cluster and is shown as 0, which makes C the drive without
  // space.
  const std::string c_full = "C:  a local fixed drive (            0 bytes available)";
  const std::string d_short = "D:  a local fixed drive (      983,040 bytes available)";
  const std::string e_room = "E:  a local fixed drive (    3,997,696 bytes available)";
  // Against 1,500,000 bytes, C has none, D has 983,040 and E has 3,997,696. Without a mode word
  // all three are listed, SHOWDRIVESWITHSPACE drops C, and SHOWADEQUATEDRIVES drops C and D. The
  // words may stand before or after the amount, and the amount may be written with or without
  // commas.
  const std::vector<Case> cases = {
      {"1,500,000", {c_full, d_short, e_room}},
      {"1,500,000 SHOWADEQUATEDRIVES", {e_room}},
      {"SHOWDRIVESWITHSPACE 1,500,000", {d_short, e_room}},
      {"SHOWDRIVESWITHSPACE 1500000 SHOWADEQUATEDRIVES", {e_room}},  // a later word wins
  };
  Library.Product.DriveRequirement = 3;  // no diskettes in the menu
  for (const Case& c : cases) {
    // MenuEntries reads only the first frame, so each case needs a transcript of its own, and the
    // drive chosen in the case before must be forgotten.
    Fresh({{'A', ",floppy"}, {'C', ",free=1"}, {'D', ",free=1000000"}, {'E', ",free=4000000"}});
    // E is the one drive listed in all four cases, so the same keys serve each.
    Keys("E Enter");
    Line("DETERMINEINSTALLATIONDRIVE " + c.words);
    EXPECT_EQ(MenuEntries(), c.entries) << c.words;
    EXPECT_EQ(Drive(), 'E') << c.words;
  }
}

TEST_F(SelectionTest, OnDriveFromTheCommandLineTakesThatDriveWithoutAMenu) {
  // Two fixed drives, so that without the command line's drive there would be a choice to ask
  // about.
  Machine({{'A', ",floppy"}, {'C', ""}, {'D', ""}});
  engine::Process.CommandLineDrive = 'D';
  Line("DETERMINEINSTALLATIONDRIVE");
  EXPECT_TRUE(Frames().empty()) << "nothing asked";
  EXPECT_EQ(Drive(), 'D');
  EXPECT_EQ(Directory(), "D:\\APP");

  // Only the drive letter is exchanged: C:\OLD becomes D:\OLD, and the catalogue's APP is not
  // used. The command line's drive is still D from the first script.
  engine::Variables.InstallationDirectory = "C:\\OLD";
  Line("DETERMINEINSTALLATIONDRIVE");
  EXPECT_EQ(Directory(), "D:\\OLD") << "a directory set before moves to the drive";
}

TEST_F(SelectionTest, RequireFixedWithTheOnlyFixedDriveShowsNoMenu) {
  // REQUIREFIXED rules out diskette A, which leaves C alone, and with room for the 1000 bytes
  // there is nothing to confirm either.
  Machine({{'A', ",floppy"}, {'C', ""}});
  Line("DETERMINEINSTALLATIONDRIVE REQUIREFIXED 1000");
  EXPECT_TRUE(Frames().empty()) << "no menu, no question";
  EXPECT_EQ(Drive(), 'C');
  EXPECT_EQ(Directory(), "C:\\APP");
}

TEST_F(SelectionTest, TheOnlyFixedDriveShortOfSpaceAsksWhetherToContinue) {
  // C has at most 100,000 bytes for the 1,500,000 asked for. It is the only fixed drive, so this
  // question takes the place of the menu.
  Machine({{'A', ",floppy"}, {'C', ",free=100000"}});
  Keys("Y");
  EXPECT_FALSE(Line("DETERMINEINSTALLATIONDRIVE 1,500,000 REQUIREFIXED").ended);
  const Frame box = FrameAt(1);
  const int first = RowOf(box, "│ This installation requires a fixed drive. ");
  EXPECT_EQ(first, 4) << "the box's top at row 3";
  EXPECT_EQ(RowOf(box, "│ However, drive C appears to have inadequate"), first + 1);
  EXPECT_EQ(RowOf(box, "│ space. "), first + 2);
  EXPECT_EQ(RowOf(box, "│ Do you wish to continue? "), first + 4);
  EXPECT_EQ(Drive(), 'C');

  // The same script again with the other answer. Both runs write to one transcript, so the check
  // for the quit confirmation covers the Y run as well.
  Keys("N");
  const Outcome outcome = Line("DETERMINEINSTALLATIONDRIVE 1,500,000 REQUIREFIXED");
  EXPECT_TRUE(outcome.ended) << "N ends the installation";
  EXPECT_FALSE(AnyFrameShows("Please confirm that you wish to quit installing."));
}

// Two runs on the same two diskettes. Without a requirement they are listed with no figure for
// free space, and the choice gives the root B:\. REQUIREFIXED then leaves nothing to list; the
// Enter dismisses the notice, and the installation ends with status 0.
TEST_F(SelectionTest, FloppiesOnlyListsTheDiskettesAndNoFixedDriveEndsTheInstallation) {
  Machine({{'A', ",floppy"}, {'B', ",floppy"}});
  Keys("B Enter");
  Line("DETERMINEINSTALLATIONDRIVE");
  EXPECT_EQ(MenuEntries(),
            (std::vector<std::string>{"A:  a removeable drive", "B:  a removeable drive"}));
  EXPECT_EQ(Directory(), "B:\\");

  Keys("Enter");
  const Outcome outcome = Line("DETERMINEINSTALLATIONDRIVE REQUIREFIXED");
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(AnyFrameShows("Sorry, no suitable installation drive is present."));
  EXPECT_FALSE(AnyFrameShows("Please confirm that you wish to quit installing."))
      << "no drive C: the end without a question";
}

// REQUIRENETWORK fits neither the diskette nor the local drive C. The notice is shown, but C is
// there to fall back on, so the script goes on with it instead of ending.
TEST_F(SelectionTest, NoSuitableDriveTakesDriveCWithItsChecks) {
  Machine({{'A', ",floppy"}, {'C', ",free=1000000"}});
  Keys("Enter");
  EXPECT_FALSE(Line("DETERMINEINSTALLATIONDRIVE REQUIRENETWORK").ended);
  EXPECT_TRUE(AnyFrameShows("Sorry, no suitable installation drive is present."));
  EXPECT_EQ(Drive(), 'C');

  // Drive C short of space and turned down: there is no menu to go back to.
  Keys("Enter N");
  // The amount exceeds C's 983,040 bytes, so after the Enter for the notice comes the question
  // about space, and N answers it.
  const Outcome outcome = Line("DETERMINEINSTALLATIONDRIVE 5000000 REQUIRENETWORK");
  EXPECT_TRUE(AnyFrameShows("Drive C doesn't have sufficient space.  Continue anyway?"));
  EXPECT_TRUE(outcome.ended);
}

// ---- network drives -----------------------------------------------------------------

class NetworkSelectionTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    // One floppy drive: the network drives count as fixed, as DOS 3.1 and
    // later report them.
    Machine(kNetworkMachine, {"floppies=1"});
  }
  /// M may not be written (no create rights), N may.
  const std::vector<DriveSpec> kNetworkMachine = {{'A', ",floppy"},
                                                  {'C', ",free=4000000"},
                                                  {'M', ",remote,readonly,free=4000000"},
                                                  {'N', ",remote,free=4000000"}};
};

TEST_F(NetworkSelectionTest, NetworkRulesChooseTheDrivesListed) {
  // Enter alone takes the drive the bar starts on. DISALLOWNETWORK removes M and N and keeps both
  // local drives.
  Keys("Enter");
  Line("DETERMINEINSTALLATIONDRIVE DISALLOWNETWORK");
  EXPECT_EQ(MenuEntries(),
            (std::vector<std::string>{"A:  a removeable drive",
                                      "C:  a local fixed drive (    3,997,696 bytes available)"}));
  Fresh(kNetworkMachine, {"floppies=1"});
  Keys("Enter");
  Line("DETERMINEINSTALLATIONDRIVE REQUIRENETWORK");
  EXPECT_EQ(MenuEntries(),
            (std::vector<std::string>{"M:  a remote fixed drive (    3,997,696 bytes available)",
                                      "N:  a remote fixed drive (    3,997,696 bytes available)"}));
  // M is listed and taken although it may not be written: the network rule looks at the kind of
  // drive, and create rights play no part in the list.
  EXPECT_EQ(Drive(), 'M');
}

TEST_F(NetworkSelectionTest, NetworkRulesRefuseADirectoryOnTheWrongKindOfDrive) {
  // N:\APP is entered and refused, the second Enter dismisses the message, Ctrl-Y empties the
  // field, and C:\APP is accepted. The keys of the second script do the same with the drives
  // exchanged.
  Keys("\"N:\\APP\" Enter Enter Ctrl-Y \"C:\\APP\" Enter");
  Line("DETERMINEINSTALLATIONDIRECTORY DISALLOWNETWORK");
  EXPECT_TRUE(AnyFrameShows("You cannot install to a network drive.  Please select another."));
  EXPECT_EQ(Directory(), "C:\\APP");

  Keys("\"C:\\APP\" Enter Enter Ctrl-Y \"N:\\APP\" Enter");
  // Removes the C:\APP left by the first script, so that the second starts without an earlier
  // choice.
  engine::Variables.InstallationDirectory.clear();
  Line("DETERMINEINSTALLATIONDIRECTORY REQUIRENETWORK");
  EXPECT_TRUE(AnyFrameShows("You must install to a network drive.  Please select another."));
  EXPECT_EQ(Directory(), "N:\\APP");
  EXPECT_TRUE(fs::is_directory(HostOf('N', "APP"))) << "made on the network drive";
  EXPECT_FALSE(AnyFrameShows("is a network drive. Please be sure")) << "N may be written";
}

TEST_F(NetworkSelectionTest, ANetworkDriveWithoutCreateRightsGetsTheRightsNotice) {
  // Made on the host beforehand, because M is read-only. The test is about the notice for an
  // existing directory, not about creating one.
  fs::create_directories(HostOf('M', "APP"));
  // The first Enter accepts the path and the second dismisses the notice.
  Keys("\"M:\\APP\" Enter Enter");
  const Outcome outcome = Line("DETERMINEINSTALLATIONDIRECTORY");
  ASSERT_FALSE(outcome.ended) << outcome.fatal;
  const Frame notice = FrameShowing(" Drive M is a network drive. Please be sure");
  const int row = RowOf(notice, " Drive M is a network drive. Please be sure");
  EXPECT_EQ(RowOf(notice, " that you have adequate network rights before continuing."), row + 1);
  EXPECT_EQ(RowOf(notice, "Press a key to continue..."), row + 3);
  // This is a byte offset less two, not a count of columns as in ColumnOf. It fits a row where the
  // only character of several bytes before the text is one border: its three bytes put "Drive M"
  // two further on, and the result is the column of the blank before the text.
  const int column =
      static_cast<int>(notice.rows[static_cast<size_t>(row - 1)].find("Drive M") - 2);
  EXPECT_EQ(notice.Attr(row, column), 0x4F) << "in the attention colour";
  EXPECT_EQ(Directory(), "M:\\APP");
  EXPECT_TRUE(LeftTestFiles().empty());

  // One Enter is enough here, as no notice waits for a key. The count below runs over both
  // scripts, so the single frame it finds belongs to the first.
  Keys("\"M:\\APP\" Enter");
  engine::Variables.InstallationDirectory.clear();
  EXPECT_FALSE(Line("DETERMINEINSTALLATIONDIRECTORY NORIGHTSCHECK").ended);
  EXPECT_EQ(FramesShowing(" Drive M is a network drive. Please be sure"), 1)
      << "NORIGHTSCHECK: no notice the second time";
}

TEST_F(SelectionTest, AHostDirectoryTheProcessMayNotWriteHasNoCreateRights) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes every directory";
  // N is mapped without the readonly option, so only the host's permission bits can be the reason
  // that creating fails.
  Machine({{'A', ",floppy"}, {'C', ""}, {'N', ",remote"}}, {"floppies=1"});
  fs::create_directories(HostOf('N', "APP"));
  // 0555 allows reading and entering the directory but not making entries in it. The APP directory
  // has to exist before this, since it could not be made afterwards.
  ASSERT_EQ(chmod(HostOf('N').c_str(), 0555), 0);
  ASSERT_EQ(chmod(HostOf('N', "APP").c_str(), 0555), 0);
  Keys("\"N:\\APP\" Enter Enter");
  Line("DETERMINEINSTALLATIONDIRECTORY");
  // Write permission is given back before the result is checked, because entries of a directory
  // without it cannot be removed.
  chmod(HostOf('N', "APP").c_str(), 0755);
  chmod(HostOf('N').c_str(), 0755);
  EXPECT_TRUE(AnyFrameShows(" Drive N is a network drive. Please be sure"));
}

// ---- RAM disks -------------------------------------------------------------------

class RamSelectionTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    Machine(kRamMachine);
  }
  // R differs from C only in the ram option. The menu calls both local fixed drives, so its
  // wording does not tell them apart; the RAM rules do.
  const std::vector<DriveSpec> kRamMachine = {
      {'A', ",floppy"}, {'C', ",free=4000000"}, {'R', ",ram,free=4000000"}};
};

TEST_F(RamSelectionTest, ConfirmRamAsksOnceARun) {
  // R chosen and turned down, the menu again, R chosen and agreed to.
  Keys("R Enter N R Enter Y Enter");
  // Both instructions run in one script, so that the Y given in the menu is still known when the
  // directory is checked. The last Enter accepts the proposed R:\APP.
  RunScript({"DETERMINEINSTALLATIONDRIVE CONFIRMRAM", "DETERMINEINSTALLATIONDIRECTORY CONFIRMRAM"});
  EXPECT_EQ(FramesShowing("Drive R is a RAM drive.  Shall we use it?"), 2)
      << "asked in the menu twice, never for the directory";
  EXPECT_EQ(Directory(), "R:\\APP");
}

TEST_F(RamSelectionTest, RamRulesChooseTheDrivesListedAndRefuseDirectories) {
  struct Case {
    std::string option;
    std::vector<std::string> entries;
    std::string keys;  // the menu, then the directory field
    std::string refusal;
    std::string directory;
  };
  const std::string c = "C:  a local fixed drive (    3,997,696 bytes available)";
  const std::string r = "R:  a local fixed drive (    3,997,696 bytes available)";
  // ALLOWRAM accepts R in both places. With REQUIRERAM the first Enter takes R, the only entry;
  // then Ctrl-Y clears the field, C:\APP is refused, Enter dismisses the message, and R:\APP
  // passes. DISALLOWRAM does the reverse: C from the menu, R:\APP refused, C:\APP accepted.
  const std::vector<Case> cases = {
      {"ALLOWRAM", {"A:  a removeable drive", c, r}, "R Enter Enter", "", "R:\\APP"},
      {"REQUIRERAM",
       {r},
       "Enter Ctrl-Y \"C:\\APP\" Enter Enter Ctrl-Y \"R:\\APP\" Enter",
       "RAM drive installation is required.  Try again.",
       "R:\\APP"},
      {"DISALLOWRAM",
       {"A:  a removeable drive", c},
       "C Enter Ctrl-Y \"R:\\APP\" Enter Enter Ctrl-Y \"C:\\APP\" Enter",
       "RAM drive installation not allowed.",
       "C:\\APP"},
  };
  for (const Case& test : cases) {
    Fresh(kRamMachine);
    Keys(test.keys);
    // The option goes to both instructions, as each follows the words on its own line.
    const Outcome outcome = RunScript({"DETERMINEINSTALLATIONDRIVE " + test.option,
                                       "DETERMINEINSTALLATIONDIRECTORY " + test.option});
    ASSERT_FALSE(outcome.ended) << test.option << outcome.fatal;
    EXPECT_EQ(MenuEntries(), test.entries) << test.option;
    // An empty refusal means the case expects none. It has to be skipped, because an empty text
    // would be found in any row.
    if (!test.refusal.empty()) {
      EXPECT_TRUE(AnyFrameShows(test.refusal)) << test.option;
    }
    EXPECT_FALSE(AnyFrameShows("is a RAM drive.  Shall we use it?")) << test.option;
    EXPECT_EQ(Directory(), test.directory) << test.option;
  }
}

// ---- Bernoulli cartridges -------------------------------------------------------------

TEST_F(SelectionTest, ABernoulliCartridgeCountsAsFixedOnlyWhenTheScriptSaysSo) {
  // E is mapped as a diskette drive like A and differs only in its total size of 20M.
  const std::vector<DriveSpec> machine = {
      {'A', ",floppy"}, {'C', ",free=4000000"}, {'D', ",free=4000000"}, {'E', ",floppy,total=20M"}};
  Machine(machine);
  // A precondition for the rest: if E were taken for an ordinary diskette, the first half would
  // pass without testing the cartridge rule.
  ASSERT_TRUE(engine::DriveIsBernoulli('E', false));
  // The menu gives C, and then the field tries E:\APP, which is refused as not fixed before C:\APP
  // is accepted.
  Keys("C Enter Ctrl-Y \"E:\\APP\" Enter Enter Ctrl-Y \"C:\\APP\" Enter");
  RunScript(
      {"DETERMINEINSTALLATIONDRIVE REQUIREFIXED", "DETERMINEINSTALLATIONDIRECTORY REQUIREFIXED"});
  EXPECT_EQ(MenuEntries(),
            (std::vector<std::string>{"C:  a local fixed drive (    3,997,696 bytes available)",
                                      "D:  a local fixed drive (    3,997,696 bytes available)"}));
  EXPECT_TRUE(AnyFrameShows("You must install to a fixed drive.  Please select another."));
  EXPECT_EQ(Directory(), "C:\\APP");

  Fresh(machine);
  // The same cartridge is now taken from the menu and accepted in the field, because
  // BERNOULLIASFIXED stands on both lines.
  Keys("E Enter Ctrl-Y \"E:\\APP\" Enter");
  RunScript({"DETERMINEINSTALLATIONDRIVE REQUIREFIXED BERNOULLIASFIXED",
             "DETERMINEINSTALLATIONDIRECTORY REQUIREFIXED BERNOULLIASFIXED"});
  EXPECT_EQ(MenuEntries(),
            (std::vector<std::string>{"C:  a local fixed drive (    3,997,696 bytes available)",
                                      "D:  a local fixed drive (    3,997,696 bytes available)",
                                      "E:  a removeable drive"}))
      << "the cartridge, never the diskette";
  EXPECT_FALSE(AnyFrameShows("You must install to a fixed drive."));
  EXPECT_EQ(Directory(), "E:\\APP");
  EXPECT_FALSE(fs::exists(HostOf('E', "APP"))) << "a removable drive's directory waits";
}

// ---- the directory field ----------------------------------------------------------------

TEST_F(SelectionTest, TheProposedDirectoryIsOnTheInstallationDrive) {
  Machine({{'A', ",floppy"}, {'C', ""}, {'D', ""}});
  // The script proposes C:\APP, but D is already chosen, so the field shows the same path with D's
  // letter.
  engine::Variables.InstallationDrive = 'D';
  Keys("Enter");
  Line("DETERMINEINSTALLATIONDIRECTORY C:\\APP NOCREATE");
  EXPECT_EQ(FieldOf(FrameAt(1)), "D:\\APP");
  EXPECT_EQ(Directory(), "D:\\APP");
  EXPECT_EQ(Drive(), 'D');

  engine::Variables.InstallationDrive = '0';
  engine::Variables.InstallationDirectory.clear();
  // Typed in small letters and stored in capitals. The installation drive, unset until now,
  // follows the letter of the path entered.
  Keys("\"c:\\prog\" Enter");
  const Outcome second = Line("DETERMINEINSTALLATIONDIRECTORY C:\\APP NOCREATE");
  ASSERT_FALSE(second.ended) << second.fatal;
  // The first script showed exactly one frame, so frame 2 is the second script's field before
  // anything was typed.
  EXPECT_EQ(FieldOf(FrameAt(2)), "") << "no drive chosen: the field starts empty";
  EXPECT_EQ(Directory(), "C:\\PROG");
  EXPECT_EQ(Drive(), 'C');
}

TEST_F(SelectionTest, TheDirectoryWordsAreThePathTheSpaceAndNoCreate) {
  Machine({{'A', ",floppy"}, {'C', ",free=4000000"}});
  engine::Variables.InstallationDrive = 'C';
  Keys("Enter");
  // NOTAPATH is passed over, and the next word supplies the path; the amount and NOCREATE are
  // recognised after it.
  Line("DETERMINEINSTALLATIONDIRECTORY NOTAPATH C:\\GOOD 1,000 NOCREATE");
  const Frame field = FrameAt(1);
  EXPECT_NE(RowOf(field, " You'll need an estimated 1,000 bytes of available "), 0);
  EXPECT_EQ(Directory(), "C:\\GOOD");
  EXPECT_FALSE(fs::exists(HostOf('C', "GOOD"))) << "NOCREATE";

  // C:\GOOD is still the installation directory here, yet plain Enter gives C:\MADE\SUB: a path on
  // the script's line comes before the earlier choice.
  Keys("Enter");
  Line("DETERMINEINSTALLATIONDIRECTORY C:\\MADE\\SUB");
  EXPECT_TRUE(fs::is_directory(HostOf('C', "MADE/SUB"))) << "created with its parent";
  EXPECT_EQ(Directory(), "C:\\MADE\\SUB");
}

TEST_F(SelectionTest, TheDirectoryBoxSaysWhatTheRequirementAndSpaceAre) {
  Machine({{'A', ",floppy"}, {'C', ",free=4000000"}});
  engine::Variables.InstallationDrive = 'C';
  struct Case {
    std::string words;
    std::vector<std::string> lines;  // rows 2 on, "" for an empty one
  };
  // The amounts stay far below C's free space, so no question follows the field. REQUIREFIXED
  // states the amount as a firm need, while the other two call it an estimate; without an amount
  // its paragraph disappears together with the empty line after it.
  const std::vector<Case> cases = {
      {"REQUIREFIXED 2000",
       {"ON A FIXED DRIVE", "", " You'll need 2,000 bytes of available space. ", "",
        " Make your choice and press <Enter>. "}},
      {"REQUIREFIXED", {"ON A FIXED DRIVE", "", " Make your choice and press <Enter>. "}},
      {"RECOMMENDED 2000",
       {"ON A FIXED OR REMOVEABLE DRIVE", "", " We recommend a fixed drive. ",
        " You'll need an estimated 2,000 bytes of available ", " fixed drive space. ", "",
        " Make your choice and press <Enter>. "}},
      {"2000",
       {"ON A FIXED OR REMOVEABLE DRIVE", "", " You'll need an estimated 2,000 bytes of available ",
        " fixed drive space. ", "", " Make your choice and press <Enter>. "}},
  };
  for (const Case& c : cases) {
    Keys("Enter");
    Line("DETERMINEINSTALLATIONDIRECTORY C:\\APP NOCREATE " + c.words);
    // The transcript is not renewed between cases, so the last frame is the one that belongs to
    // this case.
    const Frame field = Frames().back();
    const int title = RowOf(field, "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY");
    ASSERT_NE(title, 0) << c.words;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // The title's row counts from 1 and the vector from 0, so index title is already the row
      // below the title, where the expected lines begin.
      const std::string& row = field.rows[static_cast<size_t>(title) + i];
      // Steps over the three UTF-8 bytes of the left border, so that the next border found is the
      // right one.
      const std::string inside = row.substr(row.find("│") + 3);
      // Searching for an empty string succeeds in any row, so an empty line is checked by trimming
      // what stands between the borders.
      if (c.lines[i].empty()) {
        EXPECT_EQ(common::TrimBlanks(inside.substr(0, inside.find("│"))), "") << c.words << i;
      } else {
        EXPECT_NE(row.find(c.lines[i]), std::string::npos) << c.words << ": " << row;
      }
    }
  }
}

TEST_F(SelectionTest, TheDirectoryFieldRefusesWhatItCannotUse) {
  Machine({{'A', ",floppy"}, {'C', ",free=1000000"}});
  engine::Variables.InstallationDrive = 'C';
  // Q:\APP is refused and its message dismissed. C:\APP raises the question about space, and Y
  // goes back to the field; C:\APP2 raises it again, and N keeps it. This question asks whether to
  // try another, so Y and N mean the opposite of what they mean after the menu's "Continue
  // anyway?".
  Keys("\"Q:\\APP\" Enter Enter Ctrl-Y \"C:\\APP\" Enter Y Ctrl-Y \"C:\\APP2\" Enter N");
  Line("DETERMINEINSTALLATIONDIRECTORY 5,000,000 NOCREATE");
  EXPECT_TRUE(AnyFrameShows("Drive Q is not present."));
  EXPECT_EQ(FramesShowing("Drive C might not have sufficient space.  Try another?"), 2);
  EXPECT_EQ(Directory(), "C:\\APP2") << "N lets the choice stand";
}

// A directory on the drive chosen keeps the space the script gave for it:
// an explicit amount is not replaced by what an empty queue needs.
TEST_F(SelectionTest, AnExplicitSpaceHoldsForTheDriveAlreadyChosen) {
  Machine({{'A', ",floppy"}, {'C', ",free=1000000"}});
  engine::Variables.InstallationDrive = 'C';
  // Enter accepts C:\APP and N keeps it. The question appears only while the 5,000,000 bytes still
  // count against C's 983,040; with a need of zero it would not be asked.
  Keys("Enter N");
  Line("DETERMINEINSTALLATIONDIRECTORY C:\\APP 5,000,000 NOCREATE");
  EXPECT_TRUE(AnyFrameShows("Drive C might not have sufficient space.  Try another?"));
}

TEST_F(SelectionTest, TheSpaceOfTheQueueIsCountedOnTheClustersOfTheDriveChosen) {
  Machine(
      {{'A', ",floppy"}, {'C', ",free=4000000,cluster=4096"}, {'D', ",free=35840,cluster=512"}});
  // C's clusters of 4,096 bytes are the measure until another drive is chosen.
  engine::Variables.InstallationDrive = 'C';
  dos::SelectClusterDrive('C');
  // On C the files take 8 clusters and 1, 32,768 + 4,096 = 36,864 bytes. On D, with clusters of
  // 512, they take 59 and 1, 30,208 + 512 = 30,720. D's 35,840 free bytes lie between the two
  // sums, so the answer depends on whose clusters are counted.
  AddFile("ONE.DAT", 30000).Record.QueueState = 1;
  AddFile("TWO.DAT", 10).Record.QueueState = 1;
  Keys("D Enter Enter");
  RunScript({"DETERMINEINSTALLATIONDRIVE", "DETERMINEINSTALLATIONDIRECTORY"});
  const Frame menu = FrameAt(1);
  EXPECT_NE(RowOf(menu, " You need 36,864 bytes of available space "), 0) << "on C's clusters";
  const int d_row = RowOf(menu, "D:  a local fixed drive (       35,840 bytes available)");
  ASSERT_NE(d_row, 0);
  // The menu is drawn with C's count of 36,864, so D is coloured as short of space; once D is
  // chosen the need is counted again and no question follows.
  EXPECT_EQ(menu.Attr(d_row, ColumnOf(menu, d_row, "D:")), kShortAttr);
  EXPECT_FALSE(AnyFrameShows("Drive D doesn't have sufficient space."))
      << "30,720 bytes on D's clusters: room enough";
  EXPECT_TRUE(AnyFrameShows(" You'll need an estimated 30,720 bytes of available "));
  EXPECT_FALSE(AnyFrameShows("Drive D might not have sufficient space."));
  EXPECT_EQ(Directory(), "D:\\APP");
}

// ---- the choice made by itself ---------------------------------------------------------

TEST_F(SelectionTest, AFetchWithoutADirectoryAsksForTheDriveAndTheDirectory) {
  Machine({{'A', ",floppy"}, {'C', ",free=4000000"}, {'D', ",free=4000000"}});
  Library.Product.DriveRequirement = 1;
  // No file is queued in this test, so the amount shown has to come from here.
  Library.Product.SpaceRequired = 1500000;
  Keys("D Enter Enter");
  // Called directly, without a script line, so neither an amount nor an option word is given. D
  // and Enter answer the menu, and the last Enter the directory field.
  ASSERT_FALSE(Run([] { ChooseInstallationDirectoryWhenAsked(); }).ended);
  EXPECT_TRUE(AnyFrameShows(" You need 1,500,000 bytes of available space "))
      << "the catalogue's space";
  EXPECT_TRUE(AnyFrameShows(" You'll need an estimated 1,500,000 bytes of available "));
  EXPECT_EQ(Directory(), "D:\\APP");
  EXPECT_FALSE(fs::exists(HostOf('D', "APP"))) << "the fetch makes the directories it needs";

  Selection.DirectoryInquiry = false;
  // The first half left D:\APP here. It must be emptied, or the check below could not tell that
  // nothing was chosen.
  engine::Variables.InstallationDirectory.clear();
  Run([] { ChooseInstallationDirectoryWhenAsked(); });
  EXPECT_EQ(Directory(), "") << "DIRECTORYINQUIRY OFF: nobody is asked";
}

}  // namespace
}  // namespace install
