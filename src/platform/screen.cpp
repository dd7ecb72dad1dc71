/*
 * Carries out reads, writes and saves on the one global Screen buffer, whose 1-based rows and
 * columns CellIndex turns into array positions. Linear writes get their bounds from LinearRun and
 * rectangle fills from ClipRect, so the loops after them need no further checks. Changes to cells
 * are completed first and then reported by a single NoteScreenChange, which keeps a redraw from
 * seeing half an operation. The cursor setters only raise the change counter and request no
 * refresh themselves.
 */
#include "platform/screen.h"

#include <algorithm>

#include "platform/frontend.h"

namespace platform {

ScreenState Screen;

void ScreenState::Reset() {
  *this = ScreenState{};
}

bool OnScreen(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}

void NoteScreenChange() {
  // The counter goes up before the refresh, so a front end that compares it already sees this
  // change.
  ++Screen.changes;
  RefreshScreen(false);
}

Cell ReadCell(int row, int col) {
  if (!OnScreen(row, col)) return Cell{};
  return Screen.cells[static_cast<size_t>(CellIndex(row, col))];
}

void WriteCell(int row, int col, Cell cell) {
  if (!OnScreen(row, col)) return;
  Screen.cells[static_cast<size_t>(CellIndex(row, col))] = cell;
  NoteScreenChange();
}

namespace {

// The run of cells a linear write from row, col of count cells touches,
// clipped to the screen as video memory ends there.
bool LinearRun(int row, int col, size_t count, size_t& first, size_t& length) {
  if (!OnScreen(row, col) || count == 0) return false;
  first = static_cast<size_t>(CellIndex(row, col));
  // Writing 5 cells from row 25, column 79 gives first = 1998 and length = min(5, 2000 - 1998) =
  // 2.
  length = std::min(count, static_cast<size_t>(kScreenCells) - first);
  return true;
}

struct Clipped {
  int row1, col1, row2, col2;
  // A rectangle wholly off the screen comes out of ClipRect with crossed edges: rows 26 to 30
  // become 26 to 25, which counts as empty.
  bool empty() const { return row1 > row2 || col1 > col2; }
};

Clipped ClipRect(int row1, int col1, int row2, int col2) {
  return {std::max(row1, 1), std::max(col1, 1), std::min(row2, kScreenRows),
          std::min(col2, kScreenCols)};
}

}  // namespace

void WriteText(int row, int col, uint8_t attr, std::string_view text) {
  size_t first = 0, length = 0;
  if (!LinearRun(row, col, text.size(), first, length)) return;
  for (size_t i = 0; i < length; ++i) {
    // The cast keeps CP437 codes from 80h up as 128 to 255 where char is signed.
    Screen.cells[first + i] = Cell{static_cast<uint8_t>(text[i]), attr};
  }
  NoteScreenChange();
}

void WriteChars(int row, int col, std::string_view text) {
  size_t first = 0, length = 0;
  if (!LinearRun(row, col, text.size(), first, length)) return;
  for (size_t i = 0; i < length; ++i) Screen.cells[first + i].ch = static_cast<uint8_t>(text[i]);
  NoteScreenChange();
}

void ChangeAttribute(int row, int col, int count, uint8_t attr) {
  size_t first = 0, length = 0;
  // The sign test must come before the cast: a negative count would turn into a huge size_t and
  // recolour everything to the end of the screen.
  if (count <= 0 || !LinearRun(row, col, static_cast<size_t>(count), first, length)) return;
  for (size_t i = 0; i < length; ++i) Screen.cells[first + i].attr = attr;
  NoteScreenChange();
}

void FillRect(int row1, int col1, int row2, int col2, uint8_t ch, uint8_t attr) {
  const Clipped r = ClipRect(row1, col1, row2, col2);
  if (r.empty()) return;
  for (int row = r.row1; row <= r.row2; ++row) {
    auto begin = Screen.cells.begin() + CellIndex(row, r.col1);
    std::fill(begin, begin + (r.col2 - r.col1 + 1), Cell{ch, attr});
  }
  NoteScreenChange();
}

void SetRectAttribute(int row1, int col1, int row2, int col2, uint8_t attr) {
  const Clipped r = ClipRect(row1, col1, row2, col2);
  if (r.empty()) return;
  for (int row = r.row1; row <= r.row2; ++row) {
    for (int col = r.col1; col <= r.col2; ++col) {
      Screen.cells[static_cast<size_t>(CellIndex(row, col))].attr = attr;
    }
  }
  NoteScreenChange();
}

bool SaveRect(int row1, int col1, int row2, int col2, SavedRect& out) {
  // Unlike the fills, this refuses instead of clipping, and leaves out untouched when it does.
  if (!OnScreen(row1, col1) || !OnScreen(row2, col2) || row1 > row2 || col1 > col2) return false;
  out.row1 = row1;
  out.col1 = col1;
  out.row2 = row2;
  out.col2 = col2;
  out.cells.clear();
  out.cells.reserve(static_cast<size_t>(row2 - row1 + 1) * static_cast<size_t>(col2 - col1 + 1));
  for (int row = row1; row <= row2; ++row) {
    auto begin = Screen.cells.begin() + CellIndex(row, col1);
    out.cells.insert(out.cells.end(), begin, begin + (col2 - col1 + 1));
  }
  return true;
}

// Takes position and width from saved without a range check, so it depends on a rectangle filled
// by SaveRect; a default one is empty and changes nothing.
void RestoreRect(const SavedRect& saved) {
  if (saved.empty()) return;
  const int width = saved.col2 - saved.col1 + 1;
  auto source = saved.cells.begin();
  for (int row = saved.row1; row <= saved.row2; ++row, source += width) {
    std::copy(source, source + width, Screen.cells.begin() + CellIndex(row, saved.col1));
  }
  NoteScreenChange();
}

SavedRect SaveWholeScreen() {
  SavedRect saved;
  SaveRect(1, 1, kScreenRows, kScreenCols, saved);
  return saved;
}

void SetCursorPosition(int row, int col) {
  Screen.cursor.row = std::clamp(row, 1, kScreenRows);
  Screen.cursor.col = std::clamp(col, 1, kScreenCols);
  ++Screen.changes;
}

void SetCursorShape(uint8_t start_line, uint8_t end_line) {
  Screen.cursor.start_line = start_line;
  Screen.cursor.end_line = end_line;
  Screen.cursor.hidden = false;
  ++Screen.changes;
}

void SetCursorHidden(bool hidden) {
  Screen.cursor.hidden = hidden;
  ++Screen.changes;
}

CursorState GetCursor() {
  return Screen.cursor;
}

void RestoreCursor(const CursorState& cursor) {
  // Shape and visibility are taken as they are; the second call clamps the position and counts the
  // change.
  Screen.cursor = cursor;
  SetCursorPosition(cursor.row, cursor.col);
}

void SetBrightBackground(bool on) {
  Screen.bright_background = on;
  NoteScreenChange();
}

void SetBorderColour(uint8_t colour) {
  Screen.border_colour = colour;
}

void SetVideoMode(uint8_t mode) {
  // Border colour and change counter survive a mode change, unlike in Reset.
  Screen.cells.fill(Cell{});
  Screen.cursor = CursorState{};
  Screen.video_mode = mode;
  Screen.bright_background = false;
  NoteScreenChange();
}

}  // namespace platform
