// Key scripts: keys and events played as if a person typed them.
//
//   Enter Esc Tab ShiftTab Backspace Space Up Down Left Right Home End PgUp
//   PgDn Ins Del F1..F12 Ctrl-A..Ctrl-Z Ctrl-Left Ctrl-Right Ctrl-Home
//   Ctrl-End Ctrl-PgUp Ctrl-PgDn Ctrl-Backspace Ctrl-Break
//   Alt-A..Alt-Z                                 named keys, any case
//   Y  n  3  \                                   one character: that key
//   "C:\APPS"                                    each character typed
//   {swap A} {swap A 2} {eject A} {fault ...}    drive events
//   {busy KEY}                                   typed when the installer looks
//   {reboot}                                     Ctrl-Alt-Del, typed at a wait
//   # to the end of the line                     a comment
//
// A key is typed at the next wait for a key, never earlier, so flushing the
// keyboard never eats one. A busy key is typed at the next look (KeyPressed)
// or wait. Events run just before the key that follows them is typed; events
// after the last key run just after it is typed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct KeyScriptItem {
  enum class Kind { kKey, kBusyKey, kReboot, kEvent };
  Kind kind = Kind::kKey;
  uint16_t key = 0;   // kKey and kBusyKey
  std::string event;  // kEvent: see DriveEventHandler
  int line = 0;       // 1-based line of the script, for messages
  friend bool operator==(const KeyScriptItem&, const KeyScriptItem&) = default;
};

/// Receives a drive event: the text between the braces with blank runs made
/// one blank and the event word lower-cased ("swap A 2", "eject A",
/// "fault A notready"). Returns false with a message when it cannot apply it.
using DriveEventHandler = std::function<bool(std::string_view event, std::string& error)>;

struct KeyScriptState {
  std::vector<KeyScriptItem> items;
  size_t next = 0;  // the first item not yet played
  bool loaded = false;
  DriveEventHandler drive_events;

  void Reset();
};

extern KeyScriptState KeyScript;

/// Parses a key script. False with a message naming the line when it is
/// malformed (an unknown key name, an unclosed string or brace, an unknown
/// or incomplete event).
bool ParseKeyScript(std::string_view text, std::vector<KeyScriptItem>& items, std::string& error);
/// Parses and installs a key script (the text of --keys FILE or --keys-text);
/// the items are appended after any already loaded.
bool LoadKeyScript(std::string_view text, std::string& error);
bool LoadKeyScriptFile(const std::string& path, std::string& error);
/// The key name for one key as the parser reads it ("Enter", "F1", "Y").
bool KeyFromName(std::string_view name, uint16_t& key);

void SetDriveEventHandler(DriveEventHandler handler);

/// The outcome of asking the key script for a key.
enum class ScriptKeyResult {
  kTyped,      // `key` holds the key now typed
  kNotNow,     // the next item is not for this moment (a plain key at a look)
  kExhausted,  // nothing left to type
};

/// At a wait: types the next key, busy key or reboot chord, running the
/// events before it (and after it, when only events follow).
ScriptKeyResult NextScriptKeyAtWait(uint16_t& key);
/// At a look: types the next item only when it is a busy key.
ScriptKeyResult NextScriptKeyAtLook(uint16_t& key);
/// True when no key, busy key or reboot is left (events alone do not count).
bool KeyScriptExhausted();

}  // namespace platform
