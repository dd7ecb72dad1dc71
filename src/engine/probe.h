// The start-up probe and the measurements: what the installer learns about
// the machine once at start (processor, display adapter, coprocessor, the
// drive table, the start drive and directory) and what it measures each time
// it is asked (memory, disk space, versions, free environment bytes).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// Drive type codes of the drive table.
enum DriveType : uint8_t {
  kDriveNone = 0,          // not present
  kDriveRemovable = 2,     // removable (1, F9h, FCh..FFh count as removable too)
  kDriveFixed = 3,         // fixed (5 and F8h count as fixed too)
  kDriveUnknown = 0x88,    // present, kind not known: the user is asked when it matters
  kDriveNotProbed = 0x99,  // counts as present and fixed
  kDriveAbsent = 0xCD,     // not present
};

/// Remote flag values of the drive table.
enum RemoteFlag : uint8_t {
  kRemoteLocal = 0,
  kRemoteNetwork = 1,
  kRemoteUnknown = 0x99,  // the user is asked when it matters
};

struct DriveEntry {
  uint8_t type = kDriveNotProbed;
  uint8_t remote = kRemoteUnknown;
  uint8_t spare = 0;  // used by the drive selection
};

struct ProbeResultsRecord {
  std::string ProcessorClass;  // "808X", "8018X", "80286", "80386"
  std::string DisplayAdapter;  // one of the nine adapter texts
  bool CoprocessorPresent = false;
  std::array<DriveEntry, 26> Drives{};  // A..Z
  uint16_t RemoteDriveCount = 0;
  uint16_t RemovableDriveCount = 0;
  uint16_t FixedDriveCount = 0;
  char StartDrive = 'A';       // the install-from drive until the script assigns one
  std::string StartDirectory;  // at most 80 characters
  // Kept beside the record for the Parts that read them:
  char BootDrive = 'C';              // drive of COMSPEC at start (until [BootDrive] is assigned)
  std::string CurrentDirectory;      // the current directory at start ("A:\")
  uint8_t FloppyCount = 0;           // from the equipment word
  bool ExtendedMemoryProbe = false;  // DOS 3 or 4 on an AT-class model byte
};

extern ProbeResultsRecord ProbeResults;

/// Puts the record back as before the probe (for tests).
void ResetProbeResults();

/// Class of the disk in a drive.
enum class DiskKind : uint8_t {
  k360KbFloppy,
  k720KbFloppy,
  k12MbFloppy,
  k144MbFloppy,
  kOtherFloppy,
  kBernoulli,
  kHardDisk,
  kRamDisk,
  kSubstituted,
  kUnknown,
  kInvalid,
};

/// Operations of other modules that the probe calls. Each one left empty is
/// skipped; main (or the module itself) fills them in.
struct ProbeHooks {
  // Start-up settings of modules that have no reset of their own yet; the
  // appearance, prompts, completion status and command-line variables are
  // reset directly.
  std::function<void()> reset_installation_directory;          // beyond [InstallationDirectory]
  std::function<void()> install_exit_hook;                     // the run-time error screen
  std::function<void(char boot_drive)> set_system_file_names;  // CONFIG.SYS, AUTOEXEC.BAT, WIN.INI
  // Before disk space is measured: the medium check; false when the user gave up.
  std::function<bool(char drive)> check_media;
  // QUESIZE: QueuedBytes(false, true, true) of the file queue.
  std::function<int32_t()> queued_bytes;
};

extern ProbeHooks Hooks;

// ---- the start-up probe ------------------------------------------------------

/// Runs once at start-up, after the command line has been read and before the
/// script is loaded: fills ProbeResults and sets the start-up defaults.
void ProbeSystem();

/// The steps of ProbeSystem, each usable on its own.
std::string ProbeProcessorClass();
std::string ProbeDisplayAdapter();
/// Fills the drive table and its counts.
void ProbeDrives();
/// Registers an ON DRIVE drive that the table calls absent.
void RegisterCommandLineDrive(char drive);
/// MonochromeMode for the mono displays (mono VGA/MCGA, mode 7, Hercules).
bool DisplayIsMonochrome(std::string_view adapter);
/// The drive part and the directory part of a DOS path ("A:\SETUP\").
std::string DirectoryOfPath(std::string_view path);

// ---- drive queries -------------------------------------------------------------

bool DriveIsValid(char letter);
bool DriveIsAbsent(char letter);
/// Type 88h asks the user once whether the drive is removable.
bool DriveIsFixed(char letter);
bool DriveIsRemovable(char letter);
/// An unknown remote flag asks the user once.
bool DriveIsRemote(char letter);
bool DriveIsRamDisk(char letter);
bool DriveIsBernoulli(char letter, bool accept_hard_disk);
DiskKind DiskClass(char letter);
/// DiskClass, and for a substituted drive the real drive letter.
DiskKind DiskClass(char letter, char& real_drive);
/// Recounts the removable and fixed drives of the table.
void CountDriveKinds();
/// The entry of a valid letter (either case).
DriveEntry& DriveEntryOf(char letter);

// ---- machine tests made when asked ----------------------------------------------

bool EnhancedKeyboardPresent();
bool NovellLoaded();
bool MicroChannelPresent();
/// True when the start-up probe found a remote drive.
bool NetworkPresent();
/// The ANSI console test: a device status request answered by the console.
bool AnsiLoaded();
bool ExpandedMemoryDriverPresent();

// ---- measurements ------------------------------------------------------------

int32_t MainMemoryKb();
int32_t ExtendedMemoryKb();
int32_t ExtendedMemoryAvailableKb();
int32_t ExpandedPagesTotal();
int32_t FreeEnvironmentBytes();
/// The space check (fatal "space check for an invalid drive" for an absent
/// drive; the medium check), then the drive's size; -1 when DOS cannot tell.
int32_t DriveTotalBytes(char letter);
int32_t DriveFreeBytes(char letter);
/// The space check alone.
void SpaceCheck(char letter);
/// DOS major + "." + minor as DOS gives it: "3.30", "5.0", "6.22".
std::string DosVersionText();
/// The EMS version from its BCD answer ("4.0"); "0.0" without a driver.
std::string EmsVersionText();

/// The number assignment's measurement: the value with a comma before every
/// group of three digits for a measurement keyword, else the keyword itself
/// (at most 14 characters). `drive` is read by the two space keywords.
std::string MeasurementText(std::string_view keyword, char drive);

}  // namespace engine
