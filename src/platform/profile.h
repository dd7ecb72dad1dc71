// The machine profile of the virtual DOS machine: what the BIOS, DOS and the
// resident drivers would report on the machine being imitated. It is set from
// a profile file (--machine FILE, INI lines "key = value") and single values
// (--set KEY=VALUE); every key has a default that makes a plain run work. The
// BIOS- and DOS-shaped answers below are derived from it, so the probes run
// their own decision rules on top of these values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class CpuClass : uint8_t { k808X, k8018X, k80286, k80386 };

/// The nine display adapters the installer tells apart.
enum class VideoAdapter : uint8_t {
  kMDA,
  kHGC,
  kHGCPlus,
  kHerculesInColor,
  kCGA,
  kMCGA,
  kEGA,
  kVGA,
  kPGC,
};

/// How a drive answers the IOCTL queries: "is it remote" (4409h) and "is the
/// medium removable" (4408h). A failing query leaves DOS's view of the drive
/// unknown, as an old device driver does.
enum class IoctlAnswer : uint8_t { kAnswers, kRemoteQueryFails, kRemovableQueryFails, kBothFail };

constexpr int kAutoHercules = -1;
constexpr int kNoHercules = -2;

/// Some further keys may be "auto": derived from the adapter; std::nullopt
/// in those fields means auto.
struct MachineProfile {
  // ---- the fixed keys --------------------------------------------------------
  CpuClass cpu = CpuClass::k80386;          // cpu
  VideoAdapter video = VideoAdapter::kVGA;  // video
  bool mono_monitor = false;                // mono_monitor
  std::optional<uint8_t> video_mode;        // video_mode (unset: see StartVideoMode)
  bool coprocessor = true;                  // coprocessor
  uint8_t floppies = 2;                     // floppies (0..4)
  bool enhanced_keyboard = true;            // keyboard = enhanced | standard
  uint8_t dos_major = 6;                    // dos_version = major.minor
  uint8_t dos_minor = 22;                   //   (3.3 and 3.30 both give minor 30)
  uint16_t memory_kb = 640;                 // memory_kb
  uint32_t free_memory = 480000;            // free_memory, bytes
  uint16_t extended_kb = 3072;              // extended_kb
  uint8_t machine_model = 0xFC;             // machine_model, hexadecimal
  uint8_t ems_version_bcd = 0;              // ems_version (4.0 is 40h; 0 = no driver)
  uint16_t ems_pages = 0;                   // ems_pages
  uint16_t environment_size = 512;          // environment_size, bytes
  bool microchannel = false;                // microchannel
  bool novell = false;                      // novell
  bool ansi = false;                        // ansi
  /// command_processor: the machine provides the command processor that
  /// COMSPEC names, and shows its file there (no: only a file on the drive).
  bool command_processor = true;
  /// env.NAME: the DOS environment in block order (names upper case).
  std::vector<std::pair<std::string, std::string>> environment = {{"COMSPEC", "C:\\COMMAND.COM"},
                                                                  {"PATH", "C:\\DOS"}};

  // ---- further keys: the BIOS and DOS values behind the probes ---------------
  /// display_code: the active display combination code of INT 10h AX=1A00h;
  /// 0 = the BIOS lacks the function. Auto: 1 for the mono adapters, 2 CGA,
  /// 4 EGA (5 on a mono monitor), 6 PGC, 8 VGA (7 mono), 0Ch MCGA (0Bh mono).
  std::optional<uint8_t> display_code;
  /// ega_bios: INT 10h function 12h BL=10h answers. Auto: EGA and VGA.
  std::optional<bool> ega_bios;
  /// equipment_video: equipment word bits 4-5 (3 = 80-column monochrome).
  /// Auto: 3 for MDA and the Hercules cards, else 2.
  std::optional<uint8_t> equipment_video;
  /// hercules_id: bits 4-6 of port 3BAh on a card whose retrace bit (bit 7)
  /// changes; "none" (kNoHercules) for no such card. Auto (kAutoHercules):
  /// HGC 0, HGC Plus 1, InColor 5, none for the others.
  int hercules_id = kAutoHercules;
  /// program_path: the program's own DOS path (zeroth parameter).
  std::string program_path = "A:\\VANTIDOR.EXE";
  /// ems_fails: the expanded memory manager answers its calls with an error.
  bool ems_fails = false;
  /// emm_ctrl: extended memory begins with a "MICROSOFT EMM CTRL" block (an
  /// old extended memory manager); emm_ctrl_kb is its free-size word at 34h
  /// and emm_ctrl_free_handle tells whether one of its 95 entries is free.
  bool emm_ctrl = false;
  uint16_t emm_ctrl_kb = 0;
  bool emm_ctrl_free_handle = true;
  /// vdisk: the RAM disks chained from 1 MB, sizes in KB in chain order
  /// ("64, 128"); a size of 0 is a damaged header (both size words 0).
  std::vector<uint16_t> vdisk_kb;
  /// environment_found: the primary command interpreter's memory block can be
  /// found through the INT 2Eh vector (no: free environment bytes read 0).
  bool environment_found = true;
  /// ioctl.L = answers | remote_fails | removable_fails | fails.
  std::array<IoctlAnswer, 26> ioctl = {};
  /// subst.L = M: drive L is a SUBST of a directory on drive M (0 = none).
  std::array<char, 26> subst = {};
};

extern MachineProfile Profile;

/// Puts every key back to its default.
void ResetProfile();

/// Reads a profile file on top of the current values. On a failure nothing
/// changes and `error` names the file, the line and the key or value at fault.
bool LoadProfileFile(const std::string& path, std::string& error);
/// Reads profile text (the contents of a profile file); `origin` names it in
/// error messages.
bool LoadProfileText(std::string_view text, std::string_view origin, std::string& error);
/// One "KEY=VALUE" setting (--set). Blanks around key and value are ignored.
bool SetProfileValue(std::string_view setting, std::string& error);
/// One key and value; false with `error` for an unknown key or a bad value.
bool SetProfileKey(std::string_view key, std::string_view value, std::string& error);

/// The canonical text of a key's current value ("auto" for undecided keys);
/// empty optional for an unknown key.
std::optional<std::string> ProfileValueText(std::string_view key);
/// Every fixed and further key name, in table order (env.NAME, ioctl.L and
/// subst.L are families and not listed).
const std::vector<std::string>& ProfileKeyNames();

// ---- typed getters ----------------------------------------------------------

std::string_view CpuClassText(CpuClass cpu);
/// "MDA", "HGC", "HGC Plus", "Hercules InColor", "CGA", "MCGA", "EGA", "VGA", "PGC".
std::string_view VideoAdapterText(VideoAdapter adapter);
/// The adapter for a text (case and blanks ignored; HGCPLUS and
/// HERCULESINCOLOR accepted); nullopt when none.
std::optional<VideoAdapter> VideoAdapterByText(std::string_view text);

/// major * 100 + minor (DOS 3.30 is 330, DOS 5.0 is 500).
int DosVersionNumber();
/// The value of a DOS environment variable (name compared in upper case).
std::optional<std::string> EnvironmentValue(std::string_view name);
/// The environment block: NAME=VALUE strings in order, each ended by a zero
/// byte, and the empty string that ends the block.
std::string EnvironmentBlock();
/// The environment block's allocated size: environment_size rounded up to
/// whole paragraphs, as DOS allocates it.
uint32_t EnvironmentBlockSize();

// ---- what the BIOS and DOS answer on this machine ---------------------------

/// The equipment word (INT 11h, 0040:0010): bit 0 floppies present, bit 1
/// coprocessor, bits 4-5 initial video, bits 6-7 floppy count - 1.
uint16_t BiosEquipmentWord();
/// The keyboard status byte at 0040:0096 (bit 4: 101/102-key keyboard).
uint8_t BiosKeyboardStatus96();
/// INT 10h AX=1A00h: the active display combination code, 0 when unsupported.
uint8_t BiosDisplayCombination();
/// INT 10h function 12h BL=10h answers (an EGA-class BIOS).
bool BiosEgaInformationAnswers();
/// Port 3BAh at the n-th read: bit 7 toggles on a Hercules card, bits 4-6
/// carry its identification.
uint8_t HerculesStatusPort(uint32_t read_number);
/// INT 15h function C0h: the feature byte at offset 5 of the configuration
/// table; nullopt when the call fails (never on this machine).
std::optional<uint8_t> BiosFeatureByte1();
/// INT 10h function 0Fh: the current video mode (the screen's mode).
uint8_t BiosVideoMode();
/// The video mode the machine starts in: video_mode when given, else the
/// adapter's own: 7 for MDA and the Hercules cards (no other mode is theirs), 3.
uint8_t StartVideoMode();
/// Puts the machine into its state at power-on from the profile: the
/// screen's video mode. Main calls it once the options are read.
void StartMachineFromProfile();
/// DOS function EAh AL=0 (network shell presence): the returned AH.
uint8_t NetworkShellPresenceAh();
/// The expanded memory manager's device "EMMXXXX0" can be opened.
bool EmsDriverPresent();
/// Expanded memory function 46h: the BCD version; nullopt when it fails.
std::optional<uint8_t> EmsVersionCall();
/// Expanded memory function 42h: total pages; nullopt when it fails.
std::optional<uint16_t> EmsPageCountCall();
/// INT 15h function 87h: bytes of extended memory at a physical address
/// (from 1 MB); what lies beyond the chain of blocks reads as zeros.
std::string ReadExtendedMemory(uint32_t address, uint32_t count);

/// The processor's answers to the tests that tell its class apart.
/// The flags register after a DOS call (bit 15 stays set on the 8086 family).
uint16_t CpuFlagsAfterDosCall();
/// SHL of a 16-bit value by a count; the 8086 does not mask the count to 5 bits.
uint16_t CpuShiftLeft(uint16_t value, uint8_t count);
/// The flags read back after loading them with bits 12-14 set (clear on a 286).
uint16_t CpuFlagsAfterSettingBits12To14();

}  // namespace platform
