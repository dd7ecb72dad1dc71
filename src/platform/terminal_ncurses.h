// The terminal front end on ncursesw: draws the screen buffer (CP437 as
// Unicode, 16 colours with bright backgrounds), reads keys as DOS key codes,
// and gives the terminal back on every way out, signals included. Used only
// through the front end's calls (frontend.h).
#pragma once

#include "platform/frontend.h"

namespace platform {

/// Ctrl-] stands for Ctrl-Alt-Del in the terminal (a terminal cannot pass
/// that chord on).
constexpr int kTerminalRebootKey = 0x1D;

extern const FrontEndCalls kTerminalFrontEnd;

}  // namespace platform
