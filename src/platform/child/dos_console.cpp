// The child's console: keys from the machine's keyboard (the key script,
// then the person), output as teletype in the console window the program
// runs in. Ctrl-C on the calls that check for it goes to the child's INT 23h
// (whose default ends the child), never to the installer.
#include <string>

#include "platform/child/dos_services.h"
#include "platform/child/services.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace platform::child {
namespace {

constexpr uint8_t kCtrlC = 0x03;
constexpr int kTabWidth = 8;
constexpr size_t kConLineChars = 127;  // DOS's 128-byte line buffer less the CR

// While the child reads or looks at the keyboard, a break the person types
// in the terminal is the child's Ctrl-C key, not the end of the installer.
template <typename Look>
auto AsChild(Look&& look) {
  struct Restore {
    bool before;
    ~Restore() { Keyboard.break_is_key = before; }
  } restore{Keyboard.break_is_key};
  Keyboard.break_is_key = true;
  return look();
}

uint16_t ReadChildKey() {
  return AsChild([] { return ReadKey(); });
}

bool IsBreakKey(uint16_t key) {
  return key == kKeyCtrlBreak || (key & 0xFF) == kCtrlC;
}

// DOS shows the break and leaves the rest to INT 23h: the default ends the
// program, a handler of its own may have the call made again. Either way the
// call in progress stops here.
void BreakChild() {
  ConsoleWrite("^C\r\n");
  RaiseCtrlC();
}

// DOS looks at the keyboard during console output: a Ctrl-C typed ahead
// breaks the call there.
bool BreakTypedAhead() {
  AsChild([] {
    ActOnBreak();
    return 0;
  });
  if (Keyboard.typed.empty() || !IsBreakKey(Keyboard.typed.front())) return false;
  Keyboard.typed.pop_front();
  BreakChild();
  return true;
}

// Teletype output; tabs go to the next multiple of eight columns.
void WriteTeletype(std::string_view bytes) {
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\t') continue;
    ConsoleWrite(bytes.substr(start, i - start));
    if (i < bytes.size()) {
      const int spaces = kTabWidth - (WhereX() - 1) % kTabWidth;
      ConsoleWrite(std::string(static_cast<size_t>(spaces), ' '));
    }
    start = i + 1;
  }
}

enum class BreakCheck : bool { kNo, kYes };
enum class Echo : bool { kNo, kYes };

// One character of console input: an extended key gives 0 and then its
// scan code at the next read. Empty when a Ctrl-C broke the call.
std::optional<uint8_t> ReadConsoleChar(BreakCheck check, Echo echo) {
  if (DosServices.pending_scan) {
    const uint8_t scan = *DosServices.pending_scan;
    DosServices.pending_scan.reset();
    return scan;
  }
  const uint16_t key = ReadChildKey();
  if (check == BreakCheck::kYes && IsBreakKey(key)) {
    BreakChild();
    return std::nullopt;
  }
  const auto ch = static_cast<uint8_t>(key);
  if (ch == 0) {
    DosServices.pending_scan = ScanCode(key);
  } else if (echo == Echo::kYes) {
    WriteTeletype(std::string(1, static_cast<char>(ch)));
  }
  return ch;
}

bool ConsoleCharWaiting() {
  return DosServices.pending_scan.has_value() || ChildKeyPressed();
}

// A line typed as DOS's buffered input edits it: Backspace (and Left) take
// back the last character, Esc starts over on the next row, Enter ends the
// line; control characters show as ^X. At most `max_chars` are taken, and
// one more rings the bell. Enter echoes a CR only. Empty on Ctrl-C.
std::optional<std::string> ReadEditedLine(size_t max_chars) {
  std::string line;
  std::string widths;  // columns each character took on the screen
  const int start_col = WhereX();
  for (;;) {
    const uint16_t key = ReadChildKey();
    if (IsBreakKey(key)) {
      BreakChild();
      return std::nullopt;
    }
    const auto ch = static_cast<uint8_t>(key);
    if (ch == kKeyEnter) {
      ConsoleWrite("\r");
      return line;
    }
    if (ch == kKeyBackspace || ch == kKeyCtrlBackspace || key == kKeyLeft) {
      if (line.empty()) continue;
      for (int i = 0; i < widths.back(); ++i) ConsoleWrite("\b \b");
      line.pop_back();
      widths.pop_back();
      continue;
    }
    if (ch == kKeyEsc) {
      ConsoleWrite("\\\r\n");
      ConsoleWrite(std::string(static_cast<size_t>(start_col - 1), ' '));
      line.clear();
      widths.clear();
      continue;
    }
    if (ch == '\n') {  // Ctrl-Enter: the line goes on on the next row
      ConsoleWrite("\r\n");
      continue;
    }
    if (ch == 0) continue;  // other extended keys edit nothing here
    if (line.size() >= max_chars) {
      ConsoleWrite("\a");
      continue;
    }
    int width = 1;
    if (ch == kKeyTab) {
      width = kTabWidth - (WhereX() - 1) % kTabWidth;
      ConsoleWrite(std::string(static_cast<size_t>(width), ' '));
    } else if (ch < 0x20) {
      width = 2;
      ConsoleWrite(std::string{'^', static_cast<char>(ch + 0x40)});
    } else {
      ConsoleWrite(std::string(1, static_cast<char>(ch)));
    }
    line.push_back(static_cast<char>(ch));
    widths.push_back(static_cast<char>(width));
  }
}

// DOS's character functions read standard input and write standard output:
// the console, unless the process's handle 0 or 1 names a file or another
// device (the command processor's redirections and pipes).
bool InputRedirected(const ChildProcess& p) {
  return p.handles[0] != kHandleCon;
}

bool OutputRedirected(const ChildProcess& p) {
  return p.handles[1] != kHandleCon;
}

// Standard output that is not the console: a file takes the bytes, the
// other devices (and a closed handle) drop them.
void WriteRedirected(const ChildProcess& p, std::string_view bytes) {
  if (!IsMachineHandle(p.handles[1])) return;
  DosWrite(p.handles[1], bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The next byte of a redirected standard input; at its end (or from a
// device) Ctrl-Z, DOS's end of a file, rather than waiting for ever.
uint8_t ReadRedirected(const ChildProcess& p) {
  char c = 0x1A;
  if (IsMachineHandle(p.handles[0]) && DosRead(p.handles[0], &c, 1) != 1) c = 0x1A;
  return static_cast<uint8_t>(c);
}

bool RedirectedInputWaits(const ChildProcess& p) {
  uint32_t position = 0;
  uint32_t size = 0;
  const int entry = p.handles[0];
  return IsMachineHandle(entry) && DosFilePosition(entry, position) && DosFileSize(entry, size) &&
         position < size;
}

// Writes to standard output; false when a Ctrl-C typed ahead broke the call.
bool WriteStandard(const ChildProcess& p, std::string_view bytes) {
  if (BreakTypedAhead()) return false;
  if (OutputRedirected(p)) {
    WriteRedirected(p, bytes);
  } else {
    WriteTeletype(bytes);
  }
  return true;
}

void ReadCharInto(Regs& r, const ChildProcess& p, BreakCheck check, Echo echo) {
  if (InputRedirected(p)) {
    const uint8_t ch = ReadRedirected(p);
    if (echo == Echo::kYes) WriteStandard(p, std::string(1, static_cast<char>(ch)));
    r.set_al(ch);
    return;
  }
  if (!OutputRedirected(p)) {
    if (std::optional<uint8_t> ch = ReadConsoleChar(check, echo)) r.set_al(*ch);
    return;
  }
  if (std::optional<uint8_t> ch = ReadConsoleChar(check, Echo::kNo)) {
    if (echo == Echo::kYes && *ch != 0) WriteRedirected(p, std::string(1, static_cast<char>(*ch)));
    r.set_al(*ch);
  }
}

// 0Ah from a redirected input: the bytes up to the CR (an LF left from the
// line before is passed over), at most the room less the CR.
std::string ReadRedirectedLine(const ChildProcess& p, size_t max_chars) {
  std::string line;
  for (;;) {
    const uint8_t ch = ReadRedirected(p);
    if (ch == '\n' && line.empty()) continue;
    if (ch == kKeyEnter || ch == 0x1A || line.size() >= max_chars) break;
    line += static_cast<char>(ch);
  }
  return line;
}

// 0Ah: DS:DX holds the room (with the CR), then the count DOS fills in and
// the characters ended by a CR.
void BufferedInput(Regs& r, ChildMemory& m, const ChildProcess& p) {
  const uint32_t buffer = Linear(r.ds, r.dx);
  const uint8_t room = m.Byte(buffer);
  if (room == 0) return;
  const std::optional<std::string> line =
      InputRedirected(p) ? ReadRedirectedLine(p, room - 1u) : ReadEditedLine(room - 1u);
  if (!line) return;
  m.SetByte(buffer + 1, static_cast<uint8_t>(line->size()));
  m.Write(buffer + 2, line->data(), line->size());
  m.SetByte(static_cast<uint32_t>(buffer + 2 + line->size()), kKeyEnter);
}

// 06h: DL FFh reads a key if one waits (ZF clear) without waiting; any
// other DL is written. Neither checks for Ctrl-C.
void DirectConsole(Regs& r, const ChildProcess& p) {
  if (r.dl() != 0xFF) {
    if (OutputRedirected(p)) {
      WriteRedirected(p, std::string(1, static_cast<char>(r.dl())));
    } else {
      WriteTeletype(std::string(1, static_cast<char>(r.dl())));
    }
    r.set_al(r.dl());
    return;
  }
  const bool waiting = InputRedirected(p) ? RedirectedInputWaits(p) : ConsoleCharWaiting();
  if (!waiting) {
    r.set_al(0);
    r.flags |= kZeroFlag;
    return;
  }
  r.set_al(InputRedirected(p) ? ReadRedirected(p) : *ReadConsoleChar(BreakCheck::kNo, Echo::kNo));
  r.flags = static_cast<uint16_t>(r.flags & ~kZeroFlag);
}

// 0Bh: FFh when a key waits. A waiting Ctrl-C breaks the program.
void InputStatus(Regs& r, const ChildProcess& p) {
  if (InputRedirected(p)) {
    r.set_al(RedirectedInputWaits(p) ? 0xFF : 0x00);
    return;
  }
  if (!ConsoleCharWaiting()) {
    r.set_al(0);
    return;
  }
  if (BreakTypedAhead()) return;
  r.set_al(0xFF);
}

// The input calls 0Ch may run after the flush.
bool FlushThenInput(Regs& r, ChildMemory& m, const ChildProcess& p) {
  FlushKeys();
  DosServices.pending_scan.reset();
  switch (r.al()) {
    case 0x01:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0A:
      r.set_ah(r.al());
      AnswerConsoleCall(r, m, p);
      r.set_ah(0x0C);
      return true;
    default:
      r.set_al(0);
      return true;
  }
}

}  // namespace

bool AnswerConsoleCall(Regs& r, ChildMemory& m, const ChildProcess& p) {
  switch (r.ah()) {
    case 0x01:
      ReadCharInto(r, p, BreakCheck::kYes, Echo::kYes);
      return true;
    case 0x02:
      WriteStandard(p, std::string(1, static_cast<char>(r.dl())));
      r.set_al(r.dl());
      return true;
    case 0x06:
      DirectConsole(r, p);
      return true;
    case 0x07:
      ReadCharInto(r, p, BreakCheck::kNo, Echo::kNo);
      return true;
    case 0x08:
      ReadCharInto(r, p, BreakCheck::kYes, Echo::kNo);
      return true;
    case 0x09:
      WriteStandard(p, m.DollarString(r.ds, r.dx));
      r.set_al('$');
      return true;
    case 0x0A:
      BufferedInput(r, m, p);
      return true;
    case 0x0B:
      InputStatus(r, p);
      return true;
    case 0x0C:
      return FlushThenInput(r, m, p);
    default:
      return false;
  }
}

bool ChildKeyPressed() {
  return AsChild([] { return KeyPressed(); });
}

std::optional<std::string> ReadConDevice(uint32_t count) {
  if (DosServices.con_raw) {
    std::string keys;
    while (keys.size() < count) {
      keys.push_back(static_cast<char>(*ReadConsoleChar(BreakCheck::kNo, Echo::kNo)));
    }
    return keys;
  }
  if (DosServices.con_input.empty()) {
    std::optional<std::string> line = ReadEditedLine(kConLineChars);
    if (!line) return std::nullopt;
    ConsoleWrite("\n");
    DosServices.con_input = *line + "\r\n";
  }
  const size_t given = std::min<size_t>(count, DosServices.con_input.size());
  std::string part = DosServices.con_input.substr(0, given);
  DosServices.con_input.erase(0, given);
  return part;
}

bool WriteConDevice(std::string_view bytes) {
  if (BreakTypedAhead()) return false;
  WriteTeletype(bytes);
  return true;
}

}  // namespace platform::child
