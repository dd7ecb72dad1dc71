/*
 * Edits one line of text in a fixed row of screen cells. EditLine loops: it draws the field, reads
 * a key, handles the keys that end the editing or start a two-key command, and passes the rest to
 * Field::Apply. Field holds the text, the cursor and the scroll offset, and each change must leave
 * the cursor between 0 and the text length, because the next Draw and erase rely on it.
 */
#include "platform/line_editor.h"

#include <algorithm>

#include "common/text.h"
#include "platform/keyboard.h"

namespace platform {

namespace {

constexpr uint8_t kUnderlineStart = 6;
constexpr uint8_t kBlockStart = 0;
constexpr uint8_t kCursorEnd = 7;

bool IsWordChar(char c) {
  return c != ' ';
}

/// The field's text and cursor, and what the keys do to them.
struct Field {
  const LineEditSpec& spec;
  const std::string start;
  std::string text;
  size_t pos = 0;    // the cursor: 0..text.size()
  size_t first = 0;  // the first character shown
  bool insert = true;

  size_t MaxLength() const {
    // A longer starting text raises the limit: with width 8, no max_length and 12 starting
    // characters the limit is 12, and it stays 12 after deletions.
    return std::max(spec.max_length == 0 ? static_cast<size_t>(spec.width) : spec.max_length,
                    start.size());
  }
  size_t Width() const { return static_cast<size_t>(std::max(spec.width, 1)); }

  void Type(char c) {
    if (spec.letters == LetterCase::kUpper) c = common::UpperChar(c);
    // Overwriting keeps the length, so it works in a full field too. At the end of the text
    // overwrite mode falls through to inserting, which a full field ignores.
    if (!insert && pos < text.size()) {
      text[pos++] = c;
      return;
    }
    if (text.size() >= MaxLength()) return;
    text.insert(pos++, 1, c);
  }
  // Skips blanks first, then the word: in "ab cd" the cursor goes from 5 to 3, then to 0.
  void WordLeft() {
    while (pos > 0 && !IsWordChar(text[pos - 1])) --pos;
    while (pos > 0 && IsWordChar(text[pos - 1])) --pos;
  }
  void WordRight() {
    while (pos < text.size() && IsWordChar(text[pos])) ++pos;
    while (pos < text.size() && !IsWordChar(text[pos])) ++pos;
  }
  // Removes what WordRight would cross, trailing blanks included: "ab cd" at 0 becomes "cd".
  void DeleteWord() {
    size_t end = pos;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    while (end < text.size() && !IsWordChar(text[end])) ++end;
    text.erase(pos, end - pos);
  }
  void Restore() {
    text = start;
    pos = text.size();
  }

  // The cell the cursor shows in: at the end of a full field it stays on the
  // last character rather than scrolling the first one away.
  size_t ShownPos() const {
    if (pos > 0 && pos == text.size() && text.size() >= MaxLength()) return pos - 1;
    return pos;
  }
  void Draw() {
    const size_t shown = ShownPos();
    // Scrolls just far enough to show the cursor. With width 8, a limit of 20 and the cursor at 8,
    // `first` goes from 0 to 1 and the cursor stands in the last cell.
    if (shown < first) first = shown;
    if (shown >= first + Width()) first = shown - Width() + 1;
    std::string cells = first < text.size() ? text.substr(first, Width()) : std::string();
    // Padding with blanks wipes characters left on screen by a longer text.
    cells.resize(Width(), ' ');
    WriteText(spec.row, spec.col, spec.attr, cells);
    SetCursorPosition(spec.row, spec.col + static_cast<int>(shown - first));
    SetCursorShape(insert ? kUnderlineStart : kBlockStart, kCursorEnd);
  }

  // The second key of a Ctrl-Q pair, a letter either typed or with Ctrl.
  void CtrlQ(uint16_t key) {
    if (IsExtendedKey(key)) return;
    // Setting bit 0x40 maps a control code to its letter: Ctrl-S is 0x13 and becomes 0x53, 'S',
    // the same as a typed s.
    switch (common::UpperChar(static_cast<char>(key & 0xFF)) | 0x40) {
      case 'S':
        pos = 0;
        break;
      case 'D':
        pos = text.size();
        break;
      case 'Y':
        text.erase(pos);
        break;
      case 'L':
        Restore();
        break;
      default:
        break;
    }
  }

  // One key that does not end the editing.
  void Apply(uint16_t key) {
    switch (key) {
      case kKeyLeft:
      case CtrlKey('s'):
        if (pos > 0) --pos;
        return;
      case kKeyRight:
      case CtrlKey('d'):
        if (pos < text.size()) ++pos;
        return;
      case kKeyCtrlLeft:
      case CtrlKey('a'):
        WordLeft();
        return;
      case kKeyCtrlRight:
      case CtrlKey('f'):
        WordRight();
        return;
      case kKeyHome:
        pos = 0;
        return;
      case kKeyEnd:
        pos = text.size();
        return;
      case kKeyBackspace:
      case kKeyCtrlBackspace:
        if (pos > 0) text.erase(--pos, 1);
        return;
      case kKeyDel:
      case CtrlKey('g'):
        if (pos < text.size()) text.erase(pos, 1);
        return;
      case CtrlKey('t'):
        DeleteWord();
        return;
      case CtrlKey('y'):
        text.clear();
        pos = 0;
        return;
      case kKeyCtrlEnd:
        text.erase(pos);
        return;
      case kKeyCtrlHome:
        // The erase needs the old cursor, so `pos` is cleared only afterwards.
        text.erase(0, pos);
        pos = 0;
        return;
      case CtrlKey('r'):
        Restore();
        return;
      case kKeyIns:
        if (spec.insert_key == InsertKey::kToggles) insert = !insert;
        return;
      default:
        // Control codes without a command are ignored here; they can enter the text only through
        // Ctrl-P.
        if (!IsExtendedKey(key) && (key & 0xFF) >= 0x20) Type(static_cast<char>(key & 0xFF));
        return;
    }
  }
};

}  // namespace

LineEditResult EditLine(const LineEditSpec& spec, std::string_view initial) {
  const auto next_key = [&spec] { return spec.read_key ? spec.read_key() : ReadKeyOrRestart(); };
  // Saved before the first Draw, which moves and reshapes the cursor.
  const CursorState cursor = GetCursor();
  Field field{spec, std::string(initial), std::string(initial)};
  field.pos = field.text.size();
  LineEditResult result;
  for (;;) {
    field.Draw();
    const uint16_t key = next_key();
    // Tested before the other keys, so a quit key that is also Enter or Esc ends with kQuit.
    if (spec.quit_key != 0 && key == spec.quit_key) {
      result.end = EditEnd::kQuit;
      break;
    }
    if (key == kKeyEnter) {
      result.end = EditEnd::kAccepted;
      break;
    }
    if (key == kKeyEsc || key == kKeyCtrlBreak) {
      field.Restore();
      result.end = EditEnd::kEscaped;
      break;
    }
    if (key == CtrlKey('p')) {
      // Read without the tests above, so even the quit key is typed as a character here if it is
      // not an extended key.
      const uint16_t literal = next_key();
      if (!IsExtendedKey(literal)) field.Type(static_cast<char>(literal & 0xFF));
      continue;
    }
    if (key == CtrlKey('q')) {
      field.CtrlQ(next_key());
      continue;
    }
    field.Apply(key);
  }
  // Shows the final text, restored after Esc. It must come before RestoreCursor, since it sets the
  // cursor, and before the text is moved out.
  field.Draw();
  RestoreCursor(cursor);
  result.text = std::move(field.text);
  return result;
}

}  // namespace platform
