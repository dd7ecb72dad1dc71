// The terminal front end on ncursesw: draws the screen buffer (CP437 as
// Unicode, 16 colours with bright backgrounds), reads keys as DOS key codes,
// and gives the terminal back on every way out, signals included. It runs on
// standard input and output, or on the controlling terminal (/dev/tty) when
// either is redirected. Used through the front end's calls (frontend.h).
//
// Below the 80 x 25 screen, where the terminal has room, a host line names
// the host's keys and says what the last swap key did; the terminal's title
// says it too. A terminal smaller than 80 x 25 is asked once to grow; while
// it is too small a message says so, and Ctrl-X or Ctrl-C leaves.
#pragma once

#include <string>
#include <vector>

#include "platform/frontend.h"

namespace platform {

/// Ctrl-] stands for Ctrl-Alt-Del in the terminal (a terminal cannot pass
/// that chord on).
constexpr int kTerminalRebootKey = 0x1D;
/// Ctrl-\ changes the diskette, as Ctrl-F4 does where the terminal passes
/// that on: a plain control character every terminal sends, which DOS
/// programs hardly use (its quit signal is switched off while the installer
/// runs).
constexpr int kTerminalSwapKey = 0x1C;
/// The exit status of a run left from the too-small message.
constexpr int kLeftTooSmallStatus = 130;

extern const FrontEndCalls kTerminalFrontEnd;

/// Whether a terminal can be had: standard input and output, or /dev/tty.
bool TerminalAvailable();

/// The too-small message for a terminal of cols x rows, broken at blanks
/// into lines of at most cols characters.
std::vector<std::string> TooSmallMessageLines(int cols, int rows, bool resize_refused);

}  // namespace platform
