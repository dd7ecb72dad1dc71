// Inside the child's DOS file and console services: the state they keep
// between calls and the helpers their files share. The services answer the
// INT 21h calls of a child through the machine's DOS file layer (dosfs.h),
// console, keyboard and clock, never through a host call of their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child/cpu_state.h"
#include "platform/dosfs.h"

namespace platform::child {

/// A machine handle held by job file tables: DOS's system file table entry.
struct SharedFile {
  int holders = 0;          // job file table entries that name it
  bool no_inherit = false;  // opened with bit 7 of the access mode
  bool written = false;     // written since it was opened (IOCTL 4400h bit 6)
  char drive = 0;           // the drive it is on
};

/// A search of 4Eh that 4Fh may go on with, found again through the id that
/// 4Eh left in the reserved bytes of the DTA.
struct ActiveSearch {
  uint16_t psp = 0;
  SearchRecord record;
};

/// The DTA as the program gave it (1Ah), so that 2Fh gives back the same
/// segment and offset.
struct DtaPointer {
  uint32_t linear = 0;
  uint16_t segment = 0;
  uint16_t offset = 0;
};

struct DosServicesState {
  std::map<int, SharedFile> files;  // by machine handle
  std::map<uint32_t, ActiveSearch> searches;
  uint32_t next_search_id = 1;
  std::map<uint16_t, DtaPointer> dta_pointers;  // by PSP
  /// What was typed at CON and not yet read by handle: a line with its CR LF.
  std::string con_input;
  bool con_raw = false;  // IOCTL 4401h bit 5: CON reads keys without editing
  /// The scan code an extended key leaves for the next console read.
  std::optional<uint8_t> pending_scan;
  bool verify = false;  // 2Eh/54h
  /// The DOS date and time run on the machine clock from the host's time at
  /// its first reading; a date or time the child sets moves them by an offset.
  bool clock_started = false;
  int64_t clock_base_ms = 0;  // host time in ms when NowMs() read 0
  int64_t clock_offset_ms = 0;
  uint32_t temp_counter = 0;  // names of 5Ah
  void Reset();
};

extern DosServicesState DosServices;

/// AnswerDosCall with the critical-error handler given: RaiseCriticalError
/// in a run, a handler of their own in tests.
using CriticalHandler = uint8_t (*)(uint8_t code, uint8_t drive, bool writing);
bool AnswerDosCallAsking(Regs& r, ChildMemory& m, ChildProcess& p, CriticalHandler ask);

// --- The parts of AnswerDosCall; each is false for an AH it does not own. ---

bool AnswerConsoleCall(Regs& r, ChildMemory& m, const ChildProcess& p);
bool AnswerHandleCall(Regs& r, ChildMemory& m, ChildProcess& p);
bool AnswerSearchCall(Regs& r, ChildMemory& m, ChildProcess& p);
bool AnswerDriveCall(Regs& r, ChildMemory& m, ChildProcess& p);
bool AnswerClockCall(Regs& r);

// --- Shared helpers. ---

/// Whether a job file table entry names a machine handle of dosfs.h (the
/// entries below are the child's own devices).
inline bool IsMachineHandle(int entry) {
  return entry >= 5;
}

/// Fails the call with the DOS error of the pending outcome, or `fallback`
/// when the machine left none.
void FailWithOutcome(Regs& r, uint16_t fallback);

/// A path a call names at segment:offset: empty when it is longer than DOS
/// takes (the caller fails the call, 3 path not found).
std::optional<std::string> PathAt(const ChildMemory& m, uint16_t segment, uint16_t offset);

/// KeyPressed for the child: a break the person types is its Ctrl-C key.
bool ChildKeyPressed();

/// Reads from CON for a handle read: a line edited as 0Ah edits it, given
/// out with its CR LF over as many reads as it takes; raw, keys as typed.
/// Empty when a Ctrl-C broke the call (INT 23h).
std::optional<std::string> ReadConDevice(uint32_t count);
/// Writes to CON as teletype output; false when a Ctrl-C waiting in the
/// keyboard broke the call before anything was written.
bool WriteConDevice(std::string_view bytes);

}  // namespace platform::child
