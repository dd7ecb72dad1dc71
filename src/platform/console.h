// Console text output: teletype writes at the cursor inside the current text
// window, in the current text attribute, with line end, wrap and scroll. Before
// the main screen exists the window is the whole screen and the attribute is
// the DOS default 07, so this is also the plain "DOS screen" output. The
// window toolkit (windows.h) moves the text window as windows open and close.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace platform {

/// A text window: 1-based, inclusive screen coordinates.
struct TextWindow {
  int col1 = 1, row1 = 1, col2 = kScreenCols, row2 = kScreenRows;
  int width() const { return col2 - col1 + 1; }
  int height() const { return row2 - row1 + 1; }
  friend bool operator==(const TextWindow&, const TextWindow&) = default;
};

struct ConsoleState {
  TextWindow window;
  uint8_t text_attr = kDefaultAttr;
  /// The character that clearing a window, a line end or a scrolled-in row
  /// fills with.
  uint8_t fill_char = ' ';
  /// Console output straight into video memory rather than through the BIOS.
  /// Both land in the same cells here; the switch is kept for whoever asks.
  bool direct_video = false;
  /// The screen as DOS showed it before the installer drew anything; the quit
  /// sequence puts it back.
  SavedRect dos_screen;
  CursorState dos_cursor;

  void Reset();
};

extern ConsoleState Console;

/// Writes text at the cursor in the text attribute: CR goes to column 1 of
/// the window, LF one row down, BS one column left (not past the window's
/// left edge), BEL beeps; every other byte is shown as its CP437 glyph. The
/// cursor wraps at the window's right edge, and a row down from the last row
/// scrolls the window up by one row (the new row filled in the text attribute).
void ConsoleWrite(std::string_view text);
/// ConsoleWrite(text) and then the line end (CR LF).
void ConsoleWriteLine(std::string_view text = {});

/// Window-relative cursor, 1-based; a position outside the window is ignored.
void GotoXY(int x, int y);
int WhereX();  // column of the cursor in the window, 1-based
int WhereY();  // row of the cursor in the window, 1-based

/// Sets the text window (screen coordinates) and puts the cursor at its top
/// left; a rectangle not on the screen is ignored and false returned.
bool SetTextWindow(const TextWindow& window);
TextWindow GetTextWindow();

/// Fills the text window with the fill character in the text attribute and
/// puts the cursor at its top left.
void ClearWindow();
/// Fills from the cursor to the window's right edge; the cursor stays.
void ClearToLineEnd();
/// Scrolls the window's rows up by one; the new bottom row is filled in the
/// text attribute.
void ScrollWindowUp();

void SetTextAttr(uint8_t attr);
uint8_t TextAttr();
void SetFillChar(uint8_t ch);
uint8_t FillChar();

/// Keeps the whole screen (and cursor) as DOS showed it; RestoreDosScreen puts
/// it back and makes the text window the whole screen in 07 again.
void KeepDosScreen();
void RestoreDosScreen();

}  // namespace platform
