/*
 * Keeps overlapping text windows on the shared screen as a stack, bottom first. Opening checks the
 * request, saves the covered cells and the console's state, then draws and pushes; closing the top
 * window undoes this directly. A window lower down goes through RemoveFromMiddle, which hands its
 * saved cells and console state on to the windows above it. All this rests on each saved rectangle
 * holding what lay under its window, so the saving has to come before the drawing.
 */
#include "platform/windows.h"

#include <algorithm>

namespace platform {

WindowsState Windows;

void WindowsState::Reset() {
  *this = WindowsState{};
}

namespace {

bool RectOnScreen(int x1, int y1, int x2, int y2) {
  // OnScreen takes the row first, unlike the x, y order here. A single cell (x1 == x2, y1 == y2)
  // passes.
  return OnScreen(y1, x1) && OnScreen(y2, x2) && x1 <= x2 && y1 <= y2;
}

TextWindow InteriorOf(const WindowSpec& spec) {
  if (!spec.framed) return {spec.x1, spec.y1, spec.x2, spec.y2};
  return {spec.x1 + 1, spec.y1 + 1, spec.x2 - 1, spec.y2 - 1};
}

// The cells a window changes: its rectangle and, with a shadow, the two
// columns right of it and the row below it, as far as the screen reaches.
void CoveredRect(const WindowSpec& spec, int& x1, int& y1, int& x2, int& y2) {
  x1 = spec.x1;
  y1 = spec.y1;
  // Clipped at the screen edge: a shadowed window ending in column 79 covers up to min(81, 80) =
  // 80.
  x2 = spec.shadow ? std::min(spec.x2 + 2, kScreenCols) : spec.x2;
  y2 = spec.shadow ? std::min(spec.y2 + 1, kScreenRows) : spec.y2;
}

bool Contains(const SavedRect& r, int row, int col) {
  return row >= r.row1 && row <= r.row2 && col >= r.col1 && col <= r.col2;
}

Cell& SavedCell(SavedRect& r, int row, int col) {
  // The copy is stored row by row from the rectangle's own corner: with columns 10 to 19 and row1
  // = 5, row 6, column 12 is cell 1 * 10 + 2 = 12. There is no bounds check, so the position must
  // lie inside r.
  return r.cells[static_cast<size_t>(row - r.row1) * static_cast<size_t>(r.col2 - r.col1 + 1) +
                 static_cast<size_t>(col - r.col1)];
}

size_t StackIndex(WindowId window) {
  const auto& stack = Windows.stack;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (stack[i].id == window) return i;
  }
  // The stack size stands for "not found", and callers compare against it. Ids start at 1, so 0
  // finds nothing.
  return stack.size();
}

void DrawWindow(const OpenedWindow& w) {
  const WindowSpec& s = w.spec;
  if (s.framed) DrawFrame(s.x1, s.y1, s.x2, s.y2, s.frame, s.frame_attr, s.header, s.header_attr);
  if (s.clear) {
    FillRect(w.interior.row1, w.interior.col1, w.interior.row2, w.interior.col2, Console.fill_char,
             s.body_attr);
  }
  // The shadow only recolours cells already on the screen.
  if (s.shadow) DrawShadow(s.x1, s.y1, s.x2, s.y2, s.shadow_attr);
}

// A window below the top one goes away: each of its cells comes back on the
// screen unless a window above covers it; there, the lowest covering
// window's saved copy learns what now lies under it.
void RemoveFromMiddle(size_t index) {
  // The caller makes sure that a window exists above index. Both references point into the stack
  // and end with the erase below.
  OpenedWindow& gone = Windows.stack[index];
  SavedRect& under = gone.under;
  for (int row = under.row1; row <= under.row2; ++row) {
    for (int col = under.col1; col <= under.col2; ++col) {
      const Cell original = SavedCell(under, row, col);
      bool covered = false;
      // The search stops at the lowest cover. With A, B and C stacked over one cell, closing A
      // gives A's saved cell to B's copy; C's copy stays, because it was taken over B.
      for (size_t j = index + 1; j < Windows.stack.size() && !covered; ++j) {
        SavedRect& above = Windows.stack[j].under;
        if (Contains(above, row, col)) {
          SavedCell(above, row, col) = original;
          covered = true;
        }
      }
      if (!covered) Screen.cells[static_cast<size_t>(CellIndex(row, col))] = original;
    }
  }
  // The window above now opened over what this one opened over.
  OpenedWindow& next = Windows.stack[index + 1];
  // Without this, closing the next window later would bring back the console state recorded while
  // the removed window was still open.
  next.previous_window = gone.previous_window;
  next.previous_attr = gone.previous_attr;
  next.previous_cursor = gone.previous_cursor;
  Windows.stack.erase(Windows.stack.begin() + static_cast<long>(index));
  NoteScreenChange();
}

}  // namespace

bool OpenWindow(const WindowSpec& spec, WindowId& window) {
  window = 0;
  if (Windows.fail_next_opens > 0) {
    --Windows.fail_next_opens;
    return false;
  }
  if (Windows.stack.size() >= static_cast<size_t>(kMaxWindows)) return false;
  if (!RectOnScreen(spec.x1, spec.y1, spec.x2, spec.y2)) return false;
  // A difference of 2 is the smallest that leaves an interior: a frame over columns 5 to 7 has
  // column 6 inside.
  if (spec.framed && (spec.x2 - spec.x1 < 2 || spec.y2 - spec.y1 < 2)) return false;

  OpenedWindow w;
  w.spec = spec;
  w.interior = InteriorOf(spec);
  int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  CoveredRect(spec, cx1, cy1, cx2, cy2);
  // The window is still a local here, so a failed save leaves the stack, the screen and the
  // console as they were.
  if (!SaveRect(cy1, cx1, cy2, cx2, w.under)) return false;
  w.previous_window = Console.window;
  w.previous_attr = Console.text_attr;
  w.previous_cursor = Screen.cursor;
  w.id = Windows.next_id++;

  DrawWindow(w);
  SetTextWindow(w.interior);
  Console.text_attr = spec.body_attr;
  window = w.id;
  Windows.stack.push_back(std::move(w));
  return true;
}

void CloseWindow(WindowId& window) {
  // Looked up before the caller's variable is zeroed, since `window` refers to that variable.
  const size_t index = StackIndex(window);
  window = 0;
  if (index >= Windows.stack.size()) return;
  // The console's text window, attribute and cursor belong to the top window, so closing a lower
  // one leaves them alone.
  if (index + 1 < Windows.stack.size()) {
    RemoveFromMiddle(index);
    return;
  }
  OpenedWindow& top = Windows.stack.back();
  RestoreRect(top.under);
  Console.window = top.previous_window;
  Console.text_attr = top.previous_attr;
  RestoreCursor(top.previous_cursor);
  // Popped last, because `top` refers to this element.
  Windows.stack.pop_back();
}

bool IsWindowOpen(WindowId window) {
  return window != 0 && StackIndex(window) < Windows.stack.size();
}

TextWindow WindowInterior(WindowId window) {
  const size_t index = StackIndex(window);
  // An unknown or closed id gives a default TextWindow, not an error.
  if (index >= Windows.stack.size()) return TextWindow{};
  return Windows.stack[index].interior;
}

WindowId TopWindow() {
  return Windows.stack.empty() ? 0 : Windows.stack.back().id;
}

void DrawFrame(int x1, int y1, int x2, int y2, const FrameChars& frame, uint8_t attr,
               std::string_view header, uint8_t header_attr) {
  if (x2 <= x1 || y2 <= y1) return;
  const int inner = x2 - x1 - 1;
  const std::string horizontal(static_cast<size_t>(inner), static_cast<char>(frame.horizontal));
  auto put = [attr](int row, int col, uint8_t ch) {
    if (OnScreen(row, col)) Screen.cells[static_cast<size_t>(CellIndex(row, col))] = {ch, attr};
  };
  put(y1, x1, frame.upper_left);
  put(y1, x2, frame.upper_right);
  put(y2, x1, frame.lower_left);
  put(y2, x2, frame.lower_right);
  for (int col = x1 + 1; col < x2; ++col) {
    put(y1, col, frame.horizontal);
    put(y2, col, frame.horizontal);
  }
  for (int row = y1 + 1; row < y2; ++row) {
    put(row, x1, frame.vertical);
    put(row, x2, frame.vertical);
  }
  if (!header.empty() && inner > 0) {
    const std::string_view shown = header.substr(0, static_cast<size_t>(inner));
    // An odd spare cell goes to the right: for x1 = 10 and x2 = 20, inner is 9, and a header of 4
    // starts at 10 + 1 + 5 / 2 = 13, leaving 2 cells before it and 3 after. A header longer than
    // inner was cut above, so the corners survive.
    const int col = x1 + 1 + (inner - static_cast<int>(shown.size())) / 2;
    for (size_t i = 0; i < shown.size(); ++i) {
      const int c = col + static_cast<int>(i);
      if (OnScreen(y1, c)) {
        Screen.cells[static_cast<size_t>(CellIndex(y1, c))] = {static_cast<uint8_t>(shown[i]),
                                                               header_attr};
      }
    }
  }
  NoteScreenChange();
}

void DrawShadow(int x1, int y1, int x2, int y2, uint8_t attr) {
  // This strip includes the bottom right corner, so the row below stops at x2. A box over columns
  // 10 to 20 and rows 5 to 8 shades columns 21 and 22 in rows 6 to 9, then columns 12 to 20 in row
  // 9.
  SetRectAttribute(y1 + 1, x2 + 1, y2 + 1, x2 + 2, attr);
  SetRectAttribute(y2 + 1, x1 + 2, y2 + 1, x2, attr);
}

}  // namespace platform
