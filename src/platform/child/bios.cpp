// The BIOS of the child's machine: the vectors and their stubs, the BIOS
// data area, text video memory kept in step with the screen, and the video,
// keyboard, time and system services (INT 10h, 16h, 1Ah, 15h), all from the
// machine's screen, keyboard, clock and profile.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/child/machine.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/profile.h"
#include "platform/screen.h"

namespace platform::child {
namespace {

ChildMemory& Mem() {
  return Core.memory;
}

constexpr uint32_t Bda(uint16_t offset) {
  return Linear(kBiosDataSegment, offset);
}

bool MonoAdapter() {
  return BiosVideoMode() == 7;
}

uint8_t* VideoCells() {
  return Mem().At(Linear(Core.video_segment, 0));
}

// The screen counts rows and columns from 1, the BIOS data area from 0. A hidden cursor is bit 5
// (20h) of the start line, the same form in which INT 10h AH=01h takes it and AH=03h returns it.
void WriteCursorToBda() {
  const CursorState cursor = GetCursor();
  Mem().SetByte(Bda(0x50), static_cast<uint8_t>(cursor.col - 1));
  Mem().SetByte(Bda(0x51), static_cast<uint8_t>(cursor.row - 1));
  Mem().SetByte(Bda(0x60), cursor.end_line);
  Mem().SetByte(Bda(0x61), static_cast<uint8_t>(cursor.start_line | (cursor.hidden ? 0x20 : 0)));
  Mem().SetByte(Bda(0x49), Screen.video_mode);
}

// Two decimal digits, one to each half byte: 59 gives 59h. The value must lie in 0 to 99.
uint8_t Bcd(int value) {
  return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

// The machine's time while a child runs: headless, the virtual clock stands
// still while the child computes, so host time since the start is added, and
// a program that waits for the tick count sees it move.
uint64_t MachineMs() {
  if (CurrentFrontEnd().real_time) return NowMs();
  const auto elapsed = std::chrono::steady_clock::now() - Core.started;
  return NowMs() + static_cast<uint64_t>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The timer runs at 1193180 / 65536, about 18.2 ticks a second; the further 1000 in the divisor is
// for milliseconds. Multiplying first keeps the fraction until the end: 1000 ms give 18.
int64_t Ticks(uint64_t ms) {
  return static_cast<int64_t>(ms * 1193180 / 65536000);
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Scan codes of the ordinary keys on a US keyboard, for AH of INT 16h.
uint8_t ScanCodeOfAscii(uint8_t ascii) {
  // Each row of keys has consecutive scan codes, so a key's code is its row's first code plus its
  // place in the row: "d" is third in the row that starts at 1Eh, hence 20h. The shifted rows must
  // keep the same places.
  static const char kRows[][14] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2C};
  static const char kShifted[][14] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                      "ZXCVBNM<>?"};
  switch (ascii) {
    case 0x1B:
      return 0x01;
    case 0x08:
      return 0x0E;
    case 0x09:
      return 0x0F;
    case 0x0D:
      return 0x1C;
    case ' ':
      return 0x39;
    case '\\':
    case '|':
      return 0x2B;
    default:
      break;
  }
  // Comes after the switch, so that 08h, 09h and 0Dh stay Backspace, Tab and Enter instead of
  // Ctrl-H, Ctrl-I and Ctrl-M. Ctrl-C (3) becomes "c" and gets 2Eh.
  if (ascii >= 1 && ascii <= 26) ascii = static_cast<uint8_t>('a' + ascii - 1);  // Ctrl-letter
  for (size_t row = 0; row < 4; ++row) {
    for (size_t i = 0; kRows[row][i] != '\0'; ++i) {
      if (static_cast<uint8_t>(kRows[row][i]) == ascii ||
          static_cast<uint8_t>(kShifted[row][i]) == ascii)
        return static_cast<uint8_t>(kFirst[row] + i);
    }
  }
  return 0;
}

// A key that already has a high byte passes unchanged; a plain character gets its scan code there,
// so "a" (61h) becomes 1E61h. A character on none of the rows keeps a zero high byte.
uint16_t BiosKey(uint16_t key) {
  if (IsExtendedKey(key) || (key >> 8) != 0) return key;
  return static_cast<uint16_t>((ScanCodeOfAscii(static_cast<uint8_t>(key)) << 8) | key);
}

// Scrolls the rectangle up (lines > 0) or down; 0 lines clears it.
void ScrollRect(int row1, int col1, int row2, int col2, int lines, bool up, uint8_t attr) {
  row1 = std::max(row1, 1);
  col1 = std::max(col1, 1);
  row2 = std::min(row2, kScreenRows);
  col2 = std::min(col2, kScreenCols);
  if (row1 > row2 || col1 > col2) return;
  const int height = row2 - row1 + 1;
  if (lines <= 0 || lines >= height) {
    FillRect(row1, col1, row2, col2, ' ', attr);
    return;
  }
  // The copy starts at the edge the text moves towards, so each row is read before it is
  // overwritten. Rows 1 to 5 scrolled up by 2: 3 goes to 1, 4 to 2, 5 to 3, and then rows 4 and 5
  // are blanked.
  for (int i = 0; i < height - lines; ++i) {
    const int to = up ? row1 + i : row2 - i;
    const int from = up ? to + lines : to - lines;
    for (int col = col1; col <= col2; ++col) WriteCell(to, col, ReadCell(from, col));
  }
  if (up) {
    FillRect(row2 - lines + 1, col1, row2, col2, ' ', attr);
  } else {
    FillRect(row1, col1, row1 + lines - 1, col2, ' ', attr);
  }
}

// Writes `count` cells from the cursor on, into the next rows, no further
// than the screen's end; the cursor stays.
void WriteCells(uint8_t ch, uint8_t attr, uint16_t count, bool keep_attr) {
  // Sets the cells directly and reports the change once after the loop, however many cells were
  // written.
  const CursorState cursor = GetCursor();
  int index = CellIndex(cursor.row, cursor.col);
  for (uint16_t i = 0; i < count && index < kScreenCells; ++i, ++index) {
    Cell& cell = Screen.cells[static_cast<size_t>(index)];
    cell.ch = ch;
    if (!keep_attr) cell.attr = attr;
  }
  ++Screen.changes;
  NoteScreenChange();
}

void Unprovided(uint8_t vector, const Regs& r) {
  TraceUnprovided("INT " + Hex2(vector) + "h AH=" + Hex2(r.ah()) + "h");
}

// Bit 1 of AL says that each character is followed by its attribute, otherwise BL serves for all;
// bit 0 says that the cursor stays behind the text. The attribute is read before control
// characters are sorted out, which keeps the pairs in step.
void WriteString(Regs& r) {
  const CursorState was = GetCursor();
  SetCursorPosition(r.dh() + 1, r.dl() + 1);
  const bool with_attrs = (r.al() & 2) != 0;
  uint32_t at = Linear(r.es, r.bp);
  for (uint16_t i = 0; i < r.cx; ++i) {
    const uint8_t ch = Mem().Byte(at++);
    const uint8_t attr = with_attrs ? Mem().Byte(at++) : r.bl();
    if (ch == 0x0D || ch == 0x0A || ch == 0x07 || ch == 0x08) {
      ConsoleWrite(std::string(1, static_cast<char>(ch)));
      continue;
    }
    const CursorState cursor = GetCursor();
    WriteCell(cursor.row, cursor.col, Cell{ch, attr});
    if (cursor.col < kScreenCols) {
      SetCursorPosition(cursor.row, cursor.col + 1);
    } else if (cursor.row < kScreenRows) {
      SetCursorPosition(cursor.row + 1, 1);
    }
  }
  if ((r.al() & 1) == 0) RestoreCursor(was);
}

}  // namespace

// Fills the memory a program may look at without calling the BIOS. The screen, profile and clock
// must be ready, and Core.started too when the front end does not run in real time, because the
// tick base is reckoned from MachineMs.
void SetUpBios() {
  ChildMemory& m = Mem();
  for (unsigned n = 0; n < 256; ++n) {
    const uint32_t stub = Linear(kBiosSegment, StubOffset(static_cast<uint8_t>(n)));
    // A program may call a saved vector as a far call with the flags pushed. RETF 2 returns and
    // drops those old flags, so that the carry or zero flag set by the answer reaches the caller,
    // which an IRET would undo.
    const uint8_t code[5] = {0xCD, static_cast<uint8_t>(n), 0xCA, 0x02, 0x00};  // INT n; RETF 2
    m.Write(stub, code, sizeof code);
    m.SetWord(n * 4, StubOffset(static_cast<uint8_t>(n)));
    m.SetWord(n * 4 + 2, kBiosSegment);
  }
  const uint8_t return_trap[2] = {0xCD, kReturnTrapVector};
  m.Write(Linear(kBiosSegment, kReturnStubOffset), return_trap, 2);
  m.SetByte(Linear(kBiosSegment, kFarReturnOffset), 0xCB);  // RETF
  // A jump to the reset address restarts the machine, as INT 19h does.
  const uint8_t reset[2] = {0xCD, 0x19};
  m.Write(Linear(0xFFFF, 0), reset, 2);
  const char date[] = "01/10/92";
  m.Write(Linear(kBiosSegment, 0xFFF5), date, 8);
  m.SetByte(Linear(kBiosSegment, 0xFFFE), Profile.machine_model);
  // The configuration table of INT 15h C0h.
  const uint8_t table[10] = {
      8, 0, Profile.machine_model, 0, 0, BiosFeatureByte1().value_or(0), 0, 0, 0, 0};
  // AnswerSystemCall returns this same offset in BX, so the two must change together.
  m.Write(Linear(kBiosSegment, 0xE6F5), table, sizeof table);

  m.SetWord(Bda(0x10), BiosEquipmentWord());
  m.SetWord(Bda(0x13), static_cast<uint16_t>(std::min<unsigned>(Profile.memory_kb, 640)));
  // The head and tail of the keyboard buffer are equal, which means an empty buffer to a program
  // that looks here itself.
  m.SetWord(Bda(0x1A), 0x1E);
  m.SetWord(Bda(0x1C), 0x1E);
  m.SetWord(Bda(0x4A), kScreenCols);
  m.SetWord(Bda(0x4C), 0x1000);
  m.SetWord(Bda(0x63), MonoAdapter() ? 0x3B4 : 0x3D4);
  m.SetByte(Bda(0x84), kScreenRows - 1);
  m.SetWord(Bda(0x85), 16);
  m.SetByte(Bda(0x96), BiosKeyboardStatus96());
  const std::tm now = LocalNow();
  const int64_t seconds = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
  // The base is the time of day in ticks less the ticks the machine's clock already shows, so that
  // adding the clock later gives the time of day again. At noon 43200 seconds make 786520 ticks.
  // The 64-bit seconds keep the product from overflowing.
  Core.tick_base = seconds * 1193180 / 65536 - Ticks(MachineMs());
  UpdateTickCount();
  // Has to be set before ScreenToVideo, which finds video memory through it.
  Core.video_segment = MonoAdapter() ? kMonoVideoSegment : kColourVideoSegment;
  ScreenToVideo();
}

// Recomputes the count from the base and the clock, starting again from 0 after a day's ticks. The
// low word goes to 6Ch and the high word to 6Eh: 786520 (C0058h) is stored as 0058h and 000Ch.
void UpdateTickCount() {
  const int64_t ticks = Core.tick_base + Ticks(MachineMs());
  constexpr int64_t kTicksPerDay = 0x1800B0;
  Mem().SetWord(Bda(0x6C), static_cast<uint16_t>(ticks % kTicksPerDay));
  Mem().SetWord(Bda(0x6E), static_cast<uint16_t>((ticks % kTicksPerDay) >> 16));
}

// Video memory holds a character and its attribute in turn. The copy kept in video_shown is what
// VideoToScreen compares with to find the child's own writes, so it must be renewed whenever video
// memory is filled from here. Writes not yet fetched by VideoToScreen are overwritten.
void ScreenToVideo() {
  uint8_t* video = VideoCells();
  for (int i = 0; i < kScreenCells; ++i) {
    video[i * 2] = Screen.cells[static_cast<size_t>(i)].ch;
    video[i * 2 + 1] = Screen.cells[static_cast<size_t>(i)].attr;
  }
  std::memcpy(Core.video_shown.data(), video, Core.video_shown.size());
  WriteCursorToBda();
}

// Takes over only the cells that differ from the last copy, so a cell the child left alone keeps
// what the screen has there, even if that is newer than video memory. When nothing differs the
// screen is not marked as changed.
void VideoToScreen() {
  const uint8_t* video = VideoCells();
  if (std::memcmp(video, Core.video_shown.data(), Core.video_shown.size()) == 0) return;
  for (int i = 0; i < kScreenCells; ++i) {
    const size_t at = static_cast<size_t>(i) * 2;
    if (video[at] != Core.video_shown[at] || video[at + 1] != Core.video_shown[at + 1])
      Screen.cells[static_cast<size_t>(i)] = Cell{video[at], video[at + 1]};
  }
  std::memcpy(Core.video_shown.data(), video, Core.video_shown.size());
  ++Screen.changes;
  NoteScreenChange();
}

// Rows and columns arrive counted from 0 and go to the screen counted from 1. A function without
// an answer is traced and leaves the registers as they were.
void AnswerVideoCall(Regs& r) {
  switch (r.ah()) {
    case 0x00: {
      const uint8_t mode = r.al() & 0x7F;
      if (mode > 3 && mode != 7) return Unprovided(0x10, r);
      // Bit 7 of AL asks the BIOS to keep the screen's contents, so only the mode number is set.
      if ((r.al() & 0x80) != 0) {
        Screen.video_mode = mode;
      } else {
        SetVideoMode(mode);
      }
      break;
    }
    case 0x01:
      SetCursorShape(r.ch() & 0x1F, r.cl() & 0x1F);
      SetCursorHidden((r.ch() & 0x20) != 0);
      break;
    case 0x02:
      if (r.bh() == 0) SetCursorPosition(r.dh() + 1, r.dl() + 1);
      break;
    case 0x03: {
      const CursorState cursor = GetCursor();
      // Row in DH and column in DL: the cursor at row 5, column 10 gives 0409h.
      r.dx = static_cast<uint16_t>(((cursor.row - 1) << 8) | (cursor.col - 1));
      r.cx = static_cast<uint16_t>(((cursor.start_line | (cursor.hidden ? 0x20 : 0)) << 8) |
                                   cursor.end_line);
      r.ax = 0;
      break;
    }
    case 0x05:
      if (r.al() != 0) Unprovided(0x10, r);
      break;
    case 0x06:
    case 0x07:
      ScrollRect(r.ch() + 1, r.cl() + 1, r.dh() + 1, r.dl() + 1, r.al(), r.ah() == 0x06, r.bh());
      break;
    case 0x08: {
      const CursorState cursor = GetCursor();
      const Cell cell = ReadCell(cursor.row, cursor.col);
      r.ax = static_cast<uint16_t>((cell.attr << 8) | cell.ch);
      break;
    }
    case 0x09:
      WriteCells(r.al(), r.bl(), r.cx, false);
      break;
    case 0x0A:
      WriteCells(r.al(), 0, r.cx, true);
      break;
    case 0x0B:
      if (r.bh() == 0) SetBorderColour(r.bl() & 0x0F);
      break;
    case 0x0E:
      ConsoleWrite(std::string(1, static_cast<char>(r.al())));
      break;
    case 0x0F:
      r.ax = static_cast<uint16_t>((kScreenCols << 8) | Screen.video_mode);
      r.set_bh(0);
      break;
    case 0x10:
      if (r.al() == 0x03) {
        SetBrightBackground(r.bl() == 0);
      } else {
        Unprovided(0x10, r);
      }
      break;
    case 0x12:
      // Without an answer BL keeps the 10h of the call, by which a program knows that there is no
      // EGA.
      if (r.bl() == 0x10 && BiosEgaInformationAnswers()) {
        r.bx = static_cast<uint16_t>((MonoAdapter() ? 0x0100 : 0) | 0x0003);
        r.cx = 0x0009;
      }
      break;
    case 0x13:
      WriteString(r);
      break;
    case 0x1A:
      // AL = 1Ah tells the program that the function exists; otherwise AL stays 0 and BX is
      // untouched.
      if (r.al() == 0 && BiosDisplayCombination() != 0) {
        r.set_al(0x1A);
        r.bx = BiosDisplayCombination();
      }
      break;
    default:
      Unprovided(0x10, r);
      break;
  }
}

void AnswerKeyboardCall(Regs& r) {
  // A break the person types while the child reads keys is its Ctrl-C key,
  // as at the DOS console calls, not the end of the installer.
  struct BreakIsKey {
    // The old value is saved before the constructor sets the flag, and the destructor puts it back
    // on every way out of the function.
    bool before = Keyboard.break_is_key;
    BreakIsKey() { Keyboard.break_is_key = true; }
    ~BreakIsKey() { Keyboard.break_is_key = before; }
  } break_is_key;
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = BiosKey(ReadKeyOrRestart());
      break;
    case 0x01:
    case 0x11:
      if (KeyPressed()) {
        // The key is only looked at and stays in the queue, so the next read by AH=00h gets the
        // same one. A cleared zero flag says that a key is waiting.
        r.ax = BiosKey(Keyboard.typed.front());
        r.flags = static_cast<uint16_t>(r.flags & ~kZeroFlag);
      } else {
        r.flags |= kZeroFlag;
      }
      break;
    case 0x02:
    case 0x12:
      r.set_al(Mem().Byte(Bda(0x17)));
      if (r.ah() == 0x12) r.set_ah(0);
      break;
    case 0x05:
      TypeKey(r.cx);
      r.set_al(0);
      break;
    default:
      Unprovided(0x16, r);
      break;
  }
}

void AnswerTimeCall(Regs& r) {
  const std::tm now = LocalNow();
  switch (r.ah()) {
    case 0x00:
      UpdateTickCount();
      r.dx = Mem().Word(Bda(0x6C));
      r.cx = Mem().Word(Bda(0x6E));
      r.set_al(0);
      break;
    case 0x01: {
      const int64_t wanted = (static_cast<int64_t>(r.cx) << 16) | r.dx;
      // Setting the clock moves only the base, by the difference between the wanted count and the
      // stored one: from 1000 to 5000 adds 4000. The host's clock is not touched, and the time and
      // date functions below go on reading it.
      Core.tick_base +=
          wanted - ((static_cast<int64_t>(Mem().Word(Bda(0x6E))) << 16) | Mem().Word(Bda(0x6C)));
      UpdateTickCount();
      break;
    }
    case 0x02:
      r.cx = static_cast<uint16_t>((Bcd(now.tm_hour) << 8) | Bcd(now.tm_min));
      r.dx = static_cast<uint16_t>(Bcd(now.tm_sec) << 8);
      r.Succeed();
      break;
    case 0x04:
      // tm_year counts from 1900, a full century, so its remainder by 100 is already the year's
      // last two digits: 126 gives 20 and 26, hence CX = 2026h.
      r.cx = static_cast<uint16_t>((Bcd((now.tm_year + 1900) / 100) << 8) | Bcd(now.tm_year % 100));
      r.dx = static_cast<uint16_t>((Bcd(now.tm_mon + 1) << 8) | Bcd(now.tm_mday));
      r.Succeed();
      break;
    default:
      Unprovided(0x1A, r);
      break;
  }
}

void AnswerSystemCall(Regs& r) {
  switch (r.ah()) {
    case 0x88:
      r.ax = Profile.extended_kb;
      r.Succeed();
      break;
    case 0xC0:
      r.es = kBiosSegment;
      r.bx = 0xE6F5;
      r.set_ah(0);
      r.Succeed();
      break;
    default:
      Unprovided(0x15, r);
      // AH = 86h with carry set is the BIOS's way of saying that a function is not supported, so a
      // program can fall back on something else.
      r.set_ah(0x86);
      r.flags |= kCarryFlag;
      break;
  }
}

uint8_t ReadPort(uint16_t port) {
  switch (port) {
    case 0x3DA:  // CGA status: retrace and display enable change on every read
      // An odd count gives 09h and an even one 0, so a loop waiting for either state of the bits
      // ends after at most two reads.
      return (++Core.port_reads & 1) != 0 ? 0x09 : 0x00;
    case 0x3BA:
      return HerculesStatusPort(++Core.port_reads);
    default:
      return 0xFF;
  }
}

// Does what the processor does on INT: flags, CS and the return address go on the stack in the
// order IRET takes them back, and control passes to the vector's address. Vector 21h is read from
// 84h (offset) and 86h (segment).
void DeliverInterrupt(Regs& r, ChildMemory& m, uint8_t vector, uint16_t return_ip) {
  const auto push = [&](uint16_t value) {
    r.sp = static_cast<uint16_t>(r.sp - 2);
    m.SetWord(Linear(r.ss, r.sp), value);
  };
  push(r.flags);
  push(r.cs);
  push(return_ip);
  // Trap and interrupt flags are cleared only after the push, so the handler's IRET brings back
  // the caller's settings.
  r.flags = static_cast<uint16_t>(r.flags & ~0x0300);
  r.ip = m.Word(vector * 4u);
  r.cs = m.Word(vector * 4u + 2);
}

}  // namespace platform::child
