/*
 * Checks how the machine probe turns a configured virtual machine into its results: the drive
 * table, disk classes, processor, display, memory figures, versions and measurement texts. A test
 * first applies profile settings, maps drives and loads key answers, and then calls the probe or a
 * query. Results, hooks and prompt state are globals, so the fixtures reset hooks and machine
 * around the tests. ProbeTest reads the drive questions back from recorded screens.
 * ProbeOnMachineTest builds on the flow fixture, so that it can capture fatal ends and run the
 * real prompt.
 */
#include "engine/probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/engine_flow_fixture.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/dosfs.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/profile.h"
#include "platform/screen.h"
#include "ui/prompts.h"
#include "ui/ui_fixture.h"

namespace engine {
namespace {

using platform::DriveKind;

/// A machine: the profile settings and the drives mapped on it, each backed
/// by a host directory of its own, and the user answering the drive
/// questions from a key script. Every question shown is read back from the
/// transcript.
class ProbeTest : public ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Hooks is a global, so a function installed by an earlier test would otherwise still be
    // called here.
    Hooks = ProbeHooks{};
    // The process id in the name keeps test processes that run at the same time out of each
    // other's drive directories.
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("probe_drives_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    UiTest::TearDown();
    // Some tests install hooks that capture their local variables by reference. Those variables
    // are gone once the test body returns, so the hooks must not outlive it.
    Hooks = ProbeHooks{};
    std::filesystem::remove_all(root_);
  }

  /// A machine as at power-on, without its drives; the transcript goes on.
  void NewMachine() {
    // Used between the rows of a table inside one test. Host directories and hooks stay as they
    // are; drives, profile, screen, keyboard and probe results start again.
    platform::ResetDrives();
    platform::ResetProfile();
    platform::Screen.Reset();
    platform::Keyboard.Reset();
    ResetProbeResults();
  }
  // Takes one "key=value" profile setting. A failed ASSERT leaves only this helper, not the test
  // that called it, so the test body runs on after a bad setting.
  void Set(const std::string& setting) {
    std::string error;
    ASSERT_TRUE(platform::SetProfileValue(setting, error)) << error;
  }
  /// Maps a drive of `kind` with the medium's configured size (0: the host's).
  void AddDrive(char letter, DriveKind kind, uint64_t total = 0) {
    // Indexed by the value of DriveKind, so the words must stay in the order of the enumerators. A
    // new kind needs its word at the matching place, or the index picks a wrong word or runs past
    // the array.
    static const char* const kKindWords[] = {"floppy", "fixed", "ram", "remote", "cdrom"};
    const std::filesystem::path dir = root_ / std::string(1, letter);
    std::filesystem::create_directories(dir);
    // Builds the same option text a user would give, for example
    // "D=<directory>,floppy,total=737280". The total is left out when it is 0.
    std::string option =
        std::string(1, letter) + "=" + dir.string() + "," + kKindWords[static_cast<size_t>(kind)];
    if (total != 0) option += ",total=" + std::to_string(total);
    std::string error;
    ASSERT_TRUE(platform::ParseDriveOption(option, error)) << error;
  }
  void DriveEvent(const std::string& event) {
    std::string error;
    ASSERT_TRUE(platform::ApplyDriveEvent(event, error)) << error;
  }
  /// The message of every yes/no prompt that waited for an answer so far.
  std::vector<std::string> Questions() {
    std::vector<std::string> questions;
    for (const ui::testing::Frame& frame : Frames()) {
      // The message of a yes/no prompt is expected on screen row 11, between the left and right
      // border of its box. A change to the prompt's layout would break every test that compares
      // question texts.
      const std::string& row = frame.rows[11];
      const size_t first = row.find("│");
      const size_t last = row.rfind("│");
      // The border character is 3 bytes long in UTF-8, hence first + 3 and the length last - first
      // - 3. With borders at bytes 0 and 7 the text is the 4 bytes from 3 to 6. Without two
      // borders the whole row is returned, so a failing comparison shows what was on the screen.
      questions.push_back(first == std::string::npos || first == last
                              ? row
                              : common::TrimBlanks(row.substr(first + 3, last - first - 3)));
    }
    return questions;
  }
  /// The type codes of drives A to E as two hexadecimal digits each.
  static std::string TypesAtoE() {
    std::string text;
    for (char letter = 'A'; letter <= 'E'; ++letter) {
      static const char* digits = "0123456789ABCDEF";
      const uint8_t type = DriveEntryOf(letter).type;
      if (!text.empty()) text += ' ';
      // The high half of the code comes first: 0xCD gives 12 and 13, which print as "CD".
      text += digits[type >> 4];
      text += digits[type & 15];
    }
    return text;
  }

  std::filesystem::path root_;
};

// ---- the drive table -------------------------------------------------------------

struct DriveTableCase {
  const char* name;
  std::vector<std::string> settings;
  std::vector<std::pair<char, DriveKind>> drives;
  const char* types;  // A..E
  // The counts overlap, since a remote drive of type 03 is counted as fixed too. The row with a
  // network and a CD drive therefore expects 2 remote and 3 fixed drives.
  uint16_t remote, removable, fixed;
};

TEST_F(ProbeTest, DriveTableFollowsDosAndTheFloppyCount) {
  // In the type texts 02 is removable, 03 fixed, CD absent and 88 unknown. An unknown drive enters
  // none of the counts: with D at 88 the row expects just one removable and one fixed drive.
  const std::vector<DriveTableCase> cases = {
      {"two floppies and a hard disk",
       {},
       {{'A', DriveKind::kFloppy}, {'B', DriveKind::kFloppy}, {'C', DriveKind::kFixed}},
       "02 02 03 CD CD",
       0,
       2,
       1},
      {"one floppy: B reads absent although DOS reports it",
       {"floppies=1"},
       {{'A', DriveKind::kFloppy}, {'B', DriveKind::kFloppy}, {'C', DriveKind::kFixed}},
       "02 CD 03 CD CD",
       0,
       1,
       1},
      {"network and CD drives are remote and keep their unknown kind",
       {"floppies=1"},
       {{'A', DriveKind::kFloppy},
        {'C', DriveKind::kFixed},
        {'D', DriveKind::kRemote},
        {'E', DriveKind::kCdrom}},
       "02 CD 03 03 03",
       2,
       1,
       3},
      {"a RAM disk answers as a fixed medium",
       {},
       {{'A', DriveKind::kFloppy}, {'C', DriveKind::kFixed}, {'D', DriveKind::kRam}},
       "02 CD 03 03 CD",
       0,
       1,
       2},
      {"a driver that fails the IOCTL calls leaves its drive unknown",
       {"ioctl.D=fails"},
       {{'A', DriveKind::kFloppy}, {'C', DriveKind::kFixed}, {'D', DriveKind::kFixed}},
       "02 CD 03 88 CD",
       0,
       1,
       1},
      {"two floppies and B present settle the unknown drives from C on",
       {"ioctl.C=fails", "ioctl.D=removable_fails"},
       {{'A', DriveKind::kFloppy},
        {'B', DriveKind::kFloppy},
        {'C', DriveKind::kFixed},
        {'D', DriveKind::kFixed}},
       "02 02 03 03 CD",
       0,
       2,
       2},
      {"DOS 3.0 selects each drive; the floppy count settles B and C",
       {"dos_version=3.0"},
       {{'A', DriveKind::kFloppy}, {'B', DriveKind::kFloppy}, {'C', DriveKind::kFixed}},
       "02 02 03 CD CD",
       0,
       2,
       1},
      {"DOS 3.0 with one floppy drive",
       {"dos_version=3.0", "floppies=1"},
       {{'A', DriveKind::kFloppy},
        {'B', DriveKind::kFloppy},
        {'C', DriveKind::kFixed},
        {'D', DriveKind::kFixed}},
       "02 CD 03 03 CD",
       0,
       1,
       2},
      {"as many present drives as floppies: all removable",
       {"dos_version=2.11", "floppies=2"},
       {{'A', DriveKind::kFloppy}, {'B', DriveKind::kFloppy}},
       "02 02 CD CD CD",
       0,
       2,
       0},
  };
  for (const DriveTableCase& c : cases) {
    // The rows share one test body, so drives and settings of the row before have to be cleared by
    // hand.
    NewMachine();
    for (const std::string& setting : c.settings) Set(setting);
    for (const auto& [letter, kind] : c.drives) AddDrive(letter, kind);
    ProbeDrives();
    EXPECT_EQ(TypesAtoE(), c.types) << c.name;
    EXPECT_EQ(ProbeResults.RemoteDriveCount, c.remote) << c.name;
    EXPECT_EQ(ProbeResults.RemovableDriveCount, c.removable) << c.name;
    EXPECT_EQ(ProbeResults.FixedDriveCount, c.fixed) << c.name;
    // Probing must leave the current drive as it was, even where it selects drives one after
    // another to find them. The first drive of each row is A.
    EXPECT_EQ(platform::DosGetCurrentDrive(), c.drives[0].first) << c.name;
    // The transcript is not cleared between rows, so one unwanted question makes this check fail
    // for the rows after it as well.
    EXPECT_TRUE(Questions().empty()) << c.name << ": the probe itself asks nothing";
  }
}

TEST_F(ProbeTest, RemoteFlagsComeFromDosOrStayUnknown) {
  // Only the remote query of D fails. Type and remote flag are filled separately, so D still gets
  // its type while its flag stays unknown.
  Set("ioctl.D=remote_fails");
  AddDrive('A', DriveKind::kFloppy);
  AddDrive('C', DriveKind::kFixed);
  AddDrive('D', DriveKind::kFixed);
  AddDrive('E', DriveKind::kRemote);
  ProbeDrives();
  EXPECT_EQ(DriveEntryOf('C').remote, kRemoteLocal);
  EXPECT_EQ(DriveEntryOf('D').remote, kRemoteUnknown);
  EXPECT_EQ(DriveEntryOf('D').type, kDriveFixed);  // the removable query still answered
  EXPECT_EQ(DriveEntryOf('E').remote, kRemoteNetwork);
  // E is the one drive known to be remote, and that is enough; the unknown flag of D asks nothing
  // here.
  EXPECT_TRUE(NetworkPresent());
}

TEST_F(ProbeTest, UnknownDriveIsAskedAboutOnceAndTheAnswerIsKept) {
  Set("ioctl.D=fails");
  AddDrive('A', DriveKind::kFloppy);
  AddDrive('C', DriveKind::kFixed);
  AddDrive('D', DriveKind::kFloppy);
  ProbeDrives();
  ASSERT_EQ(DriveEntryOf('D').type, kDriveUnknown);
  // Neither a yes nor a no could leave a Q behind, so finding it at the end proves that the old
  // answer was put back.
  ui::Prompts.LastAnswer = 'Q';
  Keys("Y");

  // The first call asks, stores the answer in the drive table and recounts. The later calls, in
  // either letter case, read the table, which is why a single key is enough.
  EXPECT_TRUE(DriveIsRemovable('d'));
  EXPECT_TRUE(DriveIsRemovable('D'));
  EXPECT_FALSE(DriveIsFixed('D'));
  EXPECT_EQ(Questions(),
            std::vector<std::string>{"Is drive D a removeable media type with a door handle?"});
  EXPECT_EQ(DriveEntryOf('D').type, kDriveRemovable);
  // A was found by the probe and D was settled by the answer, which makes 2.
  EXPECT_EQ(ProbeResults.RemovableDriveCount, 2);  // recounted
  EXPECT_EQ(ui::Prompts.LastAnswer, 'Q') << "the answer before the question comes back";
}

TEST_F(ProbeTest, NoMakesAnUnknownDriveFixed) {
  // No probe has run here. Writing the unknown code into the table is enough to make the next
  // query ask.
  DriveEntryOf('D').type = kDriveUnknown;
  Keys("N");
  EXPECT_TRUE(DriveIsFixed('D'));
  EXPECT_FALSE(DriveIsRemovable('D'));
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(ProbeResults.FixedDriveCount, 1);
}

TEST_F(ProbeTest, UnknownRemoteFlagIsAskedAboutOnce) {
  // The type has to be set first, because a drive whose type is absent is answered as local
  // without a question.
  DriveEntryOf('F').type = kDriveFixed;
  DriveEntryOf('F').remote = kRemoteUnknown;
  // Y answers for F and N for G. No key is left for H, which must not ask.
  Keys("Y N");
  EXPECT_TRUE(DriveIsRemote('F'));
  EXPECT_TRUE(DriveIsRemote('f'));
  EXPECT_EQ(Questions(), std::vector<std::string>{"Is drive F a remote network drive?"});

  DriveEntryOf('G').type = kDriveFixed;
  DriveEntryOf('G').remote = 7;  // any value but 0 and 1 is unknown
  EXPECT_FALSE(DriveIsRemote('G'));
  EXPECT_EQ(DriveEntryOf('G').remote, kRemoteLocal);
  DriveEntryOf('H').type = kDriveAbsent;
  DriveEntryOf('H').remote = kRemoteUnknown;
  EXPECT_FALSE(DriveIsRemote('H')) << "an absent drive is never remote and never asked about";
  EXPECT_EQ(Questions().size(), 2u);
}

TEST_F(ProbeTest, TypeCodesDecideTheDriveQueries) {
  struct Case {
    uint8_t type;
    bool absent, fixed, removable;
  };
  // The three answers do not always add up to one: 0xFA is neither absent, fixed nor removable.
  // Code that sees a drive is not fixed must not conclude that it is removable. Both 0x00 and 0xCD
  // read as absent.
  const std::vector<Case> cases = {
      {0x99, false, true, false}, {0xCD, true, false, false}, {0x00, true, false, false},
      {0x02, false, false, true}, {0x03, false, true, false}, {0x01, false, false, true},
      {0xF9, false, false, true}, {0xFC, false, false, true}, {0xFF, false, false, true},
      {0x05, false, true, false}, {0xF8, false, true, false}, {0xFA, false, false, false},
  };
  for (const Case& c : cases) {
    DriveEntryOf('K').type = c.type;
    EXPECT_EQ(DriveIsAbsent('K'), c.absent) << int{c.type};
    EXPECT_EQ(DriveIsFixed('k'), c.fixed) << int{c.type};
    EXPECT_EQ(DriveIsRemovable('K'), c.removable) << int{c.type};
  }
  // '@' and '[' are the characters just before 'A' and just after 'Z', so a range check that is
  // off by one would let them in. An invalid letter counts as absent, and its disk class is
  // invalid.
  for (char invalid : {'1', '@', '[', ' ', '\0'}) {
    EXPECT_FALSE(DriveIsValid(invalid));
    EXPECT_TRUE(DriveIsAbsent(invalid));
    EXPECT_FALSE(DriveIsFixed(invalid));
    EXPECT_FALSE(DriveIsRemovable(invalid));
    EXPECT_FALSE(DriveIsRemote(invalid));
    EXPECT_EQ(DiskClass(invalid), DiskKind::kInvalid);
  }
  EXPECT_TRUE(Questions().empty());
}

TEST_F(ProbeTest, CommandLineDriveThatTheTableLacksIsAskedAbout) {
  AddDrive('A', DriveKind::kFloppy);
  AddDrive('C', DriveKind::kFixed);
  // The network drive matters: the second question, local or remote, comes up only when the probe
  // has found a network drive. The next test runs without one.
  AddDrive('N', DriveKind::kRemote);
  ProbeDrives();
  ASSERT_TRUE(DriveIsAbsent('E'));
  // The two questions are worded in opposite directions. The first N makes the drive fixed, and
  // the second N denies that it is local and so makes it a network drive.
  Keys("N N");  // not removable, and not local
  RegisterCommandLineDrive('E');
  EXPECT_EQ(Questions(),
            (std::vector<std::string>{"Is drive E a removeable media type with a door handle?",
                                      "Is drive E a local (NOT a remote network) drive?"}));
  EXPECT_EQ(DriveEntryOf('E').type, kDriveFixed);
  EXPECT_EQ(DriveEntryOf('E').remote, kRemoteNetwork);

  RegisterCommandLineDrive('C');  // present: nothing to ask
  RegisterCommandLineDrive('1');  // no drive letter: nothing to register
  EXPECT_EQ(Questions().size(), 2u);
}

TEST_F(ProbeTest, CommandLineDriveIsLocalWithoutNetworkDrives) {
  AddDrive('A', DriveKind::kFloppy);
  AddDrive('C', DriveKind::kFixed);
  ProbeDrives();
  Keys("N");
  RegisterCommandLineDrive('e');
  // One question settles the type. With no network drive in the table the new drive is taken as
  // local, so the second question is skipped.
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(DriveEntryOf('E').type, kDriveFixed);
  EXPECT_EQ(DriveEntryOf('E').remote, kRemoteLocal);
}

// ---- disk classes ------------------------------------------------------------------

TEST_F(ProbeTest, DiskClassFollowsKindAndSize) {
  struct Case {
    DriveKind kind;
    uint64_t total;
    DiskKind expected;
  };
  // The common floppy sizes are the named size times 1024, as in 720 * 1024 = 737280, and a few
  // smaller data areas are accepted as well: 362496 still counts as 360 KB. Size matters only for
  // floppy kinds, since a fixed disk of 1474560 bytes stays a hard disk. Network and CD drives
  // have no class.
  const std::vector<Case> cases = {
      {DriveKind::kFloppy, 368640, DiskKind::k360KbFloppy},
      {DriveKind::kFloppy, 362496, DiskKind::k360KbFloppy},  // as DOS reports its data area
      {DriveKind::kFloppy, 737280, DiskKind::k720KbFloppy},
      {DriveKind::kFloppy, 1228800, DiskKind::k12MbFloppy},
      {DriveKind::kFloppy, 1474560, DiskKind::k144MbFloppy},
      {DriveKind::kFloppy, 1457664, DiskKind::k144MbFloppy},
      {DriveKind::kFloppy, 0, DiskKind::k144MbFloppy},  // no size given
      {DriveKind::kFloppy, 163840, DiskKind::kOtherFloppy},
      {DriveKind::kFloppy, 327680, DiskKind::kOtherFloppy},
      {DriveKind::kFloppy, 500000, DiskKind::kOtherFloppy},
      {DriveKind::kFloppy, 728064, DiskKind::kOtherFloppy},  // odd size, no 720 KB look-alike
      {DriveKind::kFloppy, 2949120, DiskKind::kUnknown},     // 2.88 MB: media F0h, other size
      {DriveKind::kFloppy, 20 * 1024 * 1024, DiskKind::kBernoulli},
      {DriveKind::kFixed, 0, DiskKind::kHardDisk},
      {DriveKind::kFixed, 1474560, DiskKind::kHardDisk},
      {DriveKind::kRam, 0, DiskKind::kRamDisk},
      {DriveKind::kRemote, 0, DiskKind::kInvalid},
      {DriveKind::kCdrom, 0, DiskKind::kInvalid},
  };
  for (const Case& c : cases) {
    // Each row maps the same letter again, so the drive of the row before has to go first.
    platform::ResetDrives();
    AddDrive('D', c.kind, c.total);
    EXPECT_EQ(DiskClass('D'), c.expected) << int(c.kind) << " " << c.total;
  }
  EXPECT_EQ(DiskClass('Q'), DiskKind::kInvalid) << "a drive that does not exist";
  platform::ResetDrives();
  AddDrive('D', DriveKind::kFloppy, 737280);
  // The drive stays mapped but has no medium, which must give the same class as a drive that does
  // not exist.
  DriveEvent("eject D");
  EXPECT_EQ(DiskClass('D'), DiskKind::kInvalid) << "a drive with its door open";
  AddDrive('C', DriveKind::kFixed);
  DriveEvent("fault C notready");
  EXPECT_EQ(DiskClass('C'), DiskKind::kInvalid) << "a drive that is not ready";
  // Asking for the class of a failing drive causes a DOS error inside the query. It has to be used
  // up there, or the next caller to take the outcome would see an error that is not its own.
  EXPECT_EQ(platform::TakeDosOutcome().io_result, 0) << "no outcome lingers";
}

TEST_F(ProbeTest, SubstitutedDriveNamesItsRealDrive) {
  Set("subst.S=C");
  AddDrive('C', DriveKind::kFixed);
  AddDrive('S', DriveKind::kFixed);
  char real = 0;
  // This overload also hands back, through its second argument, the letter the substituted drive
  // stands for.
  EXPECT_EQ(DiskClass('s', real), DiskKind::kSubstituted);
  EXPECT_EQ(real, 'C');
  // The flag lets a hard disk pass as a Bernoulli drive, but a substituted drive is refused even
  // though C behind it is a hard disk.
  EXPECT_FALSE(DriveIsBernoulli('S', true));
}

TEST_F(ProbeTest, RamDiskAndBernoulliQueries) {
  AddDrive('D', DriveKind::kRam);
  // A medium of floppy kind becomes a Bernoulli drive by its size. The class table above expects
  // the same at 20 MB.
  AddDrive('E', DriveKind::kFloppy, 44 * 1024 * 1024);
  AddDrive('C', DriveKind::kFixed);
  ProbeDrives();
  EXPECT_TRUE(DriveIsRamDisk('D'));
  EXPECT_FALSE(DriveIsRamDisk('C'));
  EXPECT_TRUE(DriveIsBernoulli('E', false));
  EXPECT_FALSE(DriveIsBernoulli('C', false));
  EXPECT_TRUE(DriveIsBernoulli('C', true)) << "the flag accepts a hard disk";

  // A drive of unknown remote flag is asked about before it counts as a RAM disk.
  DriveEntryOf('D').remote = kRemoteUnknown;
  // The Y says that D is remote. A remote drive never counts as a RAM disk here, even though the
  // medium itself has not changed.
  Keys("Y");
  EXPECT_FALSE(DriveIsRamDisk('D'));
  EXPECT_EQ(Questions().size(), 1u);
}

// ---- processor, display, coprocessor ---------------------------------------------

TEST_F(ProbeTest, ProcessorClassFromTheFlagsAndShiftTests) {
  for (const char* cpu : {"808X", "8018X", "80286", "80386"}) {
    Set(std::string("cpu=") + cpu);
    EXPECT_EQ(ProbeProcessorClass(), cpu);
  }
}

TEST_F(ProbeTest, ProfileCanPresentEachOfTheNineAdapters) {
  for (const char* adapter :
       {"MDA", "HGC", "HGC Plus", "Hercules InColor", "CGA", "MCGA", "EGA", "VGA", "PGC"}) {
    // Without the reset a setting that came with the previous adapter could influence the next
    // one.
    platform::ResetProfile();
    Set(std::string("video=") + adapter);
    EXPECT_EQ(ProbeDisplayAdapter(), adapter);
  }
}

TEST_F(ProbeTest, DisplayClassFromTheOlderSources) {
  struct Case {
    std::vector<std::string> settings;
    const char* adapter;
  };
  // A display code the probe knows wins, so code 12 gives MCGA even on a CGA profile. With code 0
  // or an unknown code the older signs decide. Among the monochrome cards the Hercules id makes
  // the difference: 1 is HGC Plus, 5 is Hercules InColor, and 3 falls back to plain HGC.
  const std::vector<Case> cases = {
      {{"video=EGA", "display_code=0"}, "EGA"},  // an EGA BIOS without function 1Ah
      {{"video=CGA", "display_code=0"}, "CGA"},
      {{"video=MDA", "display_code=0", "video_mode=7"}, "MDA"},
      {{"video=HGC", "display_code=0", "video_mode=7"}, "HGC"},
      {{"video=HGC Plus", "equipment_video=2"}, "MDA"},  // no 80-column mono in the equipment word
      {{"video=MDA", "hercules_id=1"}, "HGC Plus"},
      {{"video=MDA", "hercules_id=5"}, "Hercules InColor"},
      {{"video=MDA", "hercules_id=3"}, "HGC"},
      {{"video=VGA", "display_code=3"}, "EGA"},  // an unknown code: the EGA BIOS answers
      {{"video=CGA", "display_code=12"}, "MCGA"},
  };
  for (const Case& c : cases) {
    platform::ResetProfile();
    for (const std::string& setting : c.settings) Set(setting);
    // The machine is started after the settings, so that it comes up with the values of this row
    // and not with those of the row before.
    platform::StartMachineFromProfile();
    // The failure text reads settings[1], so each row in this table needs at least two settings.
    EXPECT_EQ(ProbeDisplayAdapter(), c.adapter) << c.settings[0] << " " << c.settings[1];
  }
}

TEST_F(ProbeTest, MonochromeDisplaysSelectTheMonochromeColours) {
  struct Case {
    std::vector<std::string> settings;
    bool monochrome;
  };
  // The rule depends on the adapter. VGA and MCGA go by the monitor behind the display code, while
  // CGA and MDA go by video mode 7, so an MDA forced into mode 3 does not count as monochrome.
  const std::vector<Case> cases = {
      {{"video=VGA"}, false},
      {{"video=VGA", "mono_monitor=yes"}, true},
      {{"video=MCGA", "mono_monitor=yes"}, true},
      {{"video=EGA", "mono_monitor=yes"}, false},  // only VGA and MCGA codes are looked at
      {{"video=CGA", "video_mode=7"}, true},
      {{"video=HGC"}, true},
      {{"video=HGC Plus"}, true},
      {{"video=Hercules InColor"}, true},  // it starts in mode 7
      {{"video=MDA"}, true},
      {{"video=MDA", "video_mode=3"}, false},  // only the mode tells on an MDA
  };
  for (const Case& c : cases) {
    platform::ResetProfile();
    for (const std::string& setting : c.settings) Set(setting);
    platform::StartMachineFromProfile();
    // The adapter name found by the probe is passed on, because the monochrome test chooses its
    // rule by that name.
    const std::string adapter = ProbeDisplayAdapter();
    EXPECT_EQ(DisplayIsMonochrome(adapter), c.monochrome) << c.settings.back();
  }
}

// ---- memory and versions ----------------------------------------------------------

struct ExtendedCase {
  const char* name;
  std::vector<std::string> settings;
  // Both figures are in KB. Present is what the machine reports; available is what remains after
  // RAM disks and the one KB held back, or what a memory manager offers.
  int32_t present, available;
};

TEST_F(ProbeTest, ExtendedMemoryThroughTheOldProbe) {
  // Plain DOS 3.30 on an AT leaves 3072 - 1 = 3071. RAM disks of 64 and 128 KB leave 3072 - 192 -
  // 1 = 2879. When the disks take 3072 or 3071 KB the result would be -1 or 0, and both must read
  // 0. With a memory manager the available figure is the manager's own, and it is 0 when no handle
  // is free.
  const std::vector<ExtendedCase> cases = {
      {"DOS 5 reports no extended memory", {"dos_version=5.0"}, 0, 0},
      {"DOS 6.22 reports no extended memory", {"dos_version=6.22"}, 0, 0},
      {"DOS 3.30 on an AT", {"dos_version=3.30"}, 3072, 3071},
      {"DOS 4.0 on a PS/2 model byte", {"dos_version=4.0", "machine_model=F8"}, 3072, 3071},
      {"a PC model byte", {"dos_version=3.30", "machine_model=FF"}, 0, 0},
      {"DOS 2.11", {"dos_version=2.11"}, 0, 0},
      {"no extended memory", {"dos_version=3.30", "extended_kb=0"}, 0, 0},
      {"an extended memory manager with a free handle",
       {"dos_version=3.30", "emm_ctrl=yes", "emm_ctrl_kb=2048"},
       3072,
       2048},
      {"an extended memory manager without a free handle",
       {"dos_version=3.30", "emm_ctrl=yes", "emm_ctrl_kb=2048", "emm_ctrl_free_handle=no"},
       3072,
       0},
      {"two RAM disks", {"dos_version=3.30", "vdisk=64,128"}, 3072, 3072 - 192 - 1},
      {"RAM disks that fill extended memory", {"dos_version=3.30", "vdisk=1024,2048"}, 3072, 0},
      {"RAM disks leaving less than the header", {"dos_version=3.30", "vdisk=3071"}, 3072, 0},
  };
  for (const ExtendedCase& c : cases) {
    platform::ResetProfile();
    for (const std::string& setting : c.settings) Set(setting);
    ProbeSystem();
    EXPECT_EQ(ExtendedMemoryKb(), c.present) << c.name;
    EXPECT_EQ(ExtendedMemoryAvailableKb(), c.available) << c.name;
    // The measurement text is the same figure with a comma between thousands, so 3072 becomes
    // "3,072".
    EXPECT_EQ(MeasurementText("EXTENDEDMEMORYPRESENT", ' '), common::GroupThousands(c.present))
        << c.name;
  }
}

TEST_F(ProbeTest, DamagedRamDiskHeaderTurnsTheExtendedMemoryProbeOff) {
  Set("dos_version=3.30");
  Set("vdisk=64,0");
  ProbeSystem();
  // The order of these three checks matters. The total is still reported until the available
  // memory is asked for; that query comes upon the bad header and switches the probe off, so the
  // total then reads 0 too.
  EXPECT_EQ(ExtendedMemoryKb(), 3072);
  EXPECT_EQ(ExtendedMemoryAvailableKb(), 0);
  EXPECT_EQ(ExtendedMemoryKb(), 0) << "off for the rest of the run";
}

TEST_F(ProbeTest, ExpandedMemoryPagesAndVersion) {
  EXPECT_FALSE(ExpandedMemoryDriverPresent());
  EXPECT_EQ(ExpandedPagesTotal(), 0);
  EXPECT_EQ(EmsVersionText(), "0.0");
  Set("ems_version=4.0");
  Set("ems_pages=256");
  EXPECT_TRUE(ExpandedMemoryDriverPresent());
  EXPECT_EQ(ExpandedPagesTotal(), 256);
  EXPECT_EQ(EmsVersionText(), "4.0");
  Set("ems_fails=yes");
  // A failing driver call does not read as zero pages. The result is 65535, the highest 16-bit
  // value, and the measurement text shows it unchanged.
  EXPECT_EQ(ExpandedPagesTotal(), 65535);
  EXPECT_EQ(MeasurementText("EXPANDEDMEMORYPAGESACTIVE", ' '), "65,535");
}

TEST_F(ProbeTest, DosVersionTextKeepsTheMinorNumberAsDosGivesIt) {
  // 3.3 and 3.30 both mean minor number 30, whereas 3.10 keeps its 10. A minor number of 0 prints
  // as a single digit, as in "5.0".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3.30", "3.30"}, {"3.3", "3.30"},  {"5.0", "5.0"},
      {"6.22", "6.22"}, {"3.10", "3.10"}, {"2.11", "2.11"}};
  for (const auto& [setting, text] : cases) {
    Set("dos_version=" + setting);
    EXPECT_EQ(DosVersionText(), text) << setting;
  }
}

TEST_F(ProbeTest, FreeEnvironmentBytesFromTheBlockSize) {
  // sizeof a literal includes its closing zero, just as each string in the environment block has
  // one. That is 23 + 12 = 35 bytes, and the further 1 taken off below is the zero that ends the
  // whole block, so 512 - 35 - 1 = 476 bytes are free.
  const int32_t used = static_cast<int32_t>(sizeof("COMSPEC=C:\\COMMAND.COM") +
                                            sizeof("PATH=C:\\DOS"));  // each with its zero
  EXPECT_EQ(FreeEnvironmentBytes(), 512 - used - 1);
  Set("env.PROMPT=$p$g");
  // The new string needs 12 bytes with its zero, which brings the free space from 476 down to 464.
  EXPECT_EQ(FreeEnvironmentBytes(), 512 - used - 1 - static_cast<int32_t>(sizeof("PROMPT=$p$g")));
  // DOS hands out memory in units of 16 bytes, so 500 is rounded up to 32 units, or 512 bytes, and
  // the result stays the same.
  Set("environment_size=500");  // allocated as 512
  EXPECT_EQ(FreeEnvironmentBytes(), 512 - used - 1 - static_cast<int32_t>(sizeof("PROMPT=$p$g")));
  Set("environment_size=16");
  EXPECT_EQ(FreeEnvironmentBytes(), 0) << "more strings than block never go below nothing";
  // The size is put back first, so that the 0 below can come only from the block not being found.
  Set("environment_size=512");
  Set("environment_found=no");
  EXPECT_EQ(FreeEnvironmentBytes(), 0);
}

// ---- measurement texts ------------------------------------------------------------

TEST_F(ProbeTest, MeasurementTextForKeywordsAndOtherWords) {
  Set("memory_kb=640");
  EXPECT_EQ(MeasurementText("MAINMEMORY", ' '), "640");
  EXPECT_EQ(MeasurementText("mainmemory", ' '), "640");
  // The size of the queue is not measured by the probe itself but supplied by this hook, so a
  // fixed figure is enough to check the grouping.
  Hooks.queued_bytes = [] { return 1234567; };
  EXPECT_EQ(MeasurementText("QUESIZE", ' '), "1,234,567");
  EXPECT_EQ(MeasurementText("FREEENVIRONMENTBYTES", ' '),
            common::GroupThousands(FreeEnvironmentBytes()));
  EXPECT_EQ(MeasurementText("Hello", ' '), "Hello");
  // A word that is no keyword comes back as it is, but no longer than 14 characters: the 17
  // letters from A to Q are cut after N.
  EXPECT_EQ(MeasurementText("ABCDEFGHIJKLMNOPQ", ' '), "ABCDEFGHIJKLMN");
}

// ---- the start-up probe as a whole ------------------------------------------------

TEST_F(ProbeTest, ProbeSystemFillsTheResults) {
  Set("cpu=80286");
  Set("video=EGA");
  Set("coprocessor=no");
  Set("program_path=A:\\SETUP\\INSTALL.EXE");
  Set("env.COMSPEC=D:\\DOS\\COMMAND.COM");
  AddDrive('A', DriveKind::kFloppy);
  AddDrive('C', DriveKind::kFixed);
  char system_files_drive = 0;
  // The hook writes to a local variable by reference. ProbeSystem calls it while this test is
  // still running, so the reference is valid.
  Hooks.set_system_file_names = [&](char boot_drive) { system_files_drive = boot_drive; };
  // A leftover value, there to prove that the probe clears the installation directory.
  Variables.InstallationDirectory = "C:\\OLD";
  ProbeSystem();
  EXPECT_EQ(system_files_drive, 'D') << "CONFIG.SYS and AUTOEXEC.BAT on the COMSPEC drive";
  EXPECT_TRUE(Variables.InstallationDirectory.empty());
  EXPECT_EQ(ProbeResults.ProcessorClass, "80286");
  EXPECT_EQ(ProbeResults.DisplayAdapter, "EGA");
  EXPECT_FALSE(ProbeResults.CoprocessorPresent);
  // The start directory is the program path without its file name and keeps the closing backslash.
  // It is separate from the current directory, which is still the root of A.
  EXPECT_EQ(ProbeResults.StartDirectory, "A:\\SETUP\\");
  EXPECT_EQ(ProbeResults.StartDrive, 'A');
  // The boot drive is the letter in COMSPEC. No drive D is mapped here, so the letter is taken
  // without looking for the drive.
  EXPECT_EQ(ProbeResults.BootDrive, 'D');
  EXPECT_EQ(ProbeResults.CurrentDirectory, "A:\\");
  EXPECT_FALSE(ui::Look.MonochromeMode);
  EXPECT_TRUE(DriveIsFixed('C'));
}

TEST_F(ProbeTest, BeforeDos3TheStartDirectoryIsTheCurrentOne) {
  Set("dos_version=2.11");
  // DOS passes a program its own path only from version 3.0 on. The path is set here all the same,
  // to show that it is ignored and the current directory used.
  Set("program_path=A:\\SETUP\\INSTALL.EXE");
  AddDrive('A', DriveKind::kFloppy);
  AddDrive('C', DriveKind::kFixed);
  std::filesystem::create_directories(root_ / "C" / "WORK");
  ASSERT_TRUE(platform::DosChangeDir("C:\\WORK"));
  ASSERT_TRUE(platform::DosSetCurrentDrive('C'));
  ProbeSystem();
  // Taken from the current directory, the start directory has no closing backslash, unlike the one
  // cut from a program path.
  EXPECT_EQ(ProbeResults.StartDirectory, "C:\\WORK");
  EXPECT_EQ(ProbeResults.StartDrive, 'C');
  EXPECT_EQ(ProbeResults.CurrentDirectory, "C:\\WORK");
}

TEST_F(ProbeTest, ProbeSystemKeepsTheMonochromeSwitchAndSetsItForMonoAdapters) {
  // The probe may turn the flag on but must not turn it off, so a choice made before the probe
  // survives on a colour display.
  ui::Look.MonochromeMode = true;
  ProbeSystem();
  EXPECT_TRUE(ui::Look.MonochromeMode) << "-M on a colour machine";
  ui::Look.MonochromeMode = false;
  Set("video=HGC");
  ProbeSystem();
  EXPECT_TRUE(ui::Look.MonochromeMode);
}

TEST_F(ProbeTest, ProbeSystemRegistersTheCommandLineDrive) {
  AddDrive('A', DriveKind::kFloppy);
  AddDrive('C', DriveKind::kFixed);
  // Drive G is not mapped, so registering it asks for its type. No network drive is present, which
  // leaves it at one question.
  Process.CommandLineDrive = 'G';
  Keys("Y");
  ProbeSystem();
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(DriveIsRemovable('G'));
}

// ---- machine tests ----------------------------------------------------------------

TEST_F(ProbeTest, KeyboardNetworkShellAndBus) {
  EXPECT_TRUE(EnhancedKeyboardPresent());
  EXPECT_FALSE(NovellLoaded());
  EXPECT_FALSE(MicroChannelPresent());
  Set("keyboard=standard");
  Set("novell=yes");
  Set("microchannel=yes");
  EXPECT_FALSE(EnhancedKeyboardPresent());
  EXPECT_TRUE(NovellLoaded());
  EXPECT_TRUE(MicroChannelPresent());
  // The bus setting still says yes, but on this model the probe has no way to learn it and answers
  // no.
  Set("machine_model=FE");  // an XT BIOS has no configuration call
  EXPECT_FALSE(MicroChannelPresent());
}

TEST_F(ProbeTest, AnsiTestLeavesTheScreenAsItWas) {
  for (const bool ansi : {false, true}) {
    NewMachine();
    Set(ansi ? "ansi=yes" : "ansi=no");
    platform::WriteText(10, 20, 0x1E, "HELLO WORLD");
    // The cursor stands in the middle of the text, which covers columns 20 to 30. Without an ANSI
    // driver the query sequence is printed as ordinary characters, and these would overwrite the
    // text unless the test restores it.
    platform::SetCursorPosition(10, 22);
    const auto cells_before = platform::Screen.cells;
    platform::TypeKey('x');  // typed before the test: flushed, never read as the reply
    EXPECT_EQ(AnsiLoaded(), ansi);
    // Compared inside EXPECT_TRUE, so a failure reports the setting and not the contents of the
    // whole screen.
    EXPECT_TRUE(platform::Screen.cells == cells_before) << "ansi=" << ansi;
    EXPECT_EQ(platform::GetCursor().row, 10);
    EXPECT_EQ(platform::GetCursor().col, 22);
    EXPECT_TRUE(platform::Keyboard.typed.empty()) << "the reply is read up";
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

/// The probe on the virtual machine itself: its drive table, the real yes/no
/// prompt and the fatal report.
class ProbeOnMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flow_testing::ResetMachine();
    platform::ResetProfile();
    platform::ResetDrives();
    ResetProbeResults();
    Hooks = ProbeHooks{};
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("probe_machine_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "a");
    std::filesystem::create_directories(root_ / "c");
  }
  void TearDown() override {
    // The drives are unmapped before their host directories are deleted, so that no mapping points
    // to a missing directory.
    platform::ResetDrives();
    Hooks = ProbeHooks{};
    std::filesystem::remove_all(root_);
  }
  void Keys(const std::string& keys) {
    std::string error;
    ASSERT_TRUE(platform::LoadKeyScript(keys, error)) << error;
  }
  void Map(const std::string& option) {
    std::string error;
    ASSERT_TRUE(platform::ParseDriveOption(option, error)) << error;
  }

  std::filesystem::path root_;
};

TEST_F(ProbeOnMachineTest, DriveTableAndSpaceComeFromTheMappedDrives) {
  // The sizes are given in the option so that class and free space do not depend on the disk of
  // the host.
  Map("A=" + (root_ / "a").string() + ",floppy,total=737280");
  Map("C=" + (root_ / "c").string() + ",fixed,total=20M,free=1M,cluster=4096");
  ProbeDrives();
  EXPECT_TRUE(DriveIsRemovable('A'));
  EXPECT_TRUE(DriveIsFixed('C'));
  EXPECT_TRUE(DriveIsAbsent('B'));
  EXPECT_TRUE(DriveIsAbsent('D'));
  EXPECT_EQ(DiskClass('A'), DiskKind::k720KbFloppy);
  EXPECT_EQ(DiskClass('C'), DiskKind::kHardDisk);
  EXPECT_EQ(DriveFreeBytes('c'), 1048576);
  // The second argument names the drive for this keyword. Keywords that concern no drive are given
  // a blank in the other tests.
  EXPECT_EQ(MeasurementText("FREESPACEONDRIVE", 'C'), "1,048,576");
}

TEST_F(ProbeOnMachineTest, SpaceCheckOfAnAbsentDriveIsFatal) {
  Map("C=" + (root_ / "c").string() + ",fixed");
  ProbeDrives();
  // No drive Q is mapped. Asking for its size is a fatal error and not a result of 0, so the call
  // has to run inside Capture.
  const auto outcome = flow_testing::Capture([] { (void)DriveTotalBytes('q'); });
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.fatal, "space check for an invalid drive");
}

TEST_F(ProbeOnMachineTest, GivingUpAtTheMediumCheckAsksToQuitAndChecksAgain) {
  Map("C=" + (root_ / "c").string() + ",fixed,total=20M,free=1M");
  ProbeDrives();
  int checks = 0;
  // Fails the first check and passes the second: the counter is raised before the comparison,
  // giving 1 > 1 and then 2 > 1. The failure leads to the quit question, the N declines it, and
  // the medium is checked again before the free space is read.
  Hooks.check_media = [&checks](char drive) {
    EXPECT_EQ(drive, 'C');
    return ++checks > 1;
  };
  Keys("N");  // "Please confirm that you wish to quit installing." - no
  const auto outcome = flow_testing::Capture([] { (void)DriveFreeBytes('c'); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(checks, 2);
}

TEST_F(ProbeOnMachineTest, UnknownDriveQuestionUsesTheYesNoPrompt) {
  DriveEntryOf('D').type = kDriveUnknown;
  // The old answer is the opposite of the key typed below, so an answer that leaked out of the
  // question would show at the end.
  ui::Prompts.LastAnswer = 'N';
  Keys("y");
  EXPECT_TRUE(DriveIsRemovable('D'));
  // Asking again would wait for a key the key script no longer has.
  const auto again = flow_testing::Capture([] { EXPECT_TRUE(DriveIsRemovable('D')); });
  EXPECT_FALSE(again.ended);
  EXPECT_EQ(ui::Prompts.LastAnswer, 'N');
}

}  // namespace
}  // namespace engine
