// The keyboard as DOS programs see it: 16-bit key codes, ASCII in the low byte
// for ordinary keys and the scan code in the high byte (low byte 0) for
// extended keys. Keys come from the key script first, then (in the terminal)
// from the person at the keyboard.
#pragma once

#include <cstdint>
#include <deque>

namespace platform {

// Ordinary keys.
constexpr uint16_t kKeyBackspace = 0x08;
constexpr uint16_t kKeyTab = 0x09;
constexpr uint16_t kKeyEnter = 0x0D;
constexpr uint16_t kKeyEsc = 0x1B;
constexpr uint16_t kKeySpace = 0x20;
constexpr uint16_t kKeyCtrlX = 0x18;
constexpr uint16_t CtrlKey(char letter) {
  return static_cast<uint16_t>((letter | 0x20) - 'a' + 1);
}

// Extended keys: scan code << 8.
constexpr uint16_t kKeyShiftTab = 0x0F00;
constexpr uint16_t kKeyF1 = 0x3B00;  // F1..F10 are 0x3B00..0x4400
constexpr uint16_t kKeyF10 = 0x4400;
constexpr uint16_t kKeyF11 = 0x8500;
constexpr uint16_t kKeyF12 = 0x8600;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyIns = 0x5200;
constexpr uint16_t kKeyDel = 0x5300;
constexpr uint16_t kKeyCtrlLeft = 0x7300;
constexpr uint16_t kKeyCtrlRight = 0x7400;
constexpr uint16_t kKeyCtrlEnd = 0x7500;
constexpr uint16_t kKeyCtrlPgDn = 0x7600;
constexpr uint16_t kKeyCtrlHome = 0x7700;
constexpr uint16_t kKeyCtrlPgUp = 0x8400;
constexpr uint16_t FunctionKey(int n) {  // F1..F12
  return n <= 10 ? static_cast<uint16_t>((0x3A + n) << 8) : static_cast<uint16_t>((0x7A + n) << 8);
}

/// Ctrl-Alt-Del: not a key a program can read on a real machine, the machine
/// restarts. ReadKey reports it with this code (an extended code whose scan
/// byte no key has) so that the installer can end as a restart would.
constexpr uint16_t kKeyReboot = 0xFF00;

/// Ctrl-Break as the BIOS keyboard reports it: both bytes 0.
constexpr uint16_t kKeyCtrlBreak = 0x0000;
/// Ctrl-Backspace: the DEL character.
constexpr uint16_t kKeyCtrlBackspace = 0x7F;

constexpr bool IsExtendedKey(uint16_t key) {
  return (key & 0xFF) == 0;
}
constexpr uint8_t ScanCode(uint16_t key) {
  return static_cast<uint8_t>(key >> 8);
}

struct KeyboardState {
  /// Keys typed and not yet read: the BIOS keyboard buffer.
  std::deque<uint16_t> typed;
  /// Set while a DOS program run as the installer's child reads keys: a
  /// break typed in the terminal is then that program's Ctrl-C, typed as
  /// the key 03h, and never ends the installer.
  bool break_is_key = false;
  void Reset();
};

extern KeyboardState Keyboard;

/// Waits for a key and returns it. Every wait passes through KeyWait
/// (frontend.h), which logs the screen and brings the terminal up to date.
/// A key script's next key is typed now. When the key script has run out:
/// headless, the run ends (status 124); in the terminal, the person types.
uint16_t ReadKey();
/// ReadKey for a program that waits for its user: Ctrl-Alt-Del restarts the
/// machine there (EndByReboot) instead of coming back as a key.
uint16_t ReadKeyOrRestart();
/// Whether a key is waiting, without waiting: a `{busy KEY}` of the key
/// script is typed at this look; the terminal is polled.
bool KeyPressed();
/// Discards the keys typed and not yet read. Keys of the key script that are
/// still to come are never discarded: they are typed only at a later wait.
void FlushKeys();

/// Ctrl-C or Ctrl-Break typed in the terminal ends the program as the DOS
/// runtime would end it: ReadKey, KeyPressed and Delay call this, and when a
/// break is waiting it ends the run through the quit sequence
/// (QuitInstallationNow), or, while break_is_key is set, types the key 03h.
/// Otherwise it does nothing.
void ActOnBreak();

/// Puts a key into the keyboard buffer (front ends and tests).
void TypeKey(uint16_t key);

}  // namespace platform
