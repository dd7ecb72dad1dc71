/*
 * Finds out what machine the program runs on and answers later questions about its drives, memory
 * and display. ProbeSystem runs once at start-up and fills ProbeResults from DOS and BIOS calls;
 * most drive queries then read that record. Where the calls leave a drive's kind or location open,
 * the user is asked when the answer is first needed, and the answer is written back into the drive
 * table. Measurements such as free space are taken at the moment of asking, and MeasurementText
 * turns them into text for a keyword. Links to the rest of the program go through Hooks, whose
 * members may be empty.
 */
#include "engine/probe.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "engine/pending_queries.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace engine {

// Holds answers given by the user as well as probed values, so resetting it means that open
// questions may be asked again.
ProbeResultsRecord ProbeResults;
ProbeHooks Hooks;

void ResetProbeResults() {
  ProbeResults = ProbeResultsRecord{};
}

namespace {

constexpr size_t kMaxDirectoryText = 80;
constexpr uint32_t kOneMegabyte = 0x100000;

// Gives 0 for 'A' or 'a' and 25 for 'Z'. Nothing is checked here: other characters give an index
// outside the table, so test with DriveIsValid first.
size_t DriveIndex(char letter) {
  return static_cast<size_t>(common::AsciiUpper(letter) - 'A');
}

bool TypeIsRemovable(uint8_t type) {
  return type == 1 || type == kDriveRemovable || type == 0xF9 || type >= 0xFC;
}

bool TypeIsFixed(uint8_t type) {
  // A drive marked as not probed passes for fixed here, without a question to the user, but
  // CountDriveKinds leaves it out.
  return type == kDriveFixed || type == 5 || type == kDriveNotProbed || type == 0xF8;
}

/// The fixed kinds as the drive count sees them (the not-probed code aside).
bool TypeCountsAsFixed(uint8_t type) {
  return type == kDriveFixed || type == 5 || type == 0xF8;
}

// ---- what DOS says about a drive -----------------------------------------------

uint8_t DriveNumber(char letter) {
  // The DOS calls used here number drives from 1 for A, because 0 means the current drive.
  return static_cast<uint8_t>(DriveIndex(letter) + 1);
}

char CurrentDrive() {
  const char current = platform::DosGetCurrentDrive();
  // Falls back to 'A' so that the result can be used as a table index.
  return current >= 'A' && current <= 'Z' ? current : 'A';
}

/// DOS function 32h: false (AL = FFh) for a drive without a parameter block.
bool GetParameterBlock(char letter, platform::DriveParameters& block) {
  return platform::WithOutcome(platform::DosGetDriveParameters, DriveNumber(letter), block).value;
}

// ---- the questions ----------------------------------------------------------------

char AskYesNo(const std::string& question) {
  return ui::ShowPrompt(question, ui::kPromptYesNo);
}

/// The removable question for a drive of unknown kind; the answer is kept.
void AskRemovable(char letter) {
  // The question may come up in the middle of a script line, so the last prompt's answer is put
  // back afterwards and the script does not see this one.
  const char before = ui::Prompts.LastAnswer;
  const char answer =
      AskYesNo(std::string("Is drive ") + letter + " a removeable media type with a door handle?");
  ui::Prompts.LastAnswer = before;
  // Anything but 'Y' makes the drive fixed. The counts are made again because the kind has just
  // changed.
  DriveEntryOf(letter).type = answer == 'Y' ? kDriveRemovable : kDriveFixed;
  CountDriveKinds();
}

void SettleUnknownKind(char letter) {
  // The answer replaces the unknown kind, so the user is asked at most once for a drive.
  if (DriveEntryOf(letter).type == kDriveUnknown) AskRemovable(common::AsciiUpper(letter));
}

// ---- steps of the start-up probe -----------------------------------------------------

void ProbeDrivesThroughIoctl() {
  // Asks DOS two things for each letter: whether the drive is remote, then whether its medium can
  // be removed. What neither call settles stays unknown for the floppy count or the user to
  // decide.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    DriveEntry& entry = DriveEntryOf(letter);
    bool remote = false;
    const platform::DosResult<bool> asked =
        platform::WithOutcome(platform::DosIoctlIsRemote, DriveNumber(letter), remote);
    if (asked.value) {
      entry.type = kDriveUnknown;
      entry.remote = remote ? kRemoteNetwork : kRemoteLocal;
    } else {
      // Not supporting the call says nothing about the drive, so it is unknown; only the
      // invalid-drive error makes it absent. After other errors the entry keeps its starting
      // values.
      const uint16_t error = asked.outcome.io_result;
      if (error == platform::kDosInvalidFunction) entry.type = kDriveUnknown;
      if (error == platform::kDosInvalidDrive) entry.type = kDriveAbsent;
    }
    // The second question makes sense only for a drive that exists and is not on the network.
    if (entry.remote == kRemoteNetwork || entry.type == kDriveAbsent) continue;
    bool removable = false;
    // If this call fails, the kind found above stays as it is.
    if (platform::WithOutcome(platform::DosIoctlIsRemovable, DriveNumber(letter), removable).value)
      entry.type = removable ? kDriveRemovable : kDriveFixed;
  }
}

/// DOS functions 0Eh and 19h: the drive exists when selecting it makes it
/// the current drive. The current drive is selected again afterwards.
bool DriveCanBeSelected(char letter) {
  const char before = platform::DosGetCurrentDrive();
  if (!platform::DosSetCurrentDrive(letter)) return false;
  // Selecting a drive that does not exist need not report an error, so the current drive is read
  // back to see whether the change took place.
  const bool selected = platform::DosGetCurrentDrive() == letter;
  platform::DosSetCurrentDrive(before);
  return selected;
}

/// Before DOS 3.10 there is no IOCTL: a drive exists when selecting it
/// changes the current drive.
void ProbeDrivesBySelecting(char current) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    DriveEntry& entry = DriveEntryOf(letter);
    // Marked local for all letters, so DriveIsRemote answers at once and does not ask.
    entry.remote = kRemoteLocal;
    // The current drive plainly exists, and selecting it would show no change, so its kind keeps
    // the starting value.
    if (letter == current) continue;
    entry.type = DriveCanBeSelected(letter) ? kDriveUnknown : kDriveAbsent;
  }
}

// Bit 0 of the equipment word says whether there are floppy drives, bits 6 and 7 hold their number
// less one: 0x41 has bit 0 set and 1 in the upper field, which gives 2.
uint8_t FloppyCountFromEquipment() {
  const uint16_t equipment = platform::BiosEquipmentWord();
  if ((equipment & 1) == 0) return 0;
  return static_cast<uint8_t>(((equipment >> 6) & 3) + 1);
}

// Changes only drives still unknown; kinds already settled by DOS are kept.
void MakeUnknownDrives(char from, uint8_t type) {
  for (char letter = from; letter <= 'Z'; ++letter) {
    if (DriveEntryOf(letter).type == kDriveUnknown) DriveEntryOf(letter).type = type;
  }
}

bool TablePresent(char letter) {
  return DriveEntryOf(letter).type != kDriveAbsent;
}

/// What the BIOS tells about the floppy drives settles the kinds DOS left open.
void CorrectFromFloppyCount(uint16_t present_count) {
  const uint8_t floppies = ProbeResults.FloppyCount;
  // With a single floppy drive DOS offers B as a second name for A, so B is taken out of the
  // table. Whatever is still unknown beyond it must be a fixed disk.
  if (floppies == 1) {
    MakeUnknownDrives('B', kDriveFixed);
    DriveEntryOf('B').type = kDriveAbsent;
  } else if (floppies == 2 && TablePresent('B')) {
    MakeUnknownDrives('C', kDriveFixed);
  }
  // The comparisons below set the number of floppies against the number of drives present, which
  // proves nothing once network drives are among them.
  if (ProbeResults.RemoteDriveCount != 0) return;
  // If there are as many drives as floppies, all of them are floppies. If there is one more, as
  // with 2 floppies and 3 drives, C is the fixed disk. The count was taken before B could be
  // removed above.
  if (floppies == present_count) MakeUnknownDrives('A', kDriveRemovable);
  if (floppies + 1 == present_count && TablePresent('C')) DriveEntryOf('C').type = kDriveFixed;
  if (floppies > 1 && TablePresent('B')) DriveEntryOf('B').type = kDriveRemovable;
}

// DOS returns the path without drive and leading backslash, so both are added: "INST" on C becomes
// "C:\INST", and the root becomes "C:\".
std::string CurrentDirectoryText(char drive) {
  std::string below;
  platform::OutcomeOf(platform::DosGetCurrentDir, DriveNumber(drive), below);
  return std::string(1, drive) + ":\\" + below;
}

// COMSPEC names the command interpreter, as in "C:\COMMAND.COM", and its drive letter is taken as
// the boot drive. A missing, empty or odd value gives 'C'.
char BootDriveFromComspec() {
  const auto comspec = platform::EnvironmentValue("COMSPEC");
  if (!comspec || comspec->empty()) return 'C';
  const char letter = common::AsciiUpper((*comspec)[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 'C';
}

// From DOS 3.00 on a program can learn its own path, and the start directory is taken from that.
// On older versions, or without a path, the current directory stands in for it.
void SetStartDirectory() {
  const char current = CurrentDrive();
  ProbeResults.CurrentDirectory = CurrentDirectoryText(current);
  const bool dos3 = platform::DosVersionNumber() >= 300;
  const std::string& program = platform::Profile.program_path;
  if (dos3 && !program.empty()) {
    ProbeResults.StartDirectory = DirectoryOfPath(program);
    ProbeResults.StartDrive = common::AsciiUpper(program[0]);
  } else {
    ProbeResults.StartDirectory = ProbeResults.CurrentDirectory;
    ProbeResults.StartDrive = current;
  }
  // The drive letter was taken separately above, so cutting the text does not affect it.
  if (ProbeResults.StartDirectory.size() > kMaxDirectoryText) {
    ProbeResults.StartDirectory.resize(kMaxDirectoryText);
  }
  SetCommandLineVariables(Process.Parameters, dos3 ? std::string_view(program) : "");
}

void SetStartupDefaults() {
  ui::ResetAppearance();
  ui::ResetPrompts();
}

void RunHook(const std::function<void()>& hook) {
  // Calling an empty std::function would throw, so a hook that is not connected is passed over.
  if (hook) hook();
}

// ---- the ANSI console test ---------------------------------------------------------

/// DOS function 09h on the console: with the ANSI driver loaded a device
/// status request is answered through the keyboard buffer ("ESC[rr;ccR" and
/// CR); without it every byte is shown as its glyph.
void WriteDollarString(std::string_view text) {
  // The "$" ends the string for this DOS function and is not written. Text without one is taken
  // whole.
  text = text.substr(0, text.find('$'));
  constexpr std::string_view kStatusRequest = "\x1B[6n";
  size_t at = 0;
  while (at < text.size()) {
    if (platform::Profile.ansi && text.substr(at).starts_with(kStatusRequest)) {
      // Plays the part of the driver: the position is typed into the keyboard buffer and nothing
      // is shown. Row 5, column 12 gives ESC, "[05;12R" and a carriage return.
      const platform::CursorState cursor = platform::GetCursor();
      char reply[16];
      std::snprintf(reply, sizeof reply, "\x1B[%02d;%02dR\r", cursor.row, cursor.col);
      for (const char* c = reply; *c != 0; ++c) platform::TypeKey(static_cast<uint8_t>(*c));
      at += kStatusRequest.size();
      continue;
    }
    // Searching from the next character on lets an ESC that begins no status request be written
    // with the text after it, so each round moves forward.
    const size_t next = platform::Profile.ansi ? text.find('\x1B', at + 1) : std::string::npos;
    const size_t end = next == std::string::npos ? text.size() : next;
    platform::ConsoleWrite(text.substr(at, end - at));
    at = end;
  }
}

/// DOS function 06h with DL = FFh: one character; an extended key gives 0
/// first and its scan code at the next call.
void ReadDirectInput(std::string& reply) {
  uint16_t key = 0;
  // Typed-ahead keys are taken first, because that is where the driver's reply is put.
  if (!platform::Keyboard.typed.empty()) {
    key = platform::Keyboard.typed.front();
    platform::Keyboard.typed.pop_front();
  } else {
    key = platform::ReadKey();
  }
  if (platform::IsExtendedKey(key)) {
    reply += '\0';
    // The caller checks the limit of 255 only between calls, and an extended key adds two bytes.
    if (reply.size() < 255) reply += static_cast<char>(platform::ScanCode(key));
  } else {
    reply += static_cast<char>(key & 0xFF);
  }
}

}  // namespace

// ---- drive queries ------------------------------------------------------------

DriveEntry& DriveEntryOf(char letter) {
  // Returns the live entry, so writing to it changes the table. The letter may be in either case
  // but must be a valid drive letter.
  return ProbeResults.Drives[DriveIndex(letter)];
}

bool DriveIsValid(char letter) {
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

bool DriveIsAbsent(char letter) {
  // Invalid letters count as absent, which lets callers do with this one test.
  if (!DriveIsValid(letter)) return true;
  const uint8_t type = DriveEntryOf(letter).type;
  return type == kDriveNone || type == kDriveAbsent;
}

// May put a question to the user when the kind is still unknown, and so may DriveIsRemovable,
// which calls it.
bool DriveIsFixed(char letter) {
  if (!DriveIsValid(letter)) return false;
  SettleUnknownKind(letter);
  return TypeIsFixed(DriveEntryOf(letter).type);
}

bool DriveIsRemovable(char letter) {
  if (!DriveIsValid(letter)) return false;
  // DriveIsFixed has to run first: it settles an unknown kind, and the type read below is then the
  // final one.
  if (DriveIsFixed(letter) || DriveIsAbsent(letter)) return false;
  return TypeIsRemovable(DriveEntryOf(letter).type);
}

// Drives known to be local or remote are answered from the table. Otherwise the user is asked and
// the answer stored, so the question comes once.
bool DriveIsRemote(char letter) {
  if (!DriveIsValid(letter) || DriveIsAbsent(letter)) return false;
  DriveEntry& entry = DriveEntryOf(letter);
  if (entry.remote == kRemoteLocal) return false;
  if (entry.remote == kRemoteNetwork) return true;
  const char answer =
      AskYesNo(std::string("Is drive ") + common::AsciiUpper(letter) + " a remote network drive?");
  entry.remote = answer == 'Y' ? kRemoteNetwork : kRemoteLocal;
  return entry.remote == kRemoteNetwork;
}

bool DriveIsRamDisk(char letter) {
  // A remote drive is ruled out first and never reaches DiskClass, which depends on a drive
  // parameter block.
  return !DriveIsRemote(letter) && DiskClass(letter) == DiskKind::kRamDisk;
}

// With accept_hard_disk set, a drive that looks like an ordinary hard disk is also taken for one.
bool DriveIsBernoulli(char letter, bool accept_hard_disk) {
  const DiskKind kind = DiskClass(letter);
  return kind == DiskKind::kBernoulli || (accept_hard_disk && kind == DiskKind::kHardDisk);
}

DiskKind DiskClass(char letter) {
  // Set to 0 because the other overload leaves it untouched for an invalid letter.
  char real = 0;
  return DiskClass(letter, real);
}

// Classifies a drive from its DOS parameter block. The order of the tests matters: substitution
// and the single FAT are looked at before the media byte, which would otherwise decide alone.
// real_drive is the drive itself unless the letter is substituted.
DiskKind DiskClass(char letter, char& real_drive) {
  if (!DriveIsValid(letter)) return DiskKind::kInvalid;
  letter = common::AsciiUpper(letter);
  real_drive = letter;
  platform::DriveParameters block;
  if (!GetParameterBlock(letter, block)) return DiskKind::kInvalid;
  // The block counts drives from 0 and names the drive that really holds the data. If D stands for
  // a directory on C, the block says 2, which gives 'C'.
  if (block.drive_number + 'A' != letter) {
    real_drive = static_cast<char>(block.drive_number + 'A');
    return DiskKind::kSubstituted;
  }
  const uint8_t media = block.media_descriptor;
  // DOS disks normally carry two copies of the FAT; a single copy marks a RAM disk.
  if (block.fat_count == 1) return DiskKind::kRamDisk;
  if (media == 0xF8) return DiskKind::kHardDisk;
  // A 360 KB floppy shares this media byte but has 2 sectors per FAT, so any other size tells the
  // two apart.
  if (media == 0xFD && block.sectors_per_fat != 2) return DiskKind::kBernoulli;
  if (media < 0xF9) {
    // Clusters are numbered from 2, so the 2847 clusters of a 1.44 MB floppy end at 2848.
    return media == 0xF0 && block.highest_cluster == 2848 ? DiskKind::k144MbFloppy
                                                          : DiskKind::kUnknown;
  }
  // Sorts the remaining floppies by their last cluster number: a 360 KB disk has 354 clusters,
  // numbered 2 to 355.
  switch (block.highest_cluster) {
    case 355:
      return DiskKind::k360KbFloppy;
    case 714:
    case 1423:
      return DiskKind::k720KbFloppy;
    case 2372:
      return DiskKind::k12MbFloppy;
    default:
      return DiskKind::kOtherFloppy;
  }
}

void CountDriveKinds() {
  // Starts from zero each time, so it can be called again whenever a drive's kind changes.
  ProbeResults.RemovableDriveCount = 0;
  ProbeResults.FixedDriveCount = 0;
  for (const DriveEntry& entry : ProbeResults.Drives) {
    if (TypeIsRemovable(entry.type)) ++ProbeResults.RemovableDriveCount;
    if (TypeCountsAsFixed(entry.type)) ++ProbeResults.FixedDriveCount;
  }
}

// ---- the start-up probe ---------------------------------------------------------

std::string ProbeProcessorClass() {
  // The 8086 and 80186 families show the top flag bit as set, later processors do not. They differ
  // in shifts: an 8086 shifts 33 times and leaves 0, while an 80186 uses only the low 5 bits of
  // the count, shifts once and leaves 0xFFFE.
  if (platform::CpuFlagsAfterDosCall() & 0x8000) {
    return platform::CpuShiftLeft(0xFFFF, 0x21) == 0 ? "808X" : "8018X";
  }
  // In real mode an 80286 keeps bits 12 to 14 of the flags clear, while an 80386 lets them be set.
  // Later processors also come out as "80386".
  return (platform::CpuFlagsAfterSettingBits12To14() & 0x7000) == 0 ? "80286" : "80386";
}

// Goes from the newest source of information to the oldest: the display combination call, then the
// EGA information call, then the video mode. Whatever ends up monochrome is examined further to
// tell a Hercules card from an MDA.
std::string ProbeDisplayAdapter() {
  enum class Display { kNone, kMono, kCga, kMcga, kEga, kVga, kPgc };
  Display display = Display::kNone;
  switch (platform::BiosDisplayCombination()) {
    case 1:
      display = Display::kMono;
      break;
    case 2:
      display = Display::kCga;
      break;
    case 4:
    case 5:
      display = Display::kEga;
      break;
    case 6:
      display = Display::kPgc;
      break;
    case 7:
    case 8:
      display = Display::kVga;
      break;
    case 10:
    case 11:
    case 12:
      display = Display::kMcga;
      break;
    default:
      break;
  }
  // Reached when the BIOS does not know the call or gives a code not listed above. After this
  // block the display is always decided.
  if (display == Display::kNone) {
    if (platform::BiosEgaInformationAnswers())
      display = Display::kEga;
    else
      display = platform::BiosVideoMode() == 7 ? Display::kMono : Display::kCga;
  }
  switch (display) {
    case Display::kCga:
      return "CGA";
    case Display::kMcga:
      return "MCGA";
    case Display::kEga:
      return "EGA";
    case Display::kVga:
      return "VGA";
    case Display::kPgc:
      return "PGC";
    default:
      break;
  }
  // A Hercules card shows itself by the retrace bit of its status port.
  if (((platform::BiosEquipmentWord() >> 4) & 3) == 3) {
    // Bit 7 of the port changes with the vertical retrace on a Hercules card and stands still on
    // an MDA. It is read up to 32768 times, so that a change has time to appear.
    const uint8_t first = platform::HerculesStatusPort(0);
    for (uint32_t read = 1; read < 32768; ++read) {
      const uint8_t status = platform::HerculesStatusPort(read);
      if ((status ^ first) & 0x80) {
        // Bits 4 to 6 tell the models apart: a status of 0xD0 gives 5, the InColor card.
        switch ((status >> 4) & 7) {
          case 5:
            return "Hercules InColor";
          case 1:
            return "HGC Plus";
          default:
            return "HGC";
        }
      }
    }
  }
  return "MDA";
}

// The order matters: the table is filled first, then the remote and present drives are counted,
// because the floppy correction needs both numbers. The kinds are counted last, when they have
// stopped changing.
void ProbeDrives() {
  for (DriveEntry& entry : ProbeResults.Drives) entry = DriveEntry{};
  const char current = CurrentDrive();
  if (platform::DosVersionNumber() >= 310)
    ProbeDrivesThroughIoctl();
  else
    ProbeDrivesBySelecting(current);
  // Drive A is set whatever the probe found, so it can never raise the removable question.
  DriveEntryOf('A').type = kDriveRemovable;
  ProbeResults.RemoteDriveCount = 0;
  uint16_t present = 0;
  for (const DriveEntry& entry : ProbeResults.Drives) {
    if (entry.remote == kRemoteNetwork) ++ProbeResults.RemoteDriveCount;
    if (entry.type != kDriveAbsent) ++present;
  }
  ProbeResults.FloppyCount = FloppyCountFromEquipment();
  CorrectFromFloppyCount(present);
  CountDriveKinds();
}

// Adds a drive named on the command line that the probe did not find. For a drive already in the
// table nothing is asked or changed.
void RegisterCommandLineDrive(char drive) {
  if (!DriveIsValid(drive) || !DriveIsAbsent(drive)) return;
  const char letter = common::AsciiUpper(drive);
  DriveEntry& entry = DriveEntryOf(letter);
  AskRemovable(letter);
  entry.remote = kRemoteLocal;
  // Whether the drive is remote is worth asking only for a fixed one on a machine with network
  // drives. Any answer but 'N' leaves it local.
  if (TypeIsFixed(entry.type) && ProbeResults.RemoteDriveCount > 0) {
    const char answer =
        AskYesNo(std::string("Is drive ") + letter + " a local (NOT a remote network) drive?");
    if (answer == 'N') entry.remote = kRemoteNetwork;
  }
}

bool DisplayIsMonochrome(std::string_view adapter) {
  const uint8_t code = platform::BiosDisplayCombination();
  // Searching for "HGC" also catches "HGC Plus". "Hercules InColor" does not contain it and counts
  // as monochrome only through video mode 7.
  return (adapter == "MCGA" && code == 0x0B) || (adapter == "VGA" && code == 0x07) ||
         platform::BiosVideoMode() == 7 || adapter.find("HGC") != std::string_view::npos;
}

// Keeps the separator: "C:\INST\SETUP.EXE" gives "C:\INST\" and "A:SETUP.EXE" gives "A:". A bare
// file name gives an empty text.
std::string DirectoryOfPath(std::string_view path) {
  const size_t slash = path.find_last_of("\\:");
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

// Runs the whole start-up probe in an order that its steps depend on. Appearance and prompts are
// reset before the drives are probed, because a command-line drive may lead to questions on the
// screen. The boot drive has to be known before the system file names are set, and the adapter
// before the colours are chosen.
void ProbeSystem() {
  // Allocation failures are reported by the callers, not by stopping the
  // program: nothing to set up for that here.
  const bool monochrome_switch = ui::Look.MonochromeMode;
  ResetProbeResults();
  Variables.InstallationDirectory.clear();
  RunHook(Hooks.reset_installation_directory);
  ProbeResults.ProcessorClass = ProbeProcessorClass();
  SetStartupDefaults();
  SetStartDirectory();
  const int dos = platform::DosVersionNumber();
  const uint8_t model = platform::Profile.machine_model;
  // Decides for the whole run whether extended memory is measured; while it is false, both
  // extended memory functions return 0.
  ProbeResults.ExtendedMemoryProbe = dos >= 300 && dos < 500 && (model == 0xFC || model == 0xF8);
  ProbeDrives();
  // '0' means that no drive was named on the command line.
  if (Process.CommandLineDrive != '0') RegisterCommandLineDrive(Process.CommandLineDrive);
  ProbeResults.CoprocessorPresent = (platform::BiosEquipmentWord() & 2) != 0;
  ui::InstallMenuKeys();
  RunHook(Hooks.install_exit_hook);
  ProbeResults.BootDrive = BootDriveFromComspec();
  if (Hooks.set_system_file_names) Hooks.set_system_file_names(ProbeResults.BootDrive);
  ProbeResults.DisplayAdapter = ProbeDisplayAdapter();
  ui::Look.DisplayAdapter = ProbeResults.DisplayAdapter;
  // The switch was read before the appearance was reset, so a monochrome setting made earlier
  // holds even on a colour display.
  ui::Look.MonochromeMode = monochrome_switch || DisplayIsMonochrome(ProbeResults.DisplayAdapter);
  if (ui::Look.MonochromeMode) ui::ApplyMonochromeColourSet();
}

// ---- machine tests made when asked ----------------------------------------------

bool EnhancedKeyboardPresent() {
  return (platform::BiosKeyboardStatus96() & 0x10) != 0;
}

bool NovellLoaded() {
  return platform::NetworkShellPresenceAh() == 0;
}

bool MicroChannelPresent() {
  const auto feature = platform::BiosFeatureByte1();
  // A machine that cannot supply the feature byte counts as having no Micro Channel.
  return feature && (*feature & 0x02) != 0;
}

bool NetworkPresent() {
  // Rests on the count made by ProbeDrives, so it is false until that has run.
  return ProbeResults.RemoteDriveCount > 0;
}

// Sends a cursor position request and looks for the beginning of a reply in the keyboard buffer.
// The screen cells and the cursor are put back afterwards, whether or not a driver answered.
bool AnsiLoaded() {
  // Keys typed earlier could be taken for the reply, so they are thrown away first.
  platform::FlushKeys();
  // The request shows as glyphs when no driver takes it: keep the cells it
  // may cover (five, running on into the next row) and the cursor.
  const platform::CursorState cursor = platform::GetCursor();
  const int first = platform::CellIndex(cursor.row, cursor.col);
  std::vector<platform::Cell> kept;
  // Near the lower right corner fewer than five cells are left, and only those are kept.
  for (int i = first; i < first + 5 && i < platform::kScreenCells; ++i) {
    kept.push_back(platform::Screen.cells[static_cast<size_t>(i)]);
  }
  WriteDollarString("\x1B[6n$");
  std::string reply;
  while (reply.size() < 255 && platform::KeyPressed()) ReadDirectInput(reply);
  for (size_t i = 0; i < kept.size(); ++i) {
    const int index = first + static_cast<int>(i);
    // Turns the cell index back into a row and column counted from 1: an index equal to
    // kScreenCols is row 2, column 1.
    platform::WriteCell(index / platform::kScreenCols + 1, index % platform::kScreenCols + 1,
                        kept[i]);
  }
  platform::RestoreCursor(cursor);
  // Two characters are enough to know the reply; the position itself is not needed.
  return reply.size() >= 2 && reply[0] == '\x1B' && reply[1] == '[';
}

bool ExpandedMemoryDriverPresent() {
  return platform::EmsDriverPresent();
}

// ---- measurements -----------------------------------------------------------------

int32_t MainMemoryKb() {
  return platform::Profile.memory_kb;
}

int32_t ExtendedMemoryKb() {
  return ProbeResults.ExtendedMemoryProbe ? platform::Profile.extended_kb : 0;
}

namespace {

uint16_t WordAt(const std::string& bytes, size_t offset) {
  // The low byte comes first: 0x00 0x02 gives 0x0200, or 512. The casts keep bytes from 0x80 up
  // from turning negative and filling the high byte. Both bytes must lie within the text.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

uint32_t DoubleWordAt(const std::string& bytes, size_t offset) {
  return WordAt(bytes, offset) | static_cast<uint32_t>(WordAt(bytes, offset + 2)) << 16;
}

}  // namespace

// Works out how much extended memory is free in one of two ways: from the table an EMM control
// block keeps, or by stepping over RAM disks from 1 MB upwards. Only the disks found in an
// unbroken row are seen.
int32_t ExtendedMemoryAvailableKb() {
  if (!ProbeResults.ExtendedMemoryProbe || platform::Profile.extended_kb == 0) return 0;
  const int64_t end = kOneMegabyte + int64_t{platform::Profile.extended_kb} * 1024;
  const std::string control = platform::ReadExtendedMemory(kOneMegabyte, 1024);
  if (control.starts_with("MICROSOFT EMM CTRL")) {
    // Entries are 10 bytes long. The first one that begins with zero shows that the table still
    // has room, and the size is then read from the header; a full table gives 0. The last entry
    // starts at 1008, so the reads stay within the 1024 bytes.
    for (size_t entry = 0; entry < 95; ++entry) {
      if (DoubleWordAt(control, 0x44 + entry * 10) == 0) return WordAt(control, 0x34);
    }
    return 0;
  }
  // Walk the RAM disks that sit at the bottom of extended memory.
  int64_t address = kOneMegabyte;
  while (address < end) {
    const std::string header = platform::ReadExtendedMemory(static_cast<uint32_t>(address), 24);
    // The first block without the signature ends the chain, and free memory starts there.
    if (header.substr(3, 5) != "VDISK") break;
    const uint16_t bytes_per_sector = WordAt(header, 11);
    const uint16_t sectors = WordAt(header, 19);
    // Such a header gives no size to step over. Clearing the flag makes ExtendedMemoryKb return 0
    // from now on as well.
    if (bytes_per_sector == 0 && sectors == 0) {
      ProbeResults.ExtendedMemoryProbe = false;
      return 0;
    }
    // Sector size times sector count is the length of the RAM disk: 512 times 720 moves on by
    // 368640 bytes, or 360 KB.
    address += int64_t{bytes_per_sector} * sectors;
  }
  if (address >= end) return 0;
  // Subtracting 24 bytes costs a whole kilobyte through rounding: 1024 KB without RAM disks gives
  // 1023.
  const int64_t free_kb = (end - address - 24) / 1024;
  return free_kb > 0 ? static_cast<int32_t>(free_kb) : 0;
}

// Without a driver there are 0 pages; with a driver whose page call gives no value the result is
// 65535, so the two cases can be told apart.
int32_t ExpandedPagesTotal() {
  if (!platform::EmsDriverPresent()) return 0;
  return platform::EmsPageCountCall().value_or(65535);
}

int32_t FreeEnvironmentBytes() {
  if (!platform::Profile.environment_found) return 0;
  const int64_t size = platform::EnvironmentBlockSize();
  // Both this line and the result take off one byte: a block size of 160 with 61 bytes in the
  // block gives 160 - 60 - 1 = 99.
  const int64_t used = static_cast<int64_t>(platform::EnvironmentBlock().size()) - 1;
  // A profile may describe more strings than its block holds; DOS never
  // would, and the answer does not go below nothing.
  return static_cast<int32_t>(std::max<int64_t>(0, size - used - 1));
}

// Must pass before a drive's space is read. An absent drive is a fatal script error. A failed
// media check leads to the quit dialogue, and when that returns the check is made again, so the
// function returns only once the medium is accepted.
void SpaceCheck(char letter) {
  letter = common::AsciiUpper(letter);
  if (DriveIsAbsent(letter)) platform::ReportFatalError("space check for an invalid drive");
  if (!Hooks.check_media) return;
  while (!Hooks.check_media(letter)) ui::QuitInstallation(true);
}

namespace {

/// DOS function 36h for a drive: total or free bytes, -1 when it fails.
int32_t DriveSpaceBytes(char letter, bool total) {
  // Makes sure of the drive and its medium first, which may hold the program at a dialogue.
  SpaceCheck(letter);
  platform::DriveSpace space;
  if (!platform::WithOutcome(platform::DosGetFreeSpace, DriveNumber(letter), space).value)
    return -1;
  const uint64_t bytes = total ? space.total_bytes() : space.free_bytes();
  // The result is a signed 32-bit number, so larger drives are reported as 2147483647. A drive of
  // 3 GB, 3221225472 bytes, would otherwise turn negative and look like a failure.
  return static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX));
}

}  // namespace

int32_t DriveTotalBytes(char letter) {
  return DriveSpaceBytes(letter, true);
}

int32_t DriveFreeBytes(char letter) {
  return DriveSpaceBytes(letter, false);
}

std::string DosVersionText() {
  // The minor number is written without padding: 3 and 30 give "3.30", 5 and 0 give "5.0".
  return std::to_string(platform::Profile.dos_major) + "." +
         std::to_string(platform::Profile.dos_minor);
}

std::string EmsVersionText() {
  const auto bcd = platform::EmsDriverPresent() ? platform::EmsVersionCall() : std::nullopt;
  if (!bcd) return "0.0";
  // The version comes as two decimal digits in one byte: 0x32 gives "3.2".
  return std::to_string(*bcd >> 4) + "." + std::to_string(*bcd & 15);
}

// Takes only the measurement asked for, which matters because the two drive keywords may stop at a
// dialogue. The drive is used by those two alone. An unknown keyword comes back as written, cut to
// 14 characters.
std::string MeasurementText(std::string_view keyword, char drive) {
  const std::string word = common::AsciiUpperCase(keyword);
  int32_t value = 0;
  if (word == "FREESPACEONDRIVE")
    value = DriveFreeBytes(drive);
  else if (word == "TOTALSPACEONDRIVE")
    value = DriveTotalBytes(drive);
  else if (word == "FREEENVIRONMENTBYTES")
    value = FreeEnvironmentBytes();
  else if (word == "EXTENDEDMEMORYPRESENT")
    value = ExtendedMemoryKb();
  else if (word == "EXTENDEDMEMORYAVAILABLE")
    value = ExtendedMemoryAvailableKb();
  else if (word == "MAINMEMORY")
    value = MainMemoryKb();
  else if (word == "EXPANDEDMEMORYPAGESACTIVE")
    value = ExpandedPagesTotal();
  else if (word == "DOSERRORCODE")
    value = LastStartResult();
  else if (word == "DOSEXITCODE")
    value = LastExitCode();
  else if (word == "QUESIZE")
    value = QueueSizeForQuesize();
  else
    return std::string(keyword.substr(0, 14));
  return common::GroupThousands(value);
}

}  // namespace engine
