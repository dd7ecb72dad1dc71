// The window toolkit: framed windows with a header in the top frame row and an
// optional shadow, kept on a stack. Opening a window saves what it covers
// (shadow included), draws it and makes its interior the console's text
// window in its body attribute; closing puts back what was under it and the
// text window, attribute and cursor that were current when it opened.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/screen.h"

namespace platform {

/// The six frame characters, in this order: upper left, lower left, upper
/// right, lower right, horizontal, vertical (CP437).
struct FrameChars {
  uint8_t upper_left = ' ', lower_left = ' ', upper_right = ' ', lower_right = ' ';
  uint8_t horizontal = ' ', vertical = ' ';
  friend bool operator==(const FrameChars&, const FrameChars&) = default;
};

constexpr FrameChars kFrameNone{0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
constexpr FrameChars kFrameWide{0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
constexpr FrameChars kFrameSingle{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};
constexpr FrameChars kFrameDouble{0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};

/// How to open a window. Coordinates are the outer rectangle (frame
/// included), 1-based columns x and rows y, inclusive.
struct WindowSpec {
  int x1 = 1, y1 = 1, x2 = kScreenCols, y2 = kScreenRows;
  bool framed = true;
  FrameChars frame = kFrameSingle;
  bool clear = true;  // fill the interior with the fill character
  uint8_t body_attr = kDefaultAttr;
  uint8_t frame_attr = kDefaultAttr;
  uint8_t header_attr = kDefaultAttr;
  std::string header;  // CP437; empty = none; centred in the top frame row
  bool shadow = false;
  uint8_t shadow_attr = kDefaultAttr;
};

/// A caller's window variable: 0 = no window.
using WindowId = int;

constexpr int kMaxWindows = 64;

struct OpenedWindow {
  WindowId id = 0;
  WindowSpec spec;
  TextWindow interior;
  SavedRect under;  // what the window and its shadow cover
  // What was current when the window opened; put back when it closes.
  TextWindow previous_window;
  uint8_t previous_attr = kDefaultAttr;
  CursorState previous_cursor;
};

struct WindowsState {
  std::vector<OpenedWindow> stack;  // bottom first
  WindowId next_id = 1;
  /// Test seam: the next this many opens fail as if memory ran out.
  int fail_next_opens = 0;

  void Reset();
};

extern WindowsState Windows;

/// Creates and shows a window and stores it in `window`. False (and `window`
/// left 0) when the rectangle is not on the screen or too small for its
/// frame, when too many windows are open, or when memory runs out; nothing on
/// the screen changes then.
bool OpenWindow(const WindowSpec& spec, WindowId& window);
/// Erases the window, restoring what was under it, and sets `window` to 0.
/// Closing a window that is not the top one keeps the windows above it intact.
/// An id of 0 or one already closed does nothing.
void CloseWindow(WindowId& window);
bool IsWindowOpen(WindowId window);
/// The interior (output rectangle) of an open window.
TextWindow WindowInterior(WindowId window);
/// The window on top of the stack, 0 when none is open.
WindowId TopWindow();

/// Draws a frame from (x1, y1) to (x2, y2) in attr with the header centred in
/// its top row (header_attr); the interior is not touched.
void DrawFrame(int x1, int y1, int x2, int y2, const FrameChars& frame, uint8_t attr,
               std::string_view header, uint8_t header_attr);
/// The shadow of a box (x1, y1)-(x2, y2): the two columns right of it from
/// row y1 + 1 to y2 + 1 and the row below it from column x1 + 2; their cells
/// take attr and keep their characters. Clipped to the screen.
void DrawShadow(int x1, int y1, int x2, int y2, uint8_t attr);

}  // namespace platform
