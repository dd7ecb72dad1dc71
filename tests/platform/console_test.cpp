/*
 * Exercises the text screen by writing through the console calls and reading the cells back.
 * Window, cursor, text attribute and fill character are shared state that later calls pick up, so
 * each test sets them before it writes. Two coordinate systems meet here: GotoXY, WhereX and
 * WhereY count column first from the window's corner, while ReadCell and RowTrimmed count rows and
 * columns of the whole screen, row first. The tests rely on starting with a blank 80 by 25 screen
 * in attribute 0x07.
 */
#include "platform/console.h"

#include "platform/screen_support.h"

namespace platform {
namespace {

using testing::RowTrimmed;
using ConsoleOutput = testing::ScreenTest;

TEST_F(ConsoleOutput, WritesInTheTextAttributeAndEndsLines) {
  ConsoleWriteLine("Setting up for installation...one moment please.");
  SetTextAttr(0x1E);
  ConsoleWrite("next");
  EXPECT_EQ(RowTrimmed(1), "Setting up for installation...one moment please.");
  EXPECT_EQ(ReadCell(1, 1).attr, 0x07);
  EXPECT_EQ(RowTrimmed(2), "next");
  EXPECT_EQ(ReadCell(2, 1).attr, 0x1E);
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleOutput, FullScreenScrollsAtTheBottom) {
  for (int i = 1; i <= 26; ++i) ConsoleWriteLine("line " + std::to_string(i));
  EXPECT_EQ(RowTrimmed(1), "line 3");
  EXPECT_EQ(RowTrimmed(24), "line 26");
  EXPECT_EQ(RowTrimmed(25), "");
  EXPECT_EQ(Screen.cursor.row, 25);
  EXPECT_EQ(Screen.cursor.col, 1);
}

TEST_F(ConsoleOutput, WritingTheLastCellOfTheWindowScrolls) {
  // The cursor wraps as soon as the last column is written, so a full bottom
  // row moves up: text written there must stay short of the last column.
  GotoXY(1, 25);
  ConsoleWrite(std::string(80, 'x'));
  EXPECT_EQ(RowTrimmed(24), std::string(80, 'x'));
  EXPECT_EQ(RowTrimmed(25), "");
}

TEST_F(ConsoleOutput, WrapAndScrollStayInsideTheWindow) {
  FillRect(1, 1, 25, 80, '.', 0x07);
  ASSERT_TRUE(SetTextWindow({11, 6, 20, 8}));  // 10 columns, 3 rows
  SetTextAttr(0x3F);
  SetFillChar(' ');
  // The 33 characters fill three rows of ten; the wrap after "T" scrolls, and "uvw" leaves the
  // cursor in column 4 of row 3.
  ConsoleWrite("0123456789abcdefghijKLMNOPQRSTuvw");
  // Four rows of text in a three-row window: the first scrolled away.
  EXPECT_EQ(RowTrimmed(6), std::string(10, '.') + "abcdefghij" + std::string(60, '.'));
  EXPECT_EQ(RowTrimmed(7).substr(10, 10), "KLMNOPQRST");
  EXPECT_EQ(RowTrimmed(8).substr(10, 10), "uvw       ");
  EXPECT_EQ(ReadCell(8, 14).attr, 0x3F) << "the scrolled-in row is in the text attribute";
  EXPECT_EQ(RowTrimmed(5), std::string(80, '.'));
  EXPECT_EQ(RowTrimmed(9), std::string(80, '.'));
  EXPECT_EQ(ReadCell(7, 10).ch, '.');
  EXPECT_EQ(ReadCell(7, 21).ch, '.');
  EXPECT_EQ(WhereX(), 4);
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(ConsoleOutput, ControlCharacters) {
  SetTextWindow({5, 3, 30, 10});
  // Two backspaces move from column 4 to 2 without erasing, so X replaces b; after CR, Y replaces
  // a, and LF drops to the next row in column 2.
  ConsoleWrite("abc\b\bX\rY\nZ");
  EXPECT_EQ(RowTrimmed(3).substr(4), "YXc");
  EXPECT_EQ(ReadCell(4, 6).ch, 'Z') << "LF keeps the column";
  GotoXY(1, 5);
  ConsoleWrite("\b\b");
  EXPECT_EQ(WhereX(), 1) << "backspace stops at the window's left edge";
  ConsoleWrite("\x01\x1A");
  EXPECT_EQ(ReadCell(7, 5).ch, 0x01) << "other control bytes are glyphs";
  EXPECT_EQ(ReadCell(7, 6).ch, 0x1A);
}

TEST_F(ConsoleOutput, BellBeepsWithoutWriting) {
  ConsoleWrite("a\ab");
  EXPECT_EQ(RowTrimmed(1), "ab");
  EXPECT_EQ(Sound.beeps, 1);
  EXPECT_EQ(NowMs(), static_cast<uint64_t>(kBellMs)) << "headless, the beep's time is virtual";
}

TEST_F(ConsoleOutput, GotoOutsideTheWindowIsIgnored) {
  SetTextWindow({10, 5, 19, 9});
  GotoXY(3, 2);
  EXPECT_EQ(Screen.cursor.col, 12);
  EXPECT_EQ(Screen.cursor.row, 6);
  // The window is 10 columns by 5 rows, so each of these calls misses by one and must leave the
  // cursor at 3, 2.
  GotoXY(11, 1);
  GotoXY(0, 1);
  GotoXY(1, 6);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_FALSE(SetTextWindow({10, 5, 81, 9}));
  EXPECT_EQ(GetTextWindow(), (TextWindow{10, 5, 19, 9}));
}

TEST_F(ConsoleOutput, ClearingUsesTheFillCharacter) {
  SetTextWindow({2, 2, 4, 3});
  SetTextAttr(0x17);
  SetFillChar(0xB0);
  ConsoleWrite("ab");
  ClearWindow();
  EXPECT_EQ(ReadCell(2, 2), (Cell{0xB0, 0x17}));
  EXPECT_EQ(ReadCell(3, 4), (Cell{0xB0, 0x17}));
  EXPECT_EQ(ReadCell(3, 5), (Cell{' ', 0x07}));
  EXPECT_EQ(WhereX(), 1);
  GotoXY(2, 1);
  SetFillChar(' ');
  ClearToLineEnd();
  EXPECT_EQ(ReadCell(2, 2).ch, 0xB0);
  EXPECT_EQ(ReadCell(2, 3).ch, ' ');
  EXPECT_EQ(ReadCell(2, 4).ch, ' ');
  EXPECT_EQ(ReadCell(2, 5).ch, ' ');
  EXPECT_EQ(ReadCell(2, 5).attr, 0x07);
}

TEST_F(ConsoleOutput, DosScreenComesBackAtTheEnd) {
  ConsoleWriteLine("C:\\>VANTIDOR");
  // Kept after the line was written, so the cursor to bring back is on row 2.
  KeepDosScreen();
  SetTextWindow({1, 1, 80, 25});
  SetTextAttr(0x17);
  FillRect(1, 1, 25, 80, 0xB1, 0x17);
  SetTextWindow({5, 5, 10, 10});
  RestoreDosScreen();
  EXPECT_EQ(RowTrimmed(1), "C:\\>VANTIDOR");
  EXPECT_EQ(ReadCell(5, 5), (Cell{' ', 0x07}));
  EXPECT_EQ(Screen.cursor.row, 2);
  EXPECT_EQ(GetTextWindow(), TextWindow{});
  EXPECT_EQ(TextAttr(), 0x07);
}

}  // namespace
}  // namespace platform
