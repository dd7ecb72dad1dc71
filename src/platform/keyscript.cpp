/*
 * Turns script text into a list of key and event items and plays them back one key at a time.
 * Parsing goes from text to lines to tokens, and LoadKeyScript appends the finished items to the
 * shared KeyScript state. Playback asks at a wait or at a look, and both move the one position
 * KeyScript.next forward over that list. Drive events lying before a key are handed to the handler
 * from SetDriveEventHandler, which must be set before the first event is reached. An event that
 * cannot be applied ends the run with status 2.
 */
#include "platform/keyscript.h"

#include <cstdio>
#include <utility>

#include "common/cp437.h"
#include "common/excerpt.h"
#include "platform/frontend.h"
#include "platform/host_options.h"
#include "platform/keyboard.h"
#include "platform/run_end.h"

namespace platform {

KeyScriptState KeyScript;

// Drops the drive event handler along with the items, so it has to be set again before another
// script with events is played.
void KeyScriptState::Reset() {
  *this = KeyScriptState{};
}

namespace {

// Names must be stored in lower case, because KeyFromName lowers its input before comparing.
// Several names may share one key.
struct NamedKey {
  std::string_view name;
  uint16_t key;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", kKeyEnter},
    {"return", kKeyEnter},
    {"esc", kKeyEsc},
    {"escape", kKeyEsc},
    {"tab", kKeyTab},
    {"shifttab", kKeyShiftTab},
    {"shift-tab", kKeyShiftTab},
    {"backspace", kKeyBackspace},
    {"space", kKeySpace},
    {"up", kKeyUp},
    {"down", kKeyDown},
    {"left", kKeyLeft},
    {"right", kKeyRight},
    {"home", kKeyHome},
    {"end", kKeyEnd},
    {"pgup", kKeyPgUp},
    {"pageup", kKeyPgUp},
    {"pgdn", kKeyPgDn},
    {"pagedown", kKeyPgDn},
    {"ins", kKeyIns},
    {"insert", kKeyIns},
    {"del", kKeyDel},
    {"delete", kKeyDel},
    {"ctrl-left", kKeyCtrlLeft},
    {"ctrl-right", kKeyCtrlRight},
    {"ctrl-home", kKeyCtrlHome},
    {"ctrl-end", kKeyCtrlEnd},
    {"ctrl-pgup", kKeyCtrlPgUp},
    {"ctrl-pgdn", kKeyCtrlPgDn},
    {"ctrl-backspace", kKeyCtrlBackspace},
    {"ctrl-break", kKeyCtrlBreak},
};

// Scan codes of the letter keys, A to Z, for the Alt combinations.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Changes ASCII letters only; the bytes of a UTF-8 sequence pass through untouched.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Carriage return counts as a blank, so lines ending in CR LF parse like those ending in LF. Line
// feed is not listed because ParseKeyScript has already cut the text there.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDriveLetter(std::string_view word) {
  return word.size() == 1 &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

bool IsPositiveNumber(std::string_view word) {
  // Three digits at most keep std::stoi from overflowing. "007" passes as 7, while "0" and "000"
  // fail the test for at least 1.
  if (word.empty() || word.size() > 3) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return std::stoi(std::string(word)) >= 1;
}

// The words are views into `text` and are valid only as long as it is.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// One character of a token or string as a key: UTF-8 decoded and shown in
// CP437.
bool CharacterKey(std::string_view text, size_t& pos, uint16_t& key) {
  const char32_t c = common::NextUtf8(text, pos);
  const int byte = common::UnicodeToCp437(c);
  if (byte < 0) return false;
  key = static_cast<uint16_t>(byte);
  return true;
}

// A token that stands for one key: a single character or a key name.
bool SingleKeyToken(std::string_view token, uint16_t& key) {
  size_t pos = 0;
  // The character is tried first and must fill the whole token: "F" is the letter, while "F1"
  // leaves a byte over and goes on to the names. A failed call can leave the first character in
  // `key`, so use it only on true.
  if (CharacterKey(token, pos, key) && pos == token.size()) return true;
  return KeyFromName(token, key);
}

std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Takes the text between the braces. Success appends exactly one item, failure none.
bool ParseEvent(std::string_view inner, int line, std::vector<KeyScriptItem>& items,
                std::string& error) {
  const std::vector<std::string_view> words = SplitWords(inner);
  if (words.empty()) {
    error = LineError(line, "empty event {}");
    return false;
  }
  const std::string verb = Lower(words[0]);
  const std::string shown = "{" + common::Excerpt(inner) + "}";
  KeyScriptItem item;
  item.line = line;
  if (verb == "reboot") {
    if (words.size() != 1) {
      error = LineError(line, "{reboot} takes nothing more: " + shown);
      return false;
    }
    item.kind = KeyScriptItem::Kind::kReboot;
    items.push_back(item);
    return true;
  }
  if (verb == "busy") {
    uint16_t key = 0;
    if (words.size() != 2 || !SingleKeyToken(words[1], key)) {
      error = LineError(line, "{busy KEY} needs one key: " + shown);
      return false;
    }
    item.kind = KeyScriptItem::Kind::kBusyKey;
    item.key = key;
    items.push_back(item);
    return true;
  }
  // Also guards the later read of words[1]: an event with no second word gets false here and
  // returns as malformed.
  const bool drive_ok = words.size() >= 2 && IsDriveLetter(words[1]);
  bool ok = false;
  if (verb == "swap") {
    ok = drive_ok && (words.size() == 2 || (words.size() == 3 && IsPositiveNumber(words[2])));
  } else if (verb == "eject") {
    ok = drive_ok && words.size() == 2;
  } else if (verb == "fault") {
    // Only the presence of a further word is checked; judging it is left to the handler.
    ok = drive_ok && words.size() >= 3;
  } else {
    error = LineError(line, "unknown event " + shown);
    return false;
  }
  if (!ok) {
    error = LineError(line, "malformed event " + shown);
    return false;
  }
  item.kind = KeyScriptItem::Kind::kEvent;
  item.event = verb;
  item.event += ' ';
  // Clearing bit 0x20 upper-cases an ASCII letter: 'a' (0x61) becomes 'A' (0x41). This holds only
  // because IsDriveLetter has passed the word.
  item.event += static_cast<char>(words[1][0] & ~0x20);
  // Further words keep their case and are joined by one blank, so "SWAP  a   2" is stored as "swap
  // A 2".
  for (size_t i = 2; i < words.size(); ++i) {
    item.event += ' ';
    item.event += words[i];
  }
  items.push_back(item);
  return true;
}

// On failure the items read before the error stay in `items`, so a caller must discard them.
bool ParseLine(std::string_view text, int line, std::vector<KeyScriptItem>& items,
               std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    // A comment starts only where a token could start; inside a string or a key token # is an
    // ordinary character.
    if (text[i] == '#') return true;
    if (text[i] == '"') {
      // There is no escape for a quote inside a string. A key may follow the closing quote
      // directly, as in "AB"Enter, but Enter"AB" is read as one unknown key, since a key token
      // ends only at a blank.
      const size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) {
        error = LineError(line, "a string without its closing \"");
        return false;
      }
      const std::string_view inner = text.substr(i + 1, close - i - 1);
      // CharacterKey moves `pos` past each decoded character, so the loop has no step of its own.
      for (size_t pos = 0; pos < inner.size();) {
        uint16_t key = 0;
        if (!CharacterKey(inner, pos, key)) {
          error = LineError(line, "a character with no code page 437 form in a string");
          return false;
        }
        items.push_back({KeyScriptItem::Kind::kKey, key, {}, line});
      }
      i = close + 1;
      continue;
    }
    if (text[i] == '{') {
      const size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos) {
        error = LineError(line, "an event without its closing }");
        return false;
      }
      if (!ParseEvent(text.substr(i + 1, close - i - 1), line, items, error)) return false;
      i = close + 1;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    const std::string_view token = text.substr(start, i - start);
    uint16_t key = 0;
    if (!SingleKeyToken(token, key)) {
      error = LineError(line, "unknown key \"" + common::Excerpt(token) + "\"");
      return false;
    }
    items.push_back({KeyScriptItem::Kind::kKey, key, {}, line});
  }
  return true;
}

// Busy keys and reboots count as keys, since each of them gives the caller something typed.
bool IsKeyItem(const KeyScriptItem& item) {
  return item.kind != KeyScriptItem::Kind::kEvent;
}

// The first item at or after `from` that types something.
size_t NextKeyItem(size_t from) {
  while (from < KeyScript.items.size() && !IsKeyItem(KeyScript.items[from])) ++from;
  // Equals items.size() when no key is left, which the callers use as the sign of exhaustion.
  return from;
}

[[noreturn]] void EventFailed(const KeyScriptItem& item, const std::string& why) {
  StopFrontEnd();
  std::fprintf(stderr, "vantidor: key script line %d: {%s}: %s\n", item.line,
               common::Excerpt(item.event).c_str(), why.c_str());
  EndRunWithStatus(2);
}

// The range must hold events only; callers get such ranges from NextKeyItem. KeyScript.next is not
// moved here but by the caller afterwards.
void RunEvents(size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const KeyScriptItem& item = KeyScript.items[i];
    std::string why;
    if (!KeyScript.drive_events) EventFailed(item, "drive events are not available");
    if (!KeyScript.drive_events(item.event, why)) EventFailed(item, why);
  }
}

// Types the key item at `at`: the events before it first, and the events
// after it when no other key follows.
uint16_t TypeItem(size_t at) {
  // With the items {swap A 2}, Enter, {eject A}, the swap runs, Enter is taken and `next` becomes
  // 2. No key follows, so the eject runs too, before Enter is returned, and `next` ends at 3.
  RunEvents(KeyScript.next, at);
  const KeyScriptItem& item = KeyScript.items[at];
  // A reboot item is parsed without a key value, so its key is supplied here.
  const uint16_t key = item.kind == KeyScriptItem::Kind::kReboot ? kKeyReboot : item.key;
  KeyScript.next = at + 1;
  if (NextKeyItem(KeyScript.next) == KeyScript.items.size()) {
    const size_t end = KeyScript.items.size();
    RunEvents(KeyScript.next, end);
    KeyScript.next = end;
  }
  return key;
}

}  // namespace

// Tries the table, then F1 to F12, then Ctrl and Alt with a letter. A lone letter matches nothing
// here; SingleKeyToken takes it beforehand. `key` is written only on success.
bool KeyFromName(std::string_view name, uint16_t& key) {
  const std::string lower = Lower(name);
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == lower) {
      key = named.key;
      return true;
    }
  }
  if ((lower.size() == 2 || lower.size() == 3) && lower[0] == 'f') {
    const std::string digits = lower.substr(1);
    // A leading zero is refused, so "f01" is no key; "f13" gets past this test and fails the range
    // check.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0') {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 12) {
        key = FunctionKey(n);
        return true;
      }
    }
  }
  if (lower.size() == 6 && lower[5] >= 'a' && lower[5] <= 'z') {
    if (lower.compare(0, 5, "ctrl-") == 0) {
      key = CtrlKey(lower[5]);
      return true;
    }
  }
  if (lower.size() == 5 && lower.compare(0, 4, "alt-") == 0 && lower[4] >= 'a' && lower[4] <= 'z') {
    // The scan code goes in the high byte over a zero low byte: "alt-a" has index 0, scan code
    // 0x1E and key 0x1E00.
    key = static_cast<uint16_t>(kLetterScan[lower[4] - 'a'] << 8);
    return true;
  }
  return false;
}

bool ParseKeyScript(std::string_view text, std::vector<KeyScriptItem>& items, std::string& error) {
  int line = 1;
  size_t start = 0;
  // For "Y\nN" the starts are 0 and 2, then 4 lies past the size 3 and ends the loop. Allowing
  // start to equal the size gives empty text, or text after a final line feed, one empty line,
  // which adds nothing.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!ParseLine(text.substr(start, end - start), line, items, error)) return false;
    start = end + 1;
    ++line;
  }
  return true;
}

bool LoadKeyScript(std::string_view text, std::string& error) {
  // Parsing into a local list leaves KeyScript unchanged when the script is malformed. Appending
  // keeps KeyScript.next valid if playback has already begun.
  std::vector<KeyScriptItem> items;
  if (!ParseKeyScript(text, items, error)) return false;
  KeyScript.items.insert(KeyScript.items.end(), items.begin(), items.end());
  KeyScript.loaded = true;
  return true;
}

bool LoadKeyScriptFile(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadHostOptionFile(path, "key script", text, error)) return false;
  if (!LoadKeyScript(text, error)) {
    // Parse errors name only the line, so the path is put in front of them; a read error is passed
    // on as it came.
    error = "key script " + path + ": " + error;
    return false;
  }
  return true;
}

void SetDriveEventHandler(DriveEventHandler handler) {
  KeyScript.drive_events = std::move(handler);
}

ScriptKeyResult NextScriptKeyAtWait(uint16_t& key) {
  const size_t at = NextKeyItem(KeyScript.next);
  if (at == KeyScript.items.size()) {
    // Only events are left (a script without keys): they run now.
    RunEvents(KeyScript.next, at);
    KeyScript.next = at;
    return ScriptKeyResult::kExhausted;
  }
  key = TypeItem(at);
  return ScriptKeyResult::kTyped;
}

// Events waiting before a plain key stay pending, and a script with only events left reports
// kExhausted without running them. Those run at the next wait.
ScriptKeyResult NextScriptKeyAtLook(uint16_t& key) {
  const size_t at = NextKeyItem(KeyScript.next);
  if (at == KeyScript.items.size()) return ScriptKeyResult::kExhausted;
  if (KeyScript.items[at].kind != KeyScriptItem::Kind::kBusyKey) return ScriptKeyResult::kNotNow;
  key = TypeItem(at);
  return ScriptKeyResult::kTyped;
}

bool KeyScriptExhausted() {
  return NextKeyItem(KeyScript.next) == KeyScript.items.size();
}

}  // namespace platform
