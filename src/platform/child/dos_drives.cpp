// The child's drives and directories, free space, the DOS date and time,
// and the small settings DOS keeps (verify, switch character, the country).
#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

#include "platform/child/cpu.h"
#include "platform/child/dos_services.h"
#include "platform/clock.h"
#include "platform/drives.h"

namespace platform::child {
namespace {

constexpr uint8_t kMinimumLastDrive = 5;  // DOS's LASTDRIVE=E

// 0Eh gives the number of drive letters DOS has: E, or the last mapped one.
uint8_t DriveLetterCount() {
  uint8_t count = kMinimumLastDrive;
  for (size_t i = 0; i < Drives.drives.size(); ++i) {
    if (Drives.drives[i].mapped) count = std::max<uint8_t>(count, static_cast<uint8_t>(i + 1));
  }
  return count;
}

void SelectDrive(Regs& r) {
  if (r.dl() < Drives.drives.size()) DosSetCurrentDrive(static_cast<char>('A' + r.dl()));
  r.set_al(DriveLetterCount());
}

void CurrentDrive(Regs& r) {
  const char letter = DosGetCurrentDrive();
  r.set_al(letter >= 'A' ? static_cast<uint8_t>(letter - 'A') : 0);
}

// 36h: AX sectors per cluster (FFFFh for an invalid drive, without carry),
// BX free clusters, CX bytes per sector, DX clusters.
void FreeSpace(Regs& r) {
  DriveSpace space;
  if (!DosGetFreeSpace(r.dl(), space)) {
    r.ax = 0xFFFF;
    return;
  }
  r.ax = static_cast<uint16_t>(space.sectors_per_cluster);
  r.bx = static_cast<uint16_t>(std::min<uint32_t>(space.free_clusters, 0xFFFF));
  r.cx = static_cast<uint16_t>(space.bytes_per_sector);
  r.dx = static_cast<uint16_t>(std::min<uint32_t>(space.total_clusters, 0xFFFF));
}

// The country information of 38h for the one country the machine knows,
// the USA (1): month-day-year dates with "-", "$" before the amount with
// two decimals, "," thousands, "." decimals, ":" in 12-hour times, ","
// between list items, and a case map routine that changes nothing.
constexpr uint16_t kUsa = 1;

void WriteCountryInfo(ChildMemory& m, uint32_t at) {
  uint8_t info[34] = {};
  info[0x00] = 0;  // date format: month, day, year
  info[0x02] = '$';
  info[0x07] = ',';
  info[0x09] = '.';
  info[0x0B] = '-';
  info[0x0D] = ':';
  info[0x0F] = 0;  // the currency symbol comes first, with no space
  info[0x10] = 2;  // digits after the decimal point in amounts
  info[0x11] = 0;  // 12-hour clock
  info[0x12] = static_cast<uint8_t>(kFarReturnOffset);
  info[0x13] = static_cast<uint8_t>(kFarReturnOffset >> 8);
  info[0x14] = static_cast<uint8_t>(kBiosSegment);
  info[0x15] = static_cast<uint8_t>(kBiosSegment >> 8);
  info[0x16] = ',';
  m.Write(at, info, sizeof info);
}

// 38h: the information of the current country (AL 0) or of one named (AL
// the code, or FFh and BX the code) into DS:DX, and BX the code. A country
// other than the USA is one DOS has no information on.
void CountryInfo(Regs& r, ChildMemory& m) {
  const uint16_t country = r.al() == 0xFF ? r.bx : r.al();
  if (country != 0 && country != kUsa) return r.Fail(kDosFileNotFound);
  WriteCountryInfo(m, Linear(r.ds, r.dx));
  r.bx = kUsa;
  r.Succeed();
}

void Directory(Regs& r, ChildMemory& m) {
  const std::optional<std::string> path = PathAt(m, r.ds, r.dx);
  if (!path || path->empty()) return r.Fail(kDosPathNotFound);
  bool done = false;
  switch (r.ah()) {
    case 0x39:
      done = DosMakeDir(*path);
      break;
    case 0x3A:
      done = DosRemoveDir(*path);
      break;
    default:
      done = DosChangeDir(*path);
      break;
  }
  if (!done) return FailWithOutcome(r, kDosPathNotFound);
  r.Succeed();
}

// 47h: the current directory of drive DL (0 = default) at DS:SI, without
// the drive and the leading backslash, in at most 64 bytes.
void CurrentDirectory(Regs& r, ChildMemory& m) {
  std::string path;
  if (!DosGetCurrentDir(r.dl(), path)) return FailWithOutcome(r, kDosInvalidDrive);
  path.resize(std::min<size_t>(path.size(), 63));
  m.Write(Linear(r.ds, r.si), path.c_str(), path.size() + 1);
  r.ax = 0x0100;
  r.Succeed();
}

// ---- the DOS date and time ----

int64_t HostNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The machine clock's time: it goes on as the installer's clock does
// (virtual time headless), from the host's time at its first reading.
int64_t MachineNowMs() {
  if (!DosServices.clock_started) {
    DosServices.clock_started = true;
    DosServices.clock_base_ms = HostNowMs() - static_cast<int64_t>(NowMs());
  }
  return DosServices.clock_base_ms + static_cast<int64_t>(NowMs()) + DosServices.clock_offset_ms;
}

std::tm LocalTime(int64_t ms) {
  const auto seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// The offset that makes the clock read `wanted` now; false for a calendar
// time that does not exist.
bool MoveClockTo(std::tm wanted, int64_t sub_second_ms) {
  const std::tm asked = wanted;
  wanted.tm_isdst = -1;
  const time_t seconds = mktime(&wanted);
  if (seconds == -1 || wanted.tm_mday != asked.tm_mday || wanted.tm_mon != asked.tm_mon ||
      wanted.tm_year != asked.tm_year || wanted.tm_hour != asked.tm_hour) {
    return false;
  }
  const int64_t target = int64_t{seconds} * 1000 + sub_second_ms;
  DosServices.clock_offset_ms += target - MachineNowMs();
  return true;
}

void GetDate(Regs& r) {
  const std::tm now = LocalTime(MachineNowMs());
  r.set_al(static_cast<uint8_t>(now.tm_wday));
  r.cx = static_cast<uint16_t>(now.tm_year + 1900);
  r.set_dh(static_cast<uint8_t>(now.tm_mon + 1));
  r.set_dl(static_cast<uint8_t>(now.tm_mday));
}

// 2Bh: CX year (1980-2099), DH month, DL day; AL 0 when taken, FFh not.
void SetDate(Regs& r) {
  const int64_t now_ms = MachineNowMs();
  std::tm wanted = LocalTime(now_ms);
  wanted.tm_year = r.cx - 1900;
  wanted.tm_mon = r.dh() - 1;
  wanted.tm_mday = r.dl();
  const bool in_range = r.cx >= 1980 && r.cx <= 2099 && r.dh() >= 1 && r.dh() <= 12;
  r.set_al(in_range && MoveClockTo(wanted, now_ms % 1000) ? 0x00 : 0xFF);
}

void GetTime(Regs& r) {
  const int64_t now_ms = MachineNowMs();
  const std::tm now = LocalTime(now_ms);
  r.set_ch(static_cast<uint8_t>(now.tm_hour));
  r.set_cl(static_cast<uint8_t>(now.tm_min));
  r.set_dh(static_cast<uint8_t>(now.tm_sec));
  r.set_dl(static_cast<uint8_t>((now_ms % 1000) / 10));
}

// 2Dh: CH hour, CL minute, DH second, DL hundredths.
void SetTime(Regs& r) {
  if (r.ch() > 23 || r.cl() > 59 || r.dh() > 59 || r.dl() > 99) return r.set_al(0xFF);
  std::tm wanted = LocalTime(MachineNowMs());
  wanted.tm_hour = r.ch();
  wanted.tm_min = r.cl();
  wanted.tm_sec = r.dh();
  r.set_al(MoveClockTo(wanted, int64_t{r.dl()} * 10) ? 0x00 : 0xFF);
}

// 37h: the switch character is '/', and stays so.
void SwitchCharacter(Regs& r) {
  if (r.al() == 0) {
    r.set_dl('/');
    r.set_al(0);
  } else if (r.al() == 1) {
    r.set_al(0);
  } else {
    r.set_al(0xFF);
  }
}

}  // namespace

bool AnswerDriveCall(Regs& r, ChildMemory& m, ChildProcess&) {
  switch (r.ah()) {
    case 0x0D:  // disk reset: every write has reached the drive
      return true;
    case 0x0E:
      SelectDrive(r);
      return true;
    case 0x19:
      CurrentDrive(r);
      return true;
    case 0x2E:
      DosServices.verify = r.al() != 0;
      return true;
    case 0x36:
      FreeSpace(r);
      return true;
    case 0x37:
      SwitchCharacter(r);
      return true;
    case 0x38:
      // Setting the country is not offered: the core names it as such.
      if (r.dx == 0xFFFF) return false;
      CountryInfo(r, m);
      return true;
    case 0x39:
    case 0x3A:
    case 0x3B:
      Directory(r, m);
      return true;
    case 0x47:
      CurrentDirectory(r, m);
      return true;
    case 0x54:
      r.set_al(DosServices.verify ? 1 : 0);
      return true;
    default:
      return false;
  }
}

bool AnswerClockCall(Regs& r) {
  switch (r.ah()) {
    case 0x2A:
      GetDate(r);
      return true;
    case 0x2B:
      SetDate(r);
      return true;
    case 0x2C:
      GetTime(r);
      return true;
    case 0x2D:
      SetTime(r);
      return true;
    default:
      return false;
  }
}

}  // namespace platform::child
