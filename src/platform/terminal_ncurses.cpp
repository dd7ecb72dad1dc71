// ncursesw drawing and key reading. Only cells that changed since the last
// draw are sent; draws between key waits are held to one per 30 ms so that a
// burst of output runs at full speed.
#include "platform/terminal_ncurses.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <langinfo.h>
#include <ncurses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace platform {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(30);

// Key codes of our own for sequences the terminal description may lack.
constexpr int kCodeCtrlLeft = KEY_MAX + 1;
constexpr int kCodeCtrlRight = KEY_MAX + 2;
constexpr int kCodeCtrlHome = KEY_MAX + 3;
constexpr int kCodeCtrlEnd = KEY_MAX + 4;
constexpr int kCodeCtrlPgUp = KEY_MAX + 5;
constexpr int kCodeCtrlPgDn = KEY_MAX + 6;
constexpr int kCodeCtrlF4 = KEY_MAX + 7;

enum class ColourMode { kNone, kEight, kSixteen, kPalette256 };

struct TerminalState {
  bool active = false;
  SCREEN* screen = nullptr;
  ColourMode colours = ColourMode::kNone;
  int pair_offset = 1;
  std::array<Cell, kScreenCells> drawn{};
  bool drawn_valid = false;
  bool drawn_bright = false;
  uint64_t drawn_changes = 0;
  std::chrono::steady_clock::time_point last_draw{};
  int rows = 0, cols = 0;
  int top = 0, left = 0;  // where the 80 x 25 screen sits in the terminal
  bool too_small = false;
  int cursor_visibility = -1;
  bool bell_pending = false;
};

TerminalState Term;

// What a signal handler may do to give the terminal back: write prepared
// bytes and put back the saved terminal modes.
struct RescueState {
  bool armed = false;
  termios saved_modes{};
  char sequence[256] = {};
  size_t sequence_length = 0;
  struct sigaction previous[6] = {};
};

RescueState Rescue;
constexpr int kFatalSignals[6] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV};

// Ctrl-C and Ctrl-Break at the terminal arrive as SIGINT. The handler only
// notes the break; the installer acts on it at its next look or wait for a
// key, where ending is safe. A second one before that ends at once.
std::atomic<bool> break_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// A break is looked for between waits of this length, since the signal may
// be taken by a helper thread rather than interrupt the wait itself.
constexpr int kBreakLookMs = 100;

void AppendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const size_t length = std::strlen(value);
  if (Rescue.sequence_length + length >= sizeof(Rescue.sequence)) return;
  std::memcpy(Rescue.sequence + Rescue.sequence_length, value, length);
  Rescue.sequence_length += length;
}

void OnFatalSignal(int signal_number) {
  if (Rescue.armed) {
    Rescue.armed = false;
    ssize_t ignored = write(STDOUT_FILENO, Rescue.sequence, Rescue.sequence_length);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &Rescue.saved_modes);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void OnBreakSignal(int signal_number) {
  if (break_pending.exchange(true)) OnFatalSignal(signal_number);
}

void ArmRescue() {
  Rescue.sequence_length = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  Rescue.sequence[Rescue.sequence_length++] = '\n';
  break_pending = false;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < 6; ++i) {
    // Without SA_RESTART, a break also cuts short the wait for a key.
    action.sa_handler = kFatalSignals[i] == SIGINT ? OnBreakSignal : OnFatalSignal;
    sigaction(kFatalSignals[i], &action, &Rescue.previous[i]);
  }
  Rescue.armed = true;
}

void DisarmRescue() {
  if (!Rescue.armed) return;
  Rescue.armed = false;
  for (size_t i = 0; i < 6; ++i) sigaction(kFatalSignals[i], &Rescue.previous[i], nullptr);
}

// ncursesw draws wide characters only in a UTF-8 locale.
void ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// DOS colour numbers in the order of the ANSI palette (red and blue swap).
constexpr short kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The VGA text palette in the 256-colour cube, so the screen has its DOS
// colours whatever the terminal's theme makes of colours 0-15.
constexpr short kCubeColour[16] = {16, 19, 34, 37, 124, 127, 130, 145,
                                   59, 63, 83, 87, 203, 207, 227, 231};

short TerminalColour(int dos) {
  if (Term.colours == ColourMode::kPalette256) return kCubeColour[dos];
  const short base = kAnsiOrder[dos & 7];
  return (dos & 8) != 0 && Term.colours == ColourMode::kSixteen ? static_cast<short>(base + 8)
                                                                : base;
}

void SetUpColours() {
  Term.colours = ColourMode::kNone;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 256 && COLOR_PAIRS >= 256) {
    Term.colours = ColourMode::kPalette256;
  } else if (COLORS >= 16 && COLOR_PAIRS >= 256) {
    Term.colours = ColourMode::kSixteen;
  } else if (COLOR_PAIRS >= 64) {
    Term.colours = ColourMode::kEight;
  } else {
    return;
  }
  const int shades = Term.colours == ColourMode::kEight ? 8 : 16;
  // Pair 0 is the terminal's own default and cannot be set; with room to
  // spare the pairs start at 1, else black on black shares pair 0.
  Term.pair_offset = COLOR_PAIRS > shades * shades ? 1 : 0;
  for (int bg = 0; bg < shades; ++bg) {
    for (int fg = 0; fg < shades; ++fg) {
      const int pair = Term.pair_offset + bg * shades + fg;
      if (pair > 0) init_pair(static_cast<short>(pair), TerminalColour(fg), TerminalColour(bg));
    }
  }
}

void DefineExtraKeys() {
  define_key("\033[1;5D", kCodeCtrlLeft);
  define_key("\033[1;5C", kCodeCtrlRight);
  define_key("\033[1;5H", kCodeCtrlHome);
  define_key("\033[1;5F", kCodeCtrlEnd);
  define_key("\033[5;5~", kCodeCtrlPgUp);
  define_key("\033[6;5~", kCodeCtrlPgDn);
  define_key("\033[1;5S", kCodeCtrlF4);  // xterm, and tmux passing xterm keys
  define_key("\033[14^", kCodeCtrlF4);   // rxvt
  define_key("\033[1~", KEY_HOME);
  define_key("\033[4~", KEY_END);
  define_key("\033[H", KEY_HOME);
  define_key("\033[F", KEY_END);
}

void Measure() {
  getmaxyx(stdscr, Term.rows, Term.cols);
  Term.too_small = Term.rows < kScreenRows || Term.cols < kScreenCols;
  Term.top = Term.too_small ? 0 : (Term.rows - kScreenRows) / 2;
  Term.left = Term.too_small ? 0 : (Term.cols - kScreenCols) / 2;
}

// Breaks text at blanks into lines of at most width characters.
std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    const std::string word = text.substr(at, blank == std::string::npos ? blank : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void ShowTooSmallMessage() {
  erase();
  const std::string message =
      "This installer needs a terminal of at least 80 x 25 characters; this "
      "one has " +
      std::to_string(Term.cols) + " x " + std::to_string(Term.rows) +
      ". Please make the window larger.";
  int row = 0;
  for (const std::string& line : WrapWords(message, std::max(Term.cols, 1))) {
    if (row >= Term.rows) break;
    mvaddnstr(row++, 0, line.c_str(), Term.cols);
  }
  curs_set(0);
  Term.cursor_visibility = 0;
  refresh();
  Term.drawn_valid = false;
}

void DrawCell(int index, const Cell& cell) {
  const uint8_t attr = cell.attr;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & (platform::Screen.bright_background ? 0x0F : 0x07);
  attr_t flags = A_NORMAL;
  short pair = 0;
  switch (Term.colours) {
    case ColourMode::kPalette256:
    case ColourMode::kSixteen:
      pair = static_cast<short>(Term.pair_offset + bg * 16 + fg);
      break;
    case ColourMode::kEight:
      pair = static_cast<short>(Term.pair_offset + (bg & 7) * 8 + (fg & 7));
      if ((fg & 8) != 0) flags |= A_BOLD;
      break;
    case ColourMode::kNone:
      if (bg > fg) flags |= A_REVERSE;
      if ((fg & 8) != 0) flags |= A_BOLD;
      break;
  }
  wchar_t glyph[2] = {static_cast<wchar_t>(common::Cp437ToUnicode(cell.ch)), 0};
  cchar_t shown;
  setcchar(&shown, glyph, flags, pair, nullptr);
  mvadd_wch(Term.top + index / kScreenCols, Term.left + index % kScreenCols, &shown);
}

void PlaceCursor() {
  const CursorState& cursor = platform::Screen.cursor;
  int visibility = 0;
  if (!cursor.hidden && cursor.start_line <= cursor.end_line && cursor.start_line < 0x20) {
    // A cursor of half the cell or more shows as a block.
    visibility = cursor.end_line - cursor.start_line >= 3 ? 2 : 1;
  }
  if (visibility != Term.cursor_visibility) {
    curs_set(visibility);
    Term.cursor_visibility = visibility;
  }
  move(Term.top + cursor.row - 1, Term.left + cursor.col - 1);
}

void Draw() {
  if (Term.too_small) {
    ShowTooSmallMessage();
    return;
  }
  const bool all = !Term.drawn_valid || Term.drawn_bright != platform::Screen.bright_background;
  const auto& cells = platform::Screen.cells;
  for (int i = 0; i < kScreenCells; ++i) {
    const auto at = static_cast<size_t>(i);
    if (all || !(cells[at] == Term.drawn[at])) DrawCell(i, cells[at]);
  }
  Term.drawn = cells;
  Term.drawn_valid = true;
  Term.drawn_bright = platform::Screen.bright_background;
  Term.drawn_changes = platform::Screen.changes;
  PlaceCursor();
  if (Term.bell_pending) {
    beep();
    Term.bell_pending = false;
  }
  refresh();
  Term.last_draw = std::chrono::steady_clock::now();
}

void Resized() {
  Measure();
  clear();
  Term.drawn_valid = false;
  Draw();
}

void SwapMedium() {
  if (FrontEnd.swap_medium) FrontEnd.swap_medium();
}

uint16_t AltLetter(wint_t c) {
  static constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(kLetterScan[c - 'a'] << 8);
  return 0;
}

// A function key (KEY_CODE_YES) as a DOS key; 0 for none.
uint16_t FunctionKeyCode(wint_t code) {
  switch (code) {
    case KEY_UP:
      return kKeyUp;
    case KEY_DOWN:
      return kKeyDown;
    case KEY_LEFT:
      return kKeyLeft;
    case KEY_RIGHT:
      return kKeyRight;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
      return kKeyHome;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return kKeyEnd;
    case KEY_PPAGE:
    case KEY_A3:
      return kKeyPgUp;
    case KEY_NPAGE:
    case KEY_C3:
      return kKeyPgDn;
    case KEY_IC:
      return kKeyIns;
    case KEY_DC:
      return kKeyDel;
    case KEY_BTAB:
      return kKeyShiftTab;
    case KEY_ENTER:
      return kKeyEnter;
    case KEY_BACKSPACE:
      return kKeyBackspace;
    case kCodeCtrlLeft:
      return kKeyCtrlLeft;
    case kCodeCtrlRight:
      return kKeyCtrlRight;
    case kCodeCtrlHome:
      return kKeyCtrlHome;
    case kCodeCtrlEnd:
      return kKeyCtrlEnd;
    case kCodeCtrlPgUp:
      return kKeyCtrlPgUp;
    case kCodeCtrlPgDn:
      return kKeyCtrlPgDn;
    default:
      break;
  }
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(12))) {
    return FunctionKey(static_cast<int>(code) - KEY_F(0));
  }
  // Shift-F1..F10 and Ctrl-F1..F10 as most terminals number them.
  if (code >= static_cast<wint_t>(KEY_F(13)) && code <= static_cast<wint_t>(KEY_F(22))) {
    return static_cast<uint16_t>((0x54 + static_cast<int>(code) - KEY_F(13)) << 8);
  }
  if (code >= static_cast<wint_t>(KEY_F(25)) && code <= static_cast<wint_t>(KEY_F(34))) {
    return static_cast<uint16_t>((0x5E + static_cast<int>(code) - KEY_F(25)) << 8);
  }
  return 0;
}

enum class Got { kKey, kNothing, kNone };

// Turns one input event into a key. kNone: handled here (resize, Ctrl-F4)
// or not a key DOS knows.
Got Translate(int status, wint_t c, uint16_t& key) {
  if (status == ERR) return Got::kNothing;
  if (status == KEY_CODE_YES) {
    if (c == KEY_RESIZE) {
      Resized();
      return Got::kNone;
    }
    if (c == static_cast<wint_t>(kCodeCtrlF4) || c == static_cast<wint_t>(KEY_F(28))) {
      SwapMedium();
      return Got::kNone;
    }
    key = FunctionKeyCode(c);
    return key != 0 ? Got::kKey : Got::kNone;
  }
  switch (c) {
    case 0x1B: {
      // Esc and, arriving with it, a letter: the Alt key held with that letter.
      nodelay(stdscr, TRUE);
      wint_t next = 0;
      const int more = get_wch(&next);
      nodelay(stdscr, FALSE);
      if (more == OK && AltLetter(next) != 0) {
        key = AltLetter(next);
        return Got::kKey;
      }
      if (more != ERR) unget_wch(static_cast<wchar_t>(next));
      key = kKeyEsc;
      return Got::kKey;
    }
    case '\r':
    case '\n':
      key = kKeyEnter;
      return Got::kKey;
    case 0x7F:
    case 0x08:
      key = kKeyBackspace;
      return Got::kKey;
    case kTerminalRebootKey:
      key = kKeyReboot;
      return Got::kKey;
    default:
      break;
  }
  const int byte = common::UnicodeToCp437(static_cast<char32_t>(c));
  if (byte <= 0) return Got::kNone;
  key = static_cast<uint16_t>(byte);
  return Got::kKey;
}

bool TerminalStart(const FrontEndOptions&, std::string& error) {
  if (Term.active) return true;
  ChooseUtf8Locale();
  tcgetattr(STDIN_FILENO, &Rescue.saved_modes);
  set_escdelay(25);
  Term.screen = newterm(nullptr, stdout, stdin);
  if (Term.screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal (TERM=") + (term != nullptr ? term : "") +
            "); run with --headless";
    return false;
  }
  set_term(Term.screen);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  // Ctrl-S and Ctrl-Q are editing keys here, not flow control.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
  set_escdelay(25);
  SetUpColours();
  DefineExtraKeys();
  Term.active = true;
  Term.drawn_valid = false;
  Term.cursor_visibility = -1;
  ArmRescue();
  Measure();
  clear();
  Draw();
  return true;
}

void TerminalStop(const std::vector<std::string>&) {
  if (!Term.active) return;
  Term.active = false;
  curs_set(1);
  endwin();
  delscreen(Term.screen);
  Term.screen = nullptr;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &Rescue.saved_modes);
  DisarmRescue();
}

void TerminalRefresh(bool force) {
  if (!Term.active) return;
  if (!force) {
    if (Term.drawn_valid && Term.drawn_changes == platform::Screen.changes && !Term.bell_pending) {
      return;
    }
    if (std::chrono::steady_clock::now() - Term.last_draw < kRedrawInterval) return;
  }
  Draw();
}

PersonKey TerminalReadKey(uint16_t& key) {
  bool draw = true;
  for (;;) {
    if (draw) Draw();
    if (break_pending.load()) return PersonKey::kBreak;
    wtimeout(stdscr, kBreakLookMs);
    wint_t c = 0;
    const int status = get_wch(&c);
    wtimeout(stdscr, -1);
    draw = status != ERR;
    if (Translate(status, c, key) != Got::kKey) continue;
    // The screen cannot be seen: the person's key answers nothing yet.
    if (Term.too_small) continue;
    return PersonKey::kKey;
  }
}

bool TerminalTakeBreak() {
  return break_pending.exchange(false);
}

bool TerminalPollKey(uint16_t& key) {
  if (!Term.active) return false;
  TerminalRefresh(false);
  nodelay(stdscr, TRUE);
  bool found = false;
  for (;;) {
    wint_t c = 0;
    const int status = get_wch(&c);
    const Got got = Translate(status, c, key);
    if (got == Got::kNothing) break;
    if (got == Got::kKey) {
      found = true;
      break;
    }
  }
  nodelay(stdscr, FALSE);
  return found;
}

void TerminalDiscardInput() {
  if (!Term.active) return;
  nodelay(stdscr, TRUE);
  for (;;) {
    wint_t c = 0;
    uint16_t key = 0;
    const int status = get_wch(&c);
    if (Translate(status, c, key) == Got::kNothing) break;
  }
  nodelay(stdscr, FALSE);
}

void TerminalBell() {
  // Rung with the next draw so that it comes with what the screen shows.
  Term.bell_pending = true;
}

}  // namespace

const FrontEndCalls kTerminalFrontEnd = {
    .name = "terminal",
    .real_time = true,
    .start = TerminalStart,
    .stop = TerminalStop,
    .present = TerminalRefresh,
    .wait_key = TerminalReadKey,
    .poll_key = TerminalPollKey,
    .discard_input = TerminalDiscardInput,
    .take_break = TerminalTakeBreak,
    .bell = TerminalBell,
};

}  // namespace platform
