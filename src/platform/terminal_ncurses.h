// The terminal front end on ncursesw: draws the screen buffer (CP437 as
// Unicode, 16 colours with bright backgrounds), reads keys as DOS key codes,
// and gives the terminal back on every way out, signals included. Used only
// through frontend.h.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

/// Ctrl-] stands for Ctrl-Alt-Del in the terminal (a terminal cannot pass
/// that chord on).
constexpr int kTerminalRebootKey = 0x1D;

bool TerminalStart(std::string& error);
void TerminalStop();
bool TerminalActive();
/// Draws the cells that changed since the last draw (force: even when the
/// bounded redraw rate says not yet).
void TerminalRefresh(bool force);
/// Waits for one key from the person; while the terminal is smaller than
/// 80 x 25 it shows a message and waits for it to grow. False, without a
/// key, as soon as Ctrl-C or Ctrl-Break has been typed (TerminalTakeBreak).
bool TerminalReadKey(uint16_t& key);
/// True once for every Ctrl-C or Ctrl-Break typed since the last call. A
/// second one typed before the first is taken ends the process at once.
bool TerminalTakeBreak();
/// A key if one is waiting (true), without waiting.
bool TerminalPollKey(uint16_t& key);
/// Discards whatever the person has typed ahead.
void TerminalDiscardInput();
void TerminalBell();

}  // namespace platform
