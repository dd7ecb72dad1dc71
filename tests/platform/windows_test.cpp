/*
 * Opens, nests and closes text-mode windows on the emulated screen and compares the cells, text
 * window, attribute and cursor with what they should be. Before each test the fixture fills the
 * global screen with a pattern, parks the cursor and keeps a copy; a closed window must bring that
 * copy back. The windows come from one common box with different attributes for body, frame,
 * header and shadow, so a wrong cell tells which part painted it. Coordinates count from 1, x for
 * columns and y for rows, and both corners belong to the box.
 */
#include "platform/windows.h"

#include "platform/screen_support.h"

namespace platform {
namespace {

using testing::RowText;

class WindowStack : public testing::ScreenTest {
 protected:
  void SetUp() override {
    testing::ScreenTest::SetUp();
    // A recognisable background: every cell differs from its neighbours.
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        // Cell (5, 10) gets 'p' (15 % 26 = 15) in attribute 0x13 (10 % 7 = 3). The attributes stay
        // within 0x10..0x16, so none of them can pass for a window or shadow attribute used below.
        WriteCell(row, col,
                  Cell{static_cast<uint8_t>('a' + (row + col) % 26),
                       static_cast<uint8_t>(0x10 + col % 7)});
      }
    }
    SetCursorPosition(20, 33);
    // Copied last, so that it holds both the pattern and the parked cursor.
    original_ = Screen;
  }

  static WindowSpec Box(int x1, int y1, int x2, int y2) {
    WindowSpec spec;
    spec.x1 = x1;
    spec.y1 = y1;
    spec.x2 = x2;
    spec.y2 = y2;
    spec.frame = kFrameDouble;
    spec.body_attr = 0x3F;
    spec.frame_attr = 0x3E;
    spec.header_attr = 0x3B;
    spec.shadow = true;
    spec.shadow_attr = 0x08;
    return spec;
  }

  // Compares cells only; cursor, text window and attribute need checks of their own. The ASSERT
  // leaves this helper at the first wrong cell, but the calling test goes on.
  void ExpectScreenIs(const ScreenState& expected) {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        ASSERT_EQ(ReadCell(row, col), expected.cells[static_cast<size_t>(CellIndex(row, col))])
            << "row " << row << " col " << col;
      }
    }
  }

  ScreenState original_;
};

TEST_F(WindowStack, FramedWindowWithHeaderAndShadow) {
  WindowSpec spec = Box(10, 5, 30, 9);
  spec.header = " Title ";
  WindowId w = 0;
  ASSERT_TRUE(OpenWindow(spec, w));
  EXPECT_NE(w, 0);
  EXPECT_EQ(ReadCell(5, 10), (Cell{0xC9, 0x3E}));
  EXPECT_EQ(ReadCell(5, 30), (Cell{0xBB, 0x3E}));
  EXPECT_EQ(ReadCell(9, 10), (Cell{0xC8, 0x3E}));
  EXPECT_EQ(ReadCell(9, 30), (Cell{0xBC, 0x3E}));
  EXPECT_EQ(ReadCell(7, 10), (Cell{0xBA, 0x3E}));
  EXPECT_EQ(ReadCell(9, 20), (Cell{0xCD, 0x3E}));
  // 19 inner columns, a 7-character header: it starts 6 columns in.
  EXPECT_EQ(RowText(5).substr(10, 19), "\xCD\xCD\xCD\xCD\xCD\xCD Title \xCD\xCD\xCD\xCD\xCD\xCD");
  // Column 18 is the 'T': the header, blanks included, fills columns 17 to 23.
  EXPECT_EQ(ReadCell(5, 18).attr, 0x3B);
  EXPECT_EQ(ReadCell(6, 11), (Cell{' ', 0x3F}));
  EXPECT_EQ(ReadCell(8, 29), (Cell{' ', 0x3F}));
  // The shadow darkens two columns to the right and the row below, keeping
  // the characters; its top right and bottom left corners stay untouched.
  for (int row = 6; row <= 10; ++row) {
    for (int col : {31, 32}) {
      EXPECT_EQ(ReadCell(row, col).attr, 0x08) << row << "," << col;
      EXPECT_EQ(ReadCell(row, col).ch,
                original_.cells[static_cast<size_t>(CellIndex(row, col))].ch);
    }
  }
  // The row below starts two columns in from the left edge: 10 + 2 = 12.
  EXPECT_EQ(ReadCell(10, 12).attr, 0x08);
  EXPECT_EQ(ReadCell(10, 11), original_.cells[static_cast<size_t>(CellIndex(10, 11))]);
  EXPECT_EQ(ReadCell(5, 31), original_.cells[static_cast<size_t>(CellIndex(5, 31))]);
  // Console output now goes inside the frame in the body attribute.
  EXPECT_EQ(GetTextWindow(), (TextWindow{11, 6, 29, 8}));
  EXPECT_EQ(TextAttr(), 0x3F);
  // The cursor is kept in screen coordinates, so the home position of the window reads as (6, 11),
  // not (1, 1).
  EXPECT_EQ(Screen.cursor.row, 6);
  EXPECT_EQ(Screen.cursor.col, 11);
}

TEST_F(WindowStack, ClosingPutsBackScreenWindowAttributeAndCursor) {
  // Values other than the defaults: a close that merely reset them would fail below.
  SetTextWindow({1, 2, 80, 24});
  SetTextAttr(0x17);
  SetCursorPosition(20, 33);
  WindowId w = 0;
  ASSERT_TRUE(OpenWindow(Box(10, 5, 30, 9), w));
  // 41 characters in 19 inner columns take all three inner rows, and leave the cursor away from
  // where the close has to put it.
  ConsoleWrite("some text that wraps around in the window");
  CloseWindow(w);
  // The close clears the caller's id, so the second close below is given 0.
  EXPECT_EQ(w, 0);
  ExpectScreenIs(original_);
  EXPECT_EQ(GetTextWindow(), (TextWindow{1, 2, 80, 24}));
  EXPECT_EQ(TextAttr(), 0x17);
  EXPECT_EQ(Screen.cursor.row, 20);
  EXPECT_EQ(Screen.cursor.col, 33);
  CloseWindow(w);  // a closed window closes again harmlessly
  ExpectScreenIs(original_);
}

TEST_F(WindowStack, NestedWindowsCloseInAnyOrder) {
  WindowId a = 0, b = 0, c = 0;
  ASSERT_TRUE(OpenWindow(Box(5, 3, 40, 12), a));
  ConsoleWrite("in A");
  ASSERT_TRUE(OpenWindow(Box(20, 8, 60, 18), b));
  ConsoleWrite("in B");
  const ScreenState with_b = Screen;
  ASSERT_TRUE(OpenWindow(Box(35, 1, 50, 5), c));
  CloseWindow(c);
  ExpectScreenIs(with_b);

  // A goes while B stays: what B covered of A must not come back later.
  CloseWindow(a);
  EXPECT_TRUE(IsWindowOpen(b));
  EXPECT_EQ(TopWindow(), b);
  // A's top left corner lies outside B, so the background shows there at once.
  EXPECT_EQ(ReadCell(3, 5), original_.cells[static_cast<size_t>(CellIndex(3, 5))]);
  EXPECT_EQ(ReadCell(8, 20).ch, 0xC9) << "B's frame stays on top";
  // B covered columns 20 to 40 of A in rows 8 to 12. With A gone, the background has to appear
  // there.
  CloseWindow(b);
  ExpectScreenIs(original_);
  EXPECT_EQ(TopWindow(), 0);
  // B was opened while output went into A. Closing it must lead back to the state before A, as A's
  // interior no longer exists.
  EXPECT_EQ(GetTextWindow(), TextWindow{});
  EXPECT_EQ(Screen.cursor.row, 20);
  EXPECT_EQ(Screen.cursor.col, 33);
}

TEST_F(WindowStack, ShadowAtTheScreenEdgeIsClipped) {
  WindowId w = 0;
  // The box touches the right and bottom edges, which leaves the shadow no cell at all.
  ASSERT_TRUE(OpenWindow(Box(60, 20, 80, 25), w));
  EXPECT_EQ(ReadCell(25, 80).ch, 0xBC);
  CloseWindow(w);
  ExpectScreenIs(original_);
  // One column and one row are left: of shadow columns 80 and 81 only 80 exists, and row 25 takes
  // the lower part.
  ASSERT_TRUE(OpenWindow(Box(60, 20, 79, 24), w));
  EXPECT_EQ(ReadCell(25, 80).attr, 0x08);
  CloseWindow(w);
  ExpectScreenIs(original_);
}

TEST_F(WindowStack, UnframedWindowIsAllInterior) {
  WindowSpec spec = Box(1, 1, 80, 25);
  spec.framed = false;
  spec.shadow = false;
  // Set before the open, which fills the interior with this character.
  SetFillChar(0xB0);
  WindowId w = 0;
  ASSERT_TRUE(OpenWindow(spec, w));
  EXPECT_EQ(ReadCell(1, 1), (Cell{0xB0, 0x3F}));
  EXPECT_EQ(ReadCell(25, 80), (Cell{0xB0, 0x3F}));
  EXPECT_EQ(WindowInterior(w), (TextWindow{1, 1, 80, 25}));
}

TEST_F(WindowStack, OpenFailuresChangeNothing) {
  struct Case {
    const char* what;
    WindowSpec spec;
  };
  // Column 81 and row 0 are each one step off the screen; a box of columns 10 and 11 is all frame.
  const Case cases[] = {
      {"past the right edge", Box(70, 5, 81, 9)},
      {"above the top", Box(10, 0, 30, 9)},
      {"corners swapped", Box(30, 5, 10, 9)},
      {"no room inside the frame", Box(10, 5, 11, 9)},
  };
  for (const Case& c : cases) {
    // Not 0, so that the failed open is seen to clear it.
    WindowId w = 7;
    EXPECT_FALSE(OpenWindow(c.spec, w)) << c.what;
    EXPECT_EQ(w, 0) << c.what;
    ExpectScreenIs(original_);
  }
  Windows.fail_next_opens = 1;
  WindowId w = 0;
  EXPECT_FALSE(OpenWindow(Box(10, 5, 30, 9), w));
  ExpectScreenIs(original_);
  EXPECT_TRUE(OpenWindow(Box(10, 5, 30, 9), w)) << "only the next open fails";
}

TEST_F(WindowStack, TooManyWindows) {
  std::vector<WindowId> ids(kMaxWindows);
  for (WindowId& id : ids) ASSERT_TRUE(OpenWindow(Box(10, 5, 30, 9), id));
  WindowId extra = 0;
  EXPECT_FALSE(OpenWindow(Box(10, 5, 30, 9), extra));
  // Last opened, first closed: each close uncovers the identical window below, and the last one
  // the background.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) CloseWindow(*it);
  ExpectScreenIs(original_);
}

TEST_F(WindowStack, FrameAndShadowDrawnInPlace) {
  // No window is opened here, so nothing is saved. The 11-character header has only 9 inner
  // columns.
  DrawFrame(10, 5, 20, 8, kFrameSingle, 0x1F, "Description", 0x1E);
  EXPECT_EQ(ReadCell(5, 10), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(ReadCell(8, 20), (Cell{0xD9, 0x1F}));
  EXPECT_EQ(RowText(5).substr(10, 9), "Descripti") << "a header is cut to the frame";
  // The frame alone is drawn; the inside keeps the background.
  EXPECT_EQ(ReadCell(6, 11), original_.cells[static_cast<size_t>(CellIndex(6, 11))]);
  DrawShadow(10, 5, 20, 8, 0x07);
  EXPECT_EQ(ReadCell(6, 21).attr, 0x07);
  EXPECT_EQ(ReadCell(9, 22).attr, 0x07);
  EXPECT_EQ(ReadCell(9, 12).attr, 0x07);
  EXPECT_NE(ReadCell(9, 11).attr, 0x07);
  EXPECT_NE(ReadCell(5, 21).attr, 0x07);
}

}  // namespace
}  // namespace platform
