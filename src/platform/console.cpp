/*
 * Writes text into a rectangular window of the shared Screen, acting on carriage return, line
 * feed, backspace and bell. Console holds the window, colour and fill character, while the cursor
 * is the Screen's own, in whole-screen coordinates. ConsoleWrite moves a local copy of the cursor
 * and stores it once after the last character.
 */
#include "platform/console.h"

#include <algorithm>

#include "platform/sound.h"

namespace platform {

ConsoleState Console;

void ConsoleState::Reset() {
  *this = ConsoleState{};
}

namespace {

// The cursor as the console uses it: inside the text window.
void ClampCursorToWindow(int& row, int& col) {
  const TextWindow& w = Console.window;
  row = std::clamp(Screen.cursor.row, w.row1, w.row2);
  col = std::clamp(Screen.cursor.col, w.col1, w.col2);
}

// Does not report the change itself: ConsoleWrite and ScrollWindowUp call NoteScreenChange once
// they are done.
void ScrollUpRaw() {
  const TextWindow& w = Console.window;
  const auto width = static_cast<size_t>(w.width());
  // Top to bottom, so that each row is read before it is overwritten: for rows 5..7, 6 goes to 5,
  // 7 to 6, then 7 is blanked. A one-row window is only blanked.
  for (int row = w.row1; row < w.row2; ++row) {
    auto from = Screen.cells.begin() + CellIndex(row + 1, w.col1);
    std::copy(from, from + static_cast<long>(width), Screen.cells.begin() + CellIndex(row, w.col1));
  }
  auto last = Screen.cells.begin() + CellIndex(w.row2, w.col1);
  std::fill(last, last + static_cast<long>(width), Cell{Console.fill_char, Console.text_attr});
}

void LineFeed(int& row) {
  if (row < Console.window.row2) {
    ++row;
  } else {
    ScrollUpRaw();
  }
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  if (text.empty()) return;
  const TextWindow& w = Console.window;
  int row = 0, col = 0;
  ClampCursorToWindow(row, col);
  for (char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    switch (ch) {
      case 0x0D:
        col = w.col1;
        break;
      case 0x0A:
        LineFeed(row);
        break;
      case 0x08:
        // Moves without erasing, and stops at the left edge rather than going back a row.
        if (col > w.col1) --col;
        break;
      case 0x07:
        Beep(kBellHz, kBellMs);
        break;
      default:
        Screen.cells[static_cast<size_t>(CellIndex(row, col))] = Cell{ch, Console.text_attr};
        // The wrap comes as soon as the last column is filled, so a character in the bottom right
        // cell scrolls the window at once, and a full line followed by CR LF leaves an empty row.
        if (++col > w.col2) {
          col = w.col1;
          LineFeed(row);
        }
        break;
    }
  }
  Screen.cursor.row = row;
  Screen.cursor.col = col;
  NoteScreenChange();
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

void GotoXY(int x, int y) {
  const TextWindow& w = Console.window;
  // A position outside the window is ignored. With row1 5 and col1 10, (1, 1) is row 5, column 10.
  if (x < 1 || y < 1 || x > w.width() || y > w.height()) return;
  SetCursorPosition(w.row1 + y - 1, w.col1 + x - 1);
}

int WhereX() {
  return Screen.cursor.col - Console.window.col1 + 1;
}
int WhereY() {
  return Screen.cursor.row - Console.window.row1 + 1;
}

bool SetTextWindow(const TextWindow& window) {
  // Checked before anything is stored, so a refused window leaves the old one and the cursor in
  // place.
  if (!OnScreen(window.row1, window.col1) || !OnScreen(window.row2, window.col2) ||
      window.row1 > window.row2 || window.col1 > window.col2) {
    return false;
  }
  Console.window = window;
  SetCursorPosition(window.row1, window.col1);
  return true;
}

TextWindow GetTextWindow() {
  return Console.window;
}

void ClearWindow() {
  const TextWindow& w = Console.window;
  FillRect(w.row1, w.col1, w.row2, w.col2, Console.fill_char, Console.text_attr);
  SetCursorPosition(w.row1, w.col1);
}

void ClearToLineEnd() {
  int row = 0, col = 0;
  ClampCursorToWindow(row, col);
  FillRect(row, col, row, Console.window.col2, Console.fill_char, Console.text_attr);
}

void ScrollWindowUp() {
  ScrollUpRaw();
  NoteScreenChange();
}

void SetTextAttr(uint8_t attr) {
  Console.text_attr = attr;
}
uint8_t TextAttr() {
  return Console.text_attr;
}
void SetFillChar(uint8_t ch) {
  Console.fill_char = ch;
}
uint8_t FillChar() {
  return Console.fill_char;
}

void KeepDosScreen() {
  Console.dos_screen = SaveWholeScreen();
  Console.dos_cursor = GetCursor();
}

void RestoreDosScreen() {
  // Without a kept screen only the window and colour are reset.
  if (!Console.dos_screen.empty()) {
    RestoreRect(Console.dos_screen);
    RestoreCursor(Console.dos_cursor);
  }
  Console.window = TextWindow{};
  Console.text_attr = kDefaultAttr;
}

}  // namespace platform
