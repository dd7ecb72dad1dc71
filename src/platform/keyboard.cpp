#include "platform/keyboard.h"

#include <cstdio>

#include "platform/frontend.h"
#include "platform/keyscript.h"
#include "platform/run_end.h"
#include "platform/transcript.h"

namespace platform {

KeyboardState Keyboard;

void KeyboardState::Reset() {
  *this = KeyboardState{};
}

namespace {

uint16_t TakeTyped() {
  const uint16_t key = Keyboard.typed.front();
  Keyboard.typed.pop_front();
  return key;
}

// Headless, nobody is left to type: the run ends with what the screen shows.
[[noreturn]] void KeyScriptRanOut() {
  StopFrontEnd();
  std::fputs("vantidor: key script ended while waiting for a key\n", stderr);
  EndRunWithStatus(124);
}

}  // namespace

void ActOnBreak() {
  // As the DOS runtime stops a program on a break: through the quit
  // sequence, without its confirmation.
  if (!CurrentFrontEnd().take_break()) return;
  if (Keyboard.break_is_key) {
    Keyboard.typed.push_back(CtrlKey('c'));
    return;
  }
  QuitInstallationNow();
}

uint16_t ReadKey() {
  KeyWait();
  ActOnBreak();
  if (!Keyboard.typed.empty()) return TakeTyped();
  uint16_t key = 0;
  if (NextScriptKeyAtWait(key) == ScriptKeyResult::kTyped) return key;
  // The log is complete while the person thinks.
  FlushTranscript();
  for (;;) {
    switch (CurrentFrontEnd().wait_key(key)) {
      case PersonKey::kKey:
        return key;
      case PersonKey::kBreak:
        ActOnBreak();
        if (!Keyboard.typed.empty()) return TakeTyped();
        break;
      case PersonKey::kNobody:
        KeyScriptRanOut();
    }
  }
}

uint16_t ReadKeyOrRestart() {
  const uint16_t key = ReadKey();
  if (key == kKeyReboot) EndByReboot();
  return key;
}

bool KeyPressed() {
  ActOnBreak();
  if (!Keyboard.typed.empty()) return true;
  uint16_t key = 0;
  switch (NextScriptKeyAtLook(key)) {
    case ScriptKeyResult::kTyped:
      Keyboard.typed.push_back(key);
      return true;
    case ScriptKeyResult::kNotNow:
      return false;
    case ScriptKeyResult::kExhausted:
      break;
  }
  if (CurrentFrontEnd().poll_key(key)) {
    Keyboard.typed.push_back(key);
    return true;
  }
  return false;
}

void FlushKeys() {
  Keyboard.typed.clear();
  if (KeyScriptExhausted()) CurrentFrontEnd().discard_input();
}

void TypeKey(uint16_t key) {
  Keyboard.typed.push_back(key);
}

}  // namespace platform
