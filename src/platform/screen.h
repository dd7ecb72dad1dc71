// The 80 x 25 text screen of the virtual machine: one CP437 character and one
// attribute per cell, the hardware cursor, the blink/bright-background switch,
// the border colour and the video mode. Every other part of the toolkit (and
// the front ends) works on this one buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScreenCells = kScreenRows * kScreenCols;

/// The DOS default: light grey on black.
constexpr uint8_t kDefaultAttr = 0x07;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kDefaultAttr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The cursor as the BIOS keeps it: position and the scan lines of its shape.
struct CursorState {
  int row = 1;  // 1..25
  int col = 1;  // 1..80
  uint8_t start_line = 6;
  uint8_t end_line = 7;
  bool hidden = false;
};

struct ScreenState {
  std::array<Cell, kScreenCells> cells{};
  CursorState cursor;
  /// Blinking switched off: attribute bit 7 selects a bright background.
  bool bright_background = false;
  uint8_t border_colour = 0;
  uint8_t video_mode = 3;
  /// Counts every change to cells or cursor, so a front end can tell quickly
  /// whether anything needs drawing.
  uint64_t changes = 0;

  /// A blank screen in 07, cursor at 1,1 in the normal shape, mode 3.
  void Reset();
};

extern ScreenState Screen;

/// The cells of a rectangle, copied off the screen to be put back later.
/// Rows and columns are 1-based and inclusive.
struct SavedRect {
  int row1 = 0, col1 = 0, row2 = -1, col2 = -1;
  std::vector<Cell> cells;  // row by row
  bool empty() const { return cells.empty(); }
};

/// Index of a 1-based row and column in Screen.cells (no range check).
inline int CellIndex(int row, int col) {
  return (row - 1) * kScreenCols + (col - 1);
}
bool OnScreen(int row, int col);

Cell ReadCell(int row, int col);  // a cell off the screen reads as a blank in 07
void WriteCell(int row, int col, Cell cell);

/// Writes text straight into the cells from row, col in attr; like a write to
/// video memory it runs on into the next row and stops at the end of the
/// screen. The cursor does not move.
void WriteText(int row, int col, uint8_t attr, std::string_view text);
/// Writes the characters only, keeping each cell's attribute.
void WriteChars(int row, int col, std::string_view text);
/// Gives count cells from row, col the attribute attr (characters stay);
/// runs on into the next rows like WriteText.
void ChangeAttribute(int row, int col, int count, uint8_t attr);
/// Fills the rectangle (clipped to the screen) with ch in attr.
void FillRect(int row1, int col1, int row2, int col2, uint8_t ch, uint8_t attr);
/// Gives every cell of the rectangle (clipped) the attribute attr.
void SetRectAttribute(int row1, int col1, int row2, int col2, uint8_t attr);

/// Copies a rectangle off the screen. False when the rectangle is not
/// entirely on the screen.
bool SaveRect(int row1, int col1, int row2, int col2, SavedRect& out);
void RestoreRect(const SavedRect& saved);
SavedRect SaveWholeScreen();

void SetCursorPosition(int row, int col);                   // clipped to the screen
void SetCursorShape(uint8_t start_line, uint8_t end_line);  // also shows it
void SetCursorHidden(bool hidden);
CursorState GetCursor();
void RestoreCursor(const CursorState& cursor);  // position, shape and visibility

void SetBrightBackground(bool on);
void SetBorderColour(uint8_t colour);
/// Sets a BIOS video mode: like the BIOS it clears the screen to blanks in 07
/// and puts the cursor at 1,1 in the normal shape.
void SetVideoMode(uint8_t mode);

/// Called by every change to the screen: lets an active terminal front end
/// redraw at a bounded rate while output runs on. Cheap when headless.
void NoteScreenChange();

}  // namespace platform
