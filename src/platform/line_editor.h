// The line editor of the window toolkit: one input field of a given width at
// a screen position, edited with the keys a user of a DOS text field expects.
// It writes only the field's own cells and moves only the cursor; the keys
// come through ReadKeyOrRestart unless the caller gives a source of its own.
//
//   Enter                      accept
//   Esc, Ctrl-Break            give back the starting text (escaped)
//   the quit key               end with the quit result; the caller decides
//   Left, Ctrl-S / Right, Ctrl-D          one character
//   Ctrl-Left, Ctrl-A / Ctrl-Right, Ctrl-F   one word
//   Home, Ctrl-Q S / End, Ctrl-Q D        start / end of the text
//   Backspace, Ctrl-Backspace  delete left        Del, Ctrl-G  delete here
//   Ctrl-T  delete the word    Ctrl-Y  clear      Ctrl-End, Ctrl-Q Y  to the end
//   Ctrl-Home  delete to the start    Ctrl-R, Ctrl-Q L  the starting text again
//   Ctrl-P  take the next key as a character     Ins  insert / overwrite
//
// A text longer than the field scrolls inside it so that the cursor is
// always in view. Insert mode shows the normal underline cursor, overwrite
// mode a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

enum class EditEnd : uint8_t {
  kAccepted,  // Enter
  kEscaped,   // Esc or Ctrl-Break: the text is the starting text again
  kQuit,      // the quit key: the text as it stood
};

/// Whether typed letters are upper-cased (directory fields) or kept.
enum class LetterCase : bool { kAsTyped = false, kUpper = true };
/// Whether Ins switches between insert and overwrite, or does nothing (the
/// field then always inserts).
enum class InsertKey : bool { kNoCommand = false, kToggles = true };

struct LineEditSpec {
  int row = 1;  // screen row of the field
  int col = 1;  // screen column of its first cell
  int width = 1;
  /// Most characters typing may make; 0 means the width. A starting text
  /// that is already longer is kept whole and can be shortened.
  size_t max_length = 0;
  uint8_t attr = kDefaultAttr;
  LetterCase letters = LetterCase::kAsTyped;
  InsertKey insert_key = InsertKey::kToggles;
  uint16_t quit_key = 0;  // 0: none
  /// Where the keys come from; empty: ReadKeyOrRestart.
  std::function<uint16_t()> read_key;
};

struct LineEditResult {
  std::string text;
  EditEnd end = EditEnd::kAccepted;
};

/// Edits `initial` in the field until Enter, Esc, Ctrl-Break or the quit
/// key. The cursor starts after the text; the cursor's shape and visibility
/// are put back at the end.
LineEditResult EditLine(const LineEditSpec& spec, std::string_view initial);

}  // namespace platform
