/*
 * Draws on the virtual screen through the platform calls and reads single cells or whole rows
 * back. Rows and columns count from 1, and a cell pairs a character with its attribute. The calls
 * share the global Screen, which the fixture resets before and after each test, so tests do not
 * see each other's output.
 */
#include "platform/screen.h"

#include "platform/screen_support.h"

namespace platform {
namespace {

using testing::RowText;
using testing::RowTrimmed;
using ScreenBuffer = testing::ScreenTest;

TEST_F(ScreenBuffer, ResetGivesTheDosDefaultScreen) {
  WriteText(3, 3, 0x1F, "x");
  SetCursorPosition(10, 10);
  Screen.Reset();
  EXPECT_EQ(ReadCell(3, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(Screen.cursor.row, 1);
  EXPECT_EQ(Screen.cursor.col, 1);
  EXPECT_EQ(Screen.video_mode, 3);
}

TEST_F(ScreenBuffer, DirectWriteRunsOnLikeVideoMemoryAndStopsAtTheEnd) {
  // Columns 78 to 80 take "ABC" and the rest runs on at row 2, column 1. RowText counts from 0, so
  // substr(77) starts at column 78.
  WriteText(1, 78, 0x1E, "ABCDE");
  EXPECT_EQ(RowText(1).substr(77), "ABC");
  EXPECT_EQ(RowTrimmed(2), "DE");
  EXPECT_EQ(ReadCell(2, 1).attr, 0x1E);

  WriteText(25, 79, 0x70, "XYZ");  // nothing beyond the last cell
  EXPECT_EQ(RowText(25).substr(78), "XY");
  EXPECT_EQ(Screen.cursor.row, 1) << "direct writes leave the cursor alone";
}

TEST_F(ScreenBuffer, AttributeChangesKeepCharacters) {
  WriteText(5, 1, 0x07, "Hello");
  // Three cells from column 2 means columns 2 to 4; the checks on 1 and 5 guard both edges.
  ChangeAttribute(5, 2, 3, 0x4F);
  EXPECT_EQ(RowTrimmed(5), "Hello");
  EXPECT_EQ(ReadCell(5, 1).attr, 0x07);
  EXPECT_EQ(ReadCell(5, 2).attr, 0x4F);
  EXPECT_EQ(ReadCell(5, 4).attr, 0x4F);
  EXPECT_EQ(ReadCell(5, 5).attr, 0x07);
  WriteChars(5, 1, "J");
  EXPECT_EQ(ReadCell(5, 1), (Cell{'J', 0x07}));
}

TEST_F(ScreenBuffer, FillIsClippedToTheScreen) {
  FillRect(24, 79, 30, 90, 0xB0, 0x17);
  EXPECT_EQ(ReadCell(25, 80), (Cell{0xB0, 0x17}));
  EXPECT_EQ(ReadCell(24, 79), (Cell{0xB0, 0x17}));
  EXPECT_EQ(ReadCell(24, 78), (Cell{' ', 0x07}));
  // Row 0 and column 0 lie off the screen, so only cells (1,1) and (1,2) change.
  SetRectAttribute(0, 0, 1, 2, 0x70);
  EXPECT_EQ(ReadCell(1, 2).attr, 0x70);
  EXPECT_EQ(ReadCell(1, 3).attr, 0x07);
}

TEST_F(ScreenBuffer, SavedRectangleComesBackExactly) {
  for (int row = 1; row <= kScreenRows; ++row) {
    // Each row gets its own letter and attribute, 'D' and 3 for row 3, so a row restored in the
    // wrong place shows.
    WriteText(row, 1, static_cast<uint8_t>(row), std::string(80, static_cast<char>('A' + row)));
  }
  const ScreenState before = Screen;
  SavedRect saved;
  ASSERT_TRUE(SaveRect(3, 10, 7, 20, saved));
  FillRect(1, 1, 25, 80, ' ', 0x07);
  RestoreRect(saved);
  for (int row = 3; row <= 7; ++row) {
    for (int col = 10; col <= 20; ++col) {
      EXPECT_EQ(ReadCell(row, col), before.cells[static_cast<size_t>(CellIndex(row, col))]);
    }
  }
  // Just outside the saved area, the cleared screen must remain.
  EXPECT_EQ(ReadCell(3, 9), (Cell{' ', 0x07}));
  EXPECT_EQ(ReadCell(8, 10), (Cell{' ', 0x07}));
}

TEST_F(ScreenBuffer, RectanglesOffTheScreenAreNotSaved) {
  SavedRect saved;
  EXPECT_FALSE(SaveRect(0, 1, 5, 5, saved));
  EXPECT_FALSE(SaveRect(1, 1, 26, 5, saved));
  // The bottom row lies above the top one.
  EXPECT_FALSE(SaveRect(5, 5, 4, 5, saved));
  EXPECT_TRUE(saved.empty());
}

TEST_F(ScreenBuffer, CursorStateRoundTrips) {
  SetCursorPosition(12, 40);
  SetCursorShape(0, 7);
  SetCursorHidden(true);
  const CursorState kept = GetCursor();
  // 99 becomes the last row, 25, and -3 the first column, 1.
  SetCursorPosition(99, -3);  // clipped
  EXPECT_EQ(Screen.cursor.row, 25);
  EXPECT_EQ(Screen.cursor.col, 1);
  SetCursorShape(6, 7);
  RestoreCursor(kept);
  EXPECT_EQ(Screen.cursor.row, 12);
  EXPECT_EQ(Screen.cursor.col, 40);
  EXPECT_EQ(Screen.cursor.start_line, 0);
  EXPECT_TRUE(Screen.cursor.hidden);
}

TEST_F(ScreenBuffer, VideoModeSetClearsLikeTheBios) {
  WriteText(1, 1, 0x1F, "text");
  SetBrightBackground(true);
  SetCursorPosition(5, 5);
  SetVideoMode(7);
  EXPECT_EQ(Screen.video_mode, 7);
  EXPECT_EQ(ReadCell(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(Screen.cursor.row, 1);
  EXPECT_FALSE(Screen.bright_background) << "a mode set turns blinking back on";
}

}  // namespace
}  // namespace platform
