// ncursesw drawing and key reading. Only cells that changed since the last
// draw are sent; draws between key waits are held to one per 30 ms so that a
// burst of output runs at full speed.
#include "platform/terminal_ncurses.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <fcntl.h>
#include <langinfo.h>
#include <ncurses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/cp437.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/run_end.h"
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
  // The terminal: standard input and output, or /dev/tty when either is
  // redirected (then opened here and closed at the stop).
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  bool own_device = false;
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
  bool resize_refused = false;  // asked to grow to 80 x 25 at the start, it did not
  int cursor_visibility = -1;
  bool bell_pending = false;
  // The line below the 80 x 25 screen, where the terminal has room: the
  // keys of the host, or what the last swap key did.
  std::string host_note;
  std::string host_line_drawn;
  // The terminal's title: how to set it ("" where it cannot be), and
  // whether the title it had is saved on its stack, to be put back.
  std::string title_start, title_end;
  bool title_pushed = false;
  /// Why the run was left from the too-small message, for standard error
  /// once the terminal is given back.
  std::string leave_note;
};

TerminalState Term;

// Breaks text at blanks into lines of at most width characters; a word
// longer than a line is cut where the line ends.
std::vector<std::string> WrapWords(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, blank - at);
    at = blank + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    while (line.empty() && word.size() > width) {
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// What a signal handler may do to give the terminal back: write prepared
// bytes and put back the saved terminal modes.
struct RescueState {
  bool armed = false;
  int in_fd = STDIN_FILENO;
  int out_fd = STDOUT_FILENO;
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

// A terminfo string capability, or "" where the terminal has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // tigetstr gives (char*)-1 for a name that is no string capability.
  if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return {};
  return value;
}

void AppendRescueBytes(const std::string& bytes) {
  if (Rescue.sequence_length + bytes.size() >= sizeof(Rescue.sequence)) return;
  std::memcpy(Rescue.sequence + Rescue.sequence_length, bytes.data(), bytes.size());
  Rescue.sequence_length += bytes.size();
}

void AppendCapability(const char* name) {
  AppendRescueBytes(Capability(name));
}

void OnFatalSignal(int signal_number) {
  if (Rescue.armed) {
    Rescue.armed = false;
    ssize_t ignored = write(Rescue.out_fd, Rescue.sequence, Rescue.sequence_length);
    (void)ignored;
    tcsetattr(Rescue.in_fd, TCSAFLUSH, &Rescue.saved_modes);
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
  // The refusal is news only until the terminal has been large enough.
  if (!Term.too_small) Term.resize_refused = false;
  Term.top = Term.too_small ? 0 : (Term.rows - kScreenRows) / 2;
  Term.left = Term.too_small ? 0 : (Term.cols - kScreenCols) / 2;
}

void ShowTooSmallMessage() {
  erase();
  int row = 0;
  for (const std::string& line : TooSmallMessageLines(Term.cols, Term.rows, Term.resize_refused)) {
    if (row >= Term.rows) break;
    mvaddnstr(row++, 0, line.c_str(), Term.cols);
  }
  curs_set(0);
  Term.cursor_visibility = 0;
  refresh();
  Term.drawn_valid = false;
  Term.host_line_drawn.clear();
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

// The keys of the host, on the host line until a swap key says more.
constexpr const char* kHostKeysNote =
    "Ctrl-\\ or Ctrl-F4: next diskette   Ctrl-]: Ctrl-Alt-Del   Ctrl-C: break";

bool HasHostLine() {
  return !Term.too_small && Term.top + kScreenRows < Term.rows;
}

// The host line, under the screen and as wide as it, in the terminal's own
// colours; drawn again only when its text changed.
void DrawHostLine(bool all) {
  if (!HasHostLine()) return;
  std::string text = Term.host_note.empty() ? kHostKeysNote : Term.host_note;
  text.resize(kScreenCols, ' ');
  if (!all && text == Term.host_line_drawn) return;
  const int width = std::min(kScreenCols, Term.cols - Term.left);
  attrset(A_NORMAL);
  mvaddnstr(Term.top + kScreenRows, Term.left, text.c_str(), width);
  Term.host_line_drawn = text;
}

// The title sequences of the terminal: its terminfo entry's, else those of
// the xterm family, which terminfo entries of that family often leave out.
void ChooseTitleSequences() {
  Term.title_start = Capability("tsl");
  Term.title_end = Capability("fsl");
  if (!Term.title_start.empty() && !Term.title_end.empty()) return;
  Term.title_start.clear();
  Term.title_end.clear();
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  for (const char* family :
       {"xterm", "rxvt", "screen", "tmux", "vte", "foot", "alacritty", "kitty"}) {
    if (name.rfind(family, 0) == 0) {
      Term.title_start = "\033]2;";
      Term.title_end = "\007";
      return;
    }
  }
}

// Bytes of our own for the terminal, sent after what ncurses has drawn.
void SendToTerminal(const std::string& bytes) {
  std::fputs(bytes.c_str(), Term.out);
  std::fflush(Term.out);
}

// The title the terminal had is kept on its title stack and put back at the
// stop (terminals without the stack ignore both requests).
constexpr const char* kPushTitle = "\033[22;0t";
constexpr const char* kPopTitle = "\033[23;0t";

void SetTitle(const std::string& title) {
  if (Term.title_start.empty()) return;
  std::string bytes;
  if (!Term.title_pushed) {
    bytes += kPushTitle;
    Term.title_pushed = true;
    AppendRescueBytes(kPopTitle);
  }
  bytes += Term.title_start;
  // A control character would end the sequence early.
  for (char c : title) bytes += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  bytes += Term.title_end;
  SendToTerminal(bytes);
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
  DrawHostLine(all);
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

// The swap key: the drives' answer goes to the title and the host line.
void SwapMedium() {
  if (!FrontEnd.swap_medium) return;
  Term.host_note = FrontEnd.swap_medium();
  SetTitle("VANTIDOR: " + Term.host_note);
  if (Term.too_small) return;
  DrawHostLine(false);
  PlaceCursor();
  refresh();
}

// Ctrl-X or Ctrl-C at the too-small message: the installer cannot be seen,
// so the run ends at once, without the quit sequence.
[[noreturn]] void LeaveTooSmall() {
  Term.leave_note = "vantidor: left: the terminal has " + std::to_string(Term.cols) + " x " +
                    std::to_string(Term.rows) + " characters, fewer than 80 x 25\n";
  EndRunWithStatus(kLeftTooSmallStatus);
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

// Turns one input event into a key. kNone: handled here (resize, the swap keys)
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
    case kTerminalSwapKey:
      SwapMedium();
      return Got::kNone;
    default:
      break;
  }
  const int byte = common::UnicodeToCp437(static_cast<char32_t>(c));
  if (byte <= 0) return Got::kNone;
  key = static_cast<uint16_t>(byte);
  return Got::kKey;
}

void CloseTerminalDevice();

// Standard input and output when both are the terminal, else the
// controlling terminal itself, so that `| tee log` or `< file` still runs
// in it.
bool OpenTerminalDevice(std::string& error) {
  if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) {
    Term.in = stdin;
    Term.out = stdout;
    Term.in_fd = STDIN_FILENO;
    Term.out_fd = STDOUT_FILENO;
    return true;
  }
  Term.own_device = true;
  Term.in_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Term.in_fd >= 0) Term.out_fd = fcntl(Term.in_fd, F_DUPFD_CLOEXEC, 0);
  if (Term.out_fd >= 0) Term.in = fdopen(Term.in_fd, "r");
  if (Term.in != nullptr) Term.out = fdopen(Term.out_fd, "w");
  if (Term.out != nullptr) return true;
  error = std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno) +
          "; run with --headless";
  CloseTerminalDevice();
  return false;
}

void CloseTerminalDevice() {
  if (Term.own_device) {
    if (Term.in != nullptr) {
      std::fclose(Term.in);
    } else if (Term.in_fd >= 0) {
      close(Term.in_fd);
    }
    if (Term.out != nullptr) {
      std::fclose(Term.out);
    } else if (Term.out_fd >= 0) {
      close(Term.out_fd);
    }
  }
  Term.in = Term.out = nullptr;
  Term.in_fd = Term.out_fd = -1;
  Term.own_device = false;
}

// The terminal's modes for the installer: Ctrl-S and Ctrl-Q are editing keys
// here, not flow control, and Ctrl-\ is the swap key, not a quit signal.
void SetInputModes() {
  termios modes{};
  if (tcgetattr(Term.in_fd, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  tcsetattr(Term.in_fd, TCSANOW, &modes);
  def_prog_mode();
}

// Too small a terminal is asked to grow to 80 x 25 (never to shrink), with
// the resize request of the xterm family, which other terminals ignore. The
// answer, where there is one, comes within a moment.
void AskToGrow() {
  const int rows = std::max(Term.rows, kScreenRows);
  const int cols = std::max(Term.cols, kScreenCols);
  SendToTerminal("\033[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
  constexpr auto kAnswerTime = std::chrono::milliseconds(300);
  const auto until = std::chrono::steady_clock::now() + kAnswerTime;
  winsize size{};
  while (std::chrono::steady_clock::now() < until) {
    if (ioctl(Term.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row >= kScreenRows &&
        size.ws_col >= kScreenCols) {
      resizeterm(size.ws_row, size.ws_col);
      Measure();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Term.resize_refused = true;
}

bool TerminalStart(const FrontEndOptions&, std::string& error) {
  if (Term.active) return true;
  Term = TerminalState{};
  if (!OpenTerminalDevice(error)) return false;
  ChooseUtf8Locale();
  tcgetattr(Term.in_fd, &Rescue.saved_modes);
  Rescue.in_fd = Term.in_fd;
  Rescue.out_fd = Term.out_fd;
  set_escdelay(25);
  Term.screen = newterm(nullptr, Term.out, Term.in);
  if (Term.screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal (TERM=") + (term != nullptr ? term : "") +
            "); run with --headless";
    CloseTerminalDevice();
    return false;
  }
  set_term(Term.screen);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  SetInputModes();
  set_escdelay(25);
  SetUpColours();
  DefineExtraKeys();
  ChooseTitleSequences();
  Term.active = true;
  Term.drawn_valid = false;
  Term.cursor_visibility = -1;
  ArmRescue();
  Measure();
  if (Term.too_small) AskToGrow();
  clear();
  Draw();
  return true;
}

// Gives the terminal back as it was (the title too), then shows the closing
// lines on it and why the run was left, if it was, on standard error.
void TerminalStop(const std::vector<std::string>& closing_lines) {
  if (!Term.active) return;
  Term.active = false;
  curs_set(1);
  endwin();
  delscreen(Term.screen);
  Term.screen = nullptr;
  tcsetattr(Term.in_fd, TCSAFLUSH, &Rescue.saved_modes);
  DisarmRescue();
  if (Term.title_pushed) SendToTerminal(kPopTitle);
  for (const std::string& line : closing_lines) std::fprintf(Term.out, "%s\n", line.c_str());
  std::fflush(Term.out);
  CloseTerminalDevice();
  if (!Term.leave_note.empty()) std::fputs(Term.leave_note.c_str(), stderr);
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

bool TerminalTakeBreak() {
  const bool taken = break_pending.exchange(false);
  if (taken && Term.too_small) LeaveTooSmall();
  return taken;
}

// While the screen cannot be seen, the person's key answers nothing yet;
// Ctrl-X leaves (as Ctrl-C does, through TerminalTakeBreak).
bool KeyCounts(uint16_t key) {
  if (!Term.too_small) return true;
  if (key == kKeyCtrlX) LeaveTooSmall();
  return false;
}

PersonKey TerminalReadKey(uint16_t& key) {
  bool draw = true;
  for (;;) {
    if (draw) Draw();
    if (break_pending.load()) {
      if (Term.too_small) {
        break_pending = false;
        LeaveTooSmall();
      }
      return PersonKey::kBreak;
    }
    wtimeout(stdscr, kBreakLookMs);
    wint_t c = 0;
    const int status = get_wch(&c);
    wtimeout(stdscr, -1);
    draw = status != ERR;
    if (Translate(status, c, key) == Got::kKey && KeyCounts(key)) return PersonKey::kKey;
  }
}

bool TerminalPollKey(uint16_t& key) {
  if (!Term.active) return false;
  TerminalRefresh(false);
  nodelay(stdscr, TRUE);
  Got got = Got::kNone;
  for (;;) {
    wint_t c = 0;
    const int status = get_wch(&c);
    got = Translate(status, c, key);
    if (got == Got::kNothing || (got == Got::kKey && (!Term.too_small || key == kKeyCtrlX))) break;
  }
  nodelay(stdscr, FALSE);
  return got == Got::kKey && KeyCounts(key);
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

bool TerminalAvailable() {
  if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) return true;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::vector<std::string> TooSmallMessageLines(int cols, int rows, bool resize_refused) {
  // A size stays on one line: its blanks are held together until the end.
  constexpr char kHeldBlank = '\x1F';
  const auto size = [](int x, int y) {
    return std::to_string(x) + kHeldBlank + 'x' + kHeldBlank + std::to_string(y);
  };
  const std::string message = "This installer needs a terminal of at least " +
                              size(kScreenCols, kScreenRows) + " characters; this one has " +
                              size(cols, rows) +
                              (resize_refused ? ", and it did not grow when asked." : ".") +
                              " Please make the window larger, or press Ctrl-X or Ctrl-C to leave.";
  std::vector<std::string> lines = WrapWords(message, static_cast<size_t>(std::max(cols, 1)));
  for (std::string& line : lines) std::replace(line.begin(), line.end(), kHeldBlank, ' ');
  return lines;
}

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
