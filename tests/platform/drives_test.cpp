// The drive table: --drive options, media of a diskette set, swaps, injected
// faults and what they look like to a DOS caller, and the space figures.
#include <gtest/gtest.h>

#include "platform/disk_formats.h"
#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"
#include "platform/profile.h"

namespace platform_test {
namespace {

using platform::DosOutcome;
using platform::DriveKind;

class DrivesTest : public DriveFixture {};

TEST_F(DrivesTest, LettersDefaultToFloppyForAAndBAndFixedElsewhere) {
  Map('a', "a");
  Map('B', "b");
  Map('C', "c");
  Map('D', "d", "ram");
  Map('E', "e", "remote");
  Map('F', "f", "cdrom");
  struct Case {
    char letter;
    DriveKind kind;
    bool removable;
    bool remote;
  } cases[] = {{'A', DriveKind::kFloppy, true, false}, {'B', DriveKind::kFloppy, true, false},
               {'C', DriveKind::kFixed, false, false}, {'D', DriveKind::kRam, false, false},
               {'E', DriveKind::kRemote, false, true}, {'F', DriveKind::kCdrom, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    EXPECT_TRUE(platform::IsDriveMapped(c.letter));
    EXPECT_EQ(platform::DriveKindOf(c.letter), c.kind);
    EXPECT_EQ(platform::IsRemovableDrive(c.letter), c.removable);
    EXPECT_EQ(platform::IsRemoteDrive(c.letter), c.remote);
  }
  EXPECT_FALSE(platform::IsDriveMapped('G'));
  EXPECT_EQ(platform::DosGetCurrentDrive(), 'A') << "the first drive mapped is the default drive";
  EXPECT_TRUE(platform::IsReadOnlyDrive('F')) << "a CD cannot be written";
}

TEST_F(DrivesTest, BadDriveOptionsAreRefusedWithAMessage) {
  MakeDir("c");
  std::string dir = Host("c").string();
  const char* bad[] = {
      "C",                         // no "="
      "1=/tmp",                    // not a letter
      "C=",                        // no directory
      "C=/no/such/vantidor/dir",   // missing host directory: a host-level error
      "C=DIR,floppyish",           // unknown option
      "C=DIR,label=TWELVECHARSX",  // label longer than 11
      "C=DIR,label=A*B",           // character DOS does not allow
      "C=DIR,cluster=1000",        // not a power of two
      "C=DIR,cluster=65536",       // larger than DOS allows
      "C=DIR,free=lots",           // not a number
      "C=DIR,total=0",             // a size of nothing
  };
  for (std::string text : bad) {
    size_t at = text.find("DIR");
    if (at != std::string::npos) text.replace(at, 3, dir);
    std::string error;
    EXPECT_FALSE(platform::ParseDriveOption(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  EXPECT_FALSE(platform::IsDriveMapped('C'));
}

TEST_F(DrivesTest, AFixedDriveTakesOneDirectoryAndARemovableOneAMediumPerOption) {
  Map('C', "c");
  std::string error;
  MakeDir("c2");
  EXPECT_FALSE(platform::ParseDriveOption("C=" + Host("c2").string(), error));
  EXPECT_NE(error.find("already mapped"), std::string::npos) << error;

  Map('A', "disk1", "label=DISK1");
  Map('A', "disk2", "label=DISK2,readonly");
  Map('A', "disk3");
  EXPECT_EQ(platform::MediaCount('A'), 3);
  EXPECT_EQ(platform::CurrentMediumNumber('A'), 1);
  EXPECT_EQ(platform::DriveVolumeLabel('A'), "DISK1");
  MakeDir("disk4");
  EXPECT_FALSE(platform::ParseDriveOption("A=" + Host("disk4").string() + ",fixed", error))
      << "another medium cannot change the drive's kind";
}

TEST_F(DrivesTest, SwapsWalkTheMediaAndEjectLeavesTheDriveNotReady) {
  Map('A', "disk1", "label=DISK1");
  Map('A', "disk2", "label=DISK2");
  WriteHost("disk1/ONE.TXT", "1");
  WriteHost("disk2/TWO.TXT", "2");
  Map('C', "c");
  std::string error;

  ASSERT_TRUE(platform::ApplyDriveEvent("swap A", error)) << error;
  EXPECT_EQ(platform::CurrentMediumNumber('A'), 2);
  EXPECT_EQ(platform::DriveVolumeLabel('A'), "DISK2");
  EXPECT_EQ(DosReadFile("A:\\TWO.TXT"), "2");
  ASSERT_TRUE(platform::SwapToNextMedium('A'));
  EXPECT_EQ(platform::CurrentMediumNumber('A'), 1) << "after the last medium comes the first";
  ASSERT_TRUE(platform::ApplyDriveEvent("swap a 2", error)) << error;
  EXPECT_EQ(platform::CurrentMediumNumber('A'), 2);

  ASSERT_TRUE(platform::ApplyDriveEvent("eject A", error)) << error;
  EXPECT_EQ(platform::CurrentMediumNumber('A'), 0);
  platform::TakeDosOutcome();
  EXPECT_LT(platform::DosOpen("A:\\TWO.TXT", platform::OpenMode::kRead), 0);
  DosOutcome outcome = platform::TakeDosOutcome();
  EXPECT_EQ(outcome.io_result, platform::kDosFailOnInt24);
  EXPECT_TRUE(outcome.critical.occurred);
  EXPECT_EQ(outcome.critical.code, platform::kCritNotReady);
  EXPECT_EQ(outcome.critical.drive, 0) << "drive A is number 0 for the trap";
  ASSERT_TRUE(platform::SwapToNextMedium('A'));
  EXPECT_EQ(platform::CurrentMediumNumber('A'), 1);
  EXPECT_EQ(DosReadFile("A:\\ONE.TXT"), "1");

  const char* bad[] = {"swap C",
                       "swap A 3",
                       "swap A 0",
                       "swap Q",
                       "eject",
                       "fly A",
                       "fault A sideways",
                       "fault A readerror many",
                       "fault A",
                       "fault A seekerror 2 3",
                       ""};
  for (const char* event : bad) {
    EXPECT_FALSE(platform::ApplyDriveEvent(event, error)) << event;
  }
}

TEST_F(DrivesTest, AFileOpenOnAMediumThatWasSwappedOutIsNotReadyUntilItIsBack) {
  Map('A', "disk1");
  Map('A', "disk2");
  WriteHost("disk1/DATA.BIN", "abcdef");
  int handle = platform::DosOpen("A:\\DATA.BIN", platform::OpenMode::kRead);
  ASSERT_GE(handle, 0);
  char buffer[3];
  ASSERT_EQ(platform::DosRead(handle, buffer, 3), 3u);
  ASSERT_TRUE(platform::InsertMedium('A', 2));
  EXPECT_EQ(platform::DosRead(handle, buffer, 3), 0u);
  EXPECT_EQ(platform::TakeDosOutcome().critical.code, platform::kCritNotReady);
  ASSERT_TRUE(platform::InsertMedium('A', 1));
  ASSERT_EQ(platform::DosRead(handle, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "def");
  EXPECT_TRUE(platform::DosClose(handle));
}

// What each injected fault looks like to the DOS call that meets it.
TEST_F(DrivesTest, InjectedFaultsFailThroughTheCriticalErrorTrap) {
  struct Case {
    const char* event;
    bool on_write;  // the fault shows on a change (create) rather than a read
    uint8_t code;
  } cases[] = {
      {"fault A unknownunit", false, platform::kCritUnknownUnit},
      {"fault A notready", false, platform::kCritNotReady},
      {"fault A unknowncommand", false, platform::kCritUnknownCommand},
      {"fault A readerror 1", false, platform::kCritDataError},
      {"fault A badrequest", false, platform::kCritBadRequest},
      {"fault A seekerror", false, platform::kCritSeekError},
      {"fault A unknownmedia", false, platform::kCritUnknownMedia},
      {"fault A sectornotfound", false, platform::kCritSectorNotFound},
      {"fault A nopaper", true, platform::kCritOutOfPaper},
      {"fault A writefault", true, platform::kCritWriteFault},
      {"fault A readfault", false, platform::kCritReadFault},
      {"fault A unformatted", false, platform::kCritGeneralFailure},
      {"fault A writeprotect", true, platform::kCritWriteProtect},
  };
  Map('A', "a");
  WriteHost("a/FILE.TXT", "content");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    std::string error;
    ASSERT_TRUE(platform::ApplyDriveEvent(c.event, error)) << error;
    platform::TakeDosOutcome();
    char buffer[16];
    uint32_t read = 0;
    if (c.on_write) {
      EXPECT_LT(platform::DosCreate("A:\\NEW.TXT"), 0);
    }
    int handle = platform::DosOpen("A:\\FILE.TXT", platform::OpenMode::kRead);
    if (handle >= 0) {
      read = platform::DosRead(handle, buffer, sizeof buffer);
      platform::DosClose(handle);
    }
    EXPECT_EQ(read, c.on_write ? 7u : 0u) << "a write fault leaves reading alone";
    DosOutcome outcome = platform::TakeDosOutcome();
    EXPECT_TRUE(outcome.critical.occurred);
    EXPECT_EQ(outcome.critical.code, c.code);
    EXPECT_EQ(outcome.io_result, platform::kDosFailOnInt24);
    ASSERT_TRUE(platform::ApplyDriveEvent("fault A none", error));
    EXPECT_EQ(DosReadFile("A:\\FILE.TXT"), "content");
    EXPECT_FALSE(platform::TakeDosOutcome().critical.occurred);
  }
  EXPECT_FALSE(fs::exists(Host("a/NEW.TXT")));
}

TEST_F(DrivesTest, ReadErrorsFailTheNextNReadsThenReadsSucceed) {
  Map('A', "a");
  WriteHost("a/FILE.TXT", "0123456789");
  int handle = platform::DosOpen("A:\\FILE.TXT", platform::OpenMode::kRead);
  ASSERT_GE(handle, 0);
  std::string error;
  ASSERT_TRUE(platform::ApplyDriveEvent("fault A readerror 3", error));
  char buffer[4];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(platform::DosRead(handle, buffer, 4), 0u);
    EXPECT_EQ(platform::TakeDosOutcome().critical.code, platform::kCritDataError);
  }
  ASSERT_EQ(platform::DosRead(handle, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123") << "a failed read does not move the position";
  EXPECT_FALSE(platform::TakeDosOutcome().critical.occurred);
  platform::DosClose(handle);
}

// A fault given a count meets only that many transfers: reads, or writes for
// the faults of writing, which leave reading alone.
TEST_F(DrivesTest, CountedFaultsFailTheNextTransfersOnlyThenTheyWork) {
  struct Case {
    const char* event;
    bool on_write;
    uint8_t code;
  } cases[] = {
      {"fault A unknownmedia 2", false, platform::kCritUnknownMedia},
      {"fault A sectornotfound 2", false, platform::kCritSectorNotFound},
      {"fault A readfault 2", false, platform::kCritReadFault},
      {"fault A unformatted 2", false, platform::kCritGeneralFailure},
      {"fault A writefault 2", true, platform::kCritWriteFault},
      {"fault A nopaper 2", true, platform::kCritOutOfPaper},
  };
  Map('A', "a");
  WriteHost("a/FILE.TXT", "0123456789");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    const int handle = platform::DosOpen("A:\\FILE.TXT", platform::OpenMode::kReadWrite);
    ASSERT_GE(handle, 0);
    std::string error;
    ASSERT_TRUE(platform::ApplyDriveEvent(c.event, error)) << error;
    char buffer[4];
    const auto transfer = [&] {
      return c.on_write ? platform::DosWrite(handle, "abcd", 4)
                        : platform::DosRead(handle, buffer, 4);
    };
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(transfer(), 0u);
      EXPECT_EQ(platform::TakeDosOutcome().critical.code, c.code);
    }
    // The other direction was never affected, and the third transfer works.
    EXPECT_EQ(
        c.on_write ? platform::DosRead(handle, buffer, 4) : platform::DosWrite(handle, "0123", 4),
        4u);
    EXPECT_EQ(transfer(), 4u);
    EXPECT_FALSE(platform::TakeDosOutcome().critical.occurred);
    EXPECT_TRUE(platform::DosClose(handle));
  }
  EXPECT_EQ(ReadHost("a/FILE.TXT").size(), 10u);
}

TEST_F(DrivesTest, AReadOnlyDriveReadsButEveryChangeIsWriteProtected) {
  Map('C', "c", "readonly");
  WriteHost("c/FILE.TXT", "content");
  auto before = Snapshot("c");
  EXPECT_EQ(DosReadFile("C:\\FILE.TXT"), "content");
  int handle = platform::DosOpen("C:\\FILE.TXT", platform::OpenMode::kReadWrite);
  ASSERT_GE(handle, 0) << "opening does not write, as on a protected diskette";
  EXPECT_EQ(platform::DosWrite(handle, "x", 1), 0u);
  EXPECT_EQ(platform::TakeDosOutcome().critical.code, platform::kCritWriteProtect);
  platform::DosClose(handle);
  // Each change meets the write protection.
  EXPECT_LT(platform::DosCreate("C:\\NEW.TXT"), 0);
  EXPECT_FALSE(platform::DosErase("C:\\FILE.TXT"));
  EXPECT_FALSE(platform::DosRenameFile("C:\\FILE.TXT", "C:\\OTHER.TXT"));
  EXPECT_FALSE(platform::DosSetAttributes("C:\\FILE.TXT", platform::kAttrHidden));
  EXPECT_FALSE(platform::DosMakeDir("C:\\DIR"));
  DosOutcome outcome = platform::TakeDosOutcome();
  EXPECT_EQ(outcome.critical.code, platform::kCritWriteProtect);
  EXPECT_EQ(outcome.critical.drive, 2);
  EXPECT_EQ(Snapshot("c"), before);
}

TEST_F(DrivesTest, ConfiguredSizesAreWhatDosReports) {
  Map('C', "c", "total=10M,free=3M,cluster=4096");
  platform::DriveSpace space;
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  EXPECT_EQ(space.bytes_per_sector, 512u);
  EXPECT_EQ(space.sectors_per_cluster, 8u);
  EXPECT_EQ(space.total_clusters, 2560u);
  EXPECT_EQ(space.free_clusters, 768u);
  EXPECT_EQ(space.free_bytes(), 3u * 1024 * 1024);
  EXPECT_EQ(platform::DriveClusterBytes('C'), 4096u);
}

TEST_F(DrivesTest, HostFiguresAreClampedToWhatDosCanCount) {
  Map('C', "c");
  platform::DriveSpace space;
  ASSERT_TRUE(platform::DosGetFreeSpace(0, space));
  EXPECT_LE(space.total_clusters, 65535u);
  EXPECT_LE(space.free_clusters, space.total_clusters);
  EXPECT_LE(space.cluster_bytes(), 32768u);
  EXPECT_GE(space.cluster_bytes(), 512u);
  EXPECT_LT(space.total_bytes(), 2ull * 1024 * 1024 * 1024) << "under 2 GB";
  EXPECT_FALSE(platform::DosGetFreeSpace(5, space));
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidDrive);
}

TEST_F(DrivesTest, DriveParametersTellTheKindOfDisk) {
  Map('A', "a", "total=737280");
  Map('B', "b");
  Map('C', "c", "total=100M");
  Map('D', "d", "ram,total=4M");
  Map('E', "e", "remote");
  struct Case {
    uint8_t number;
    uint8_t media;
    uint8_t fats;
    uint16_t highest_cluster;
  } cases[] = {{1, 0xF9, 2, 714}, {2, 0xF0, 2, 2848}, {3, 0xF8, 2, 51201}, {4, 0xF8, 1, 8193}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    platform::DriveParameters parameters;
    ASSERT_TRUE(platform::DosGetDriveParameters(c.number, parameters));
    EXPECT_EQ(parameters.drive_number, c.number - 1);
    EXPECT_EQ(parameters.media_descriptor, c.media);
    EXPECT_EQ(parameters.fat_count, c.fats);
    EXPECT_EQ(parameters.highest_cluster, c.highest_cluster);
  }
  platform::DriveParameters parameters;
  EXPECT_FALSE(platform::DosGetDriveParameters(5, parameters)) << "a network drive has no block";
  EXPECT_FALSE(platform::DosGetDriveParameters(6, parameters));
}

TEST_F(DrivesTest, IoctlQueriesAnswerWithoutTouchingTheMedium) {
  Map('A', "a");
  Map('C', "c");
  Map('E', "e", "remote");
  std::string error;
  ASSERT_TRUE(platform::ApplyDriveEvent("eject A", error));
  bool removable = false;
  bool remote = true;
  EXPECT_TRUE(platform::DosIoctlIsRemovable(1, removable));
  EXPECT_TRUE(removable);
  EXPECT_TRUE(platform::DosIoctlIsRemote(1, remote));
  EXPECT_FALSE(remote);
  EXPECT_TRUE(platform::DosIoctlIsRemovable(3, removable));
  EXPECT_FALSE(removable);
  EXPECT_TRUE(platform::DosIoctlIsRemote(5, remote));
  EXPECT_TRUE(remote);
  EXPECT_FALSE(platform::TakeDosOutcome().critical.occurred);
  EXPECT_FALSE(platform::DosIoctlIsRemovable(5, removable)) << "remote drives refuse 4408h";
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidFunction);
  EXPECT_FALSE(platform::DosIoctlIsRemote(4, remote));
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidDrive);
}

/// Drives whose machine profile also says how their drivers answer.
class DriveProfileTest : public DrivesTest {
 protected:
  void SetUp() override {
    DrivesTest::SetUp();
    platform::ResetProfile();
  }
  void TearDown() override {
    platform::ResetProfile();
    DrivesTest::TearDown();
  }
  void Set(const std::string& setting) {
    std::string error;
    ASSERT_TRUE(platform::SetProfileValue(setting, error)) << error;
  }
};

TEST(RemovableMediumParameters, StandardFormatsMatchFromTheirDataAreaOthersAreOddOrCartridges) {
  struct Case {
    uint64_t total;
    uint8_t media;
    uint16_t highest_cluster;
    uint16_t sectors_per_fat;
  } cases[] = {
      {0, 0xF0, 2848, 9},  // the host's figures: a 1.44 MB diskette
      {163840, 0xFE, 314, 1},
      {160256, 0xFE, 314, 1},
      {184320, 0xFC, 352, 2},
      {327680, 0xFF, 316, 1},
      {368640, 0xFD, 355, 2},
      {362496, 0xFD, 355, 2},
      {737280, 0xF9, 714, 3},
      {730112, 0xF9, 714, 3},
      {1228800, 0xF9, 2372, 7},
      {1474560, 0xF0, 2848, 9},
      {1457664, 0xF0, 2848, 9},
      {2949120, 0xF0, 2864, 9},
      {500000, 0xF9, 977, 3},    // an odd diskette
      {362495, 0xF9, 708, 3},    // just below the 360 KB data area
      {727552, 0xF9, 1422, 3},   // 1421 clusters + 1 ...
      {728064, 0xF9, 1424, 3},   // ... but never the 1423 of a 720 KB look-alike
      {2949121, 0xFD, 1441, 6},  // beyond every diskette: a cartridge
      {20 * 1024 * 1024, 0xFD, 10241, 41},
      {uint64_t{1} << 31, 0xFD, 65525, 256},  // at most the clusters of a 16-bit FAT
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const platform::DriveParameters parameters = platform::RemovableMediumParameters(c.total);
    EXPECT_EQ(parameters.media_descriptor, c.media);
    EXPECT_EQ(parameters.highest_cluster, c.highest_cluster);
    EXPECT_EQ(parameters.sectors_per_fat, c.sectors_per_fat);
    EXPECT_EQ(parameters.fat_count, 2);
  }
}

TEST_F(DriveProfileTest, SubstDriveGivesItsRealDrivesNumber) {
  Map('C', "c");
  Map('D', "d", "ram");
  Map('S', "s");
  Map('T', "t");
  Set("subst.S=C");
  Set("subst.T=D");
  platform::DriveParameters parameters;
  ASSERT_TRUE(platform::DosGetDriveParameters(19, parameters));
  EXPECT_EQ(parameters.drive_number, 2);
  EXPECT_EQ(parameters.fat_count, 2);
  ASSERT_TRUE(platform::DosGetDriveParameters(20, parameters));
  EXPECT_EQ(parameters.drive_number, 3);
  EXPECT_EQ(parameters.fat_count, 1) << "the RAM disk's one FAT";
  ASSERT_TRUE(platform::DosGetDriveParameters(3, parameters));
  EXPECT_EQ(parameters.drive_number, 2) << "the real drive is itself";
}

TEST_F(DriveProfileTest, NoParameterBlockWithoutAReadyMedium) {
  Map('A', "a", "total=737280");
  Map('C', "c");
  std::string error;
  ASSERT_TRUE(platform::ApplyDriveEvent("eject A", error));
  ASSERT_TRUE(platform::ApplyDriveEvent("fault C unformatted", error));
  platform::DriveParameters parameters;
  EXPECT_FALSE(platform::DosGetDriveParameters(1, parameters));
  EXPECT_EQ(platform::TakeDosOutcome().critical.code, platform::kCritNotReady);
  EXPECT_FALSE(platform::DosGetDriveParameters(3, parameters));
  EXPECT_EQ(platform::TakeDosOutcome().critical.code, platform::kCritGeneralFailure);
}

TEST_F(DriveProfileTest, DriversThatFailTheIoctlQueriesAnswerInvalidFunction) {
  Map('A', "a");
  Map('C', "c");
  Map('D', "d");
  Map('E', "e");
  Map('F', "f");
  Set("ioctl.C=remote_fails");
  Set("ioctl.D=removable_fails");
  Set("ioctl.E=fails");
  Set("ioctl.F=answers");
  struct Case {
    uint8_t number;
    bool remote_answers, removable_answers;
  } cases[] = {
      {1, true, true}, {3, false, true}, {4, true, false}, {5, false, false}, {6, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.number});
    bool flag = true;
    EXPECT_EQ(platform::DosIoctlIsRemote(c.number, flag), c.remote_answers);
    EXPECT_EQ(platform::TakeDosOutcome().io_result,
              c.remote_answers ? platform::kDosOk : platform::kDosInvalidFunction);
    if (c.remote_answers) {
      EXPECT_FALSE(flag);
    }
    EXPECT_EQ(platform::DosIoctlIsRemovable(c.number, flag), c.removable_answers);
    EXPECT_EQ(platform::TakeDosOutcome().io_result,
              c.removable_answers ? platform::kDosOk : platform::kDosInvalidFunction);
  }
}

}  // namespace
}  // namespace platform_test
