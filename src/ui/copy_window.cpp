/*
 * Manages the one window that lists file names, whose handle is kept in the global CopyWindow.Box.
 * Opening fills the handle and closing sets it back to 0, which the other functions read as
 * closed. Names are written to whatever window is current, not through the handle.
 */
#include "ui/copy_window.h"

#include <string>

#include "platform/console.h"
#include "platform/run_end.h"
#include "platform/windows.h"

namespace ui {

CopyWindowState CopyWindow;

void ResetCopyWindow() {
  CopyWindow.Reset();
}

bool CopyWindowIsOpen() {
  return CopyWindow.Box != 0 && platform::IsWindowOpen(CopyWindow.Box);
}

bool OpenCopyWindow(int top_row, uint8_t attribute, std::string_view header, FailureMode mode) {
  if (CopyWindowIsOpen()) return false;
  const int top = top_row == 0 ? kCopyWindowDefaultTop : top_row;
  // The frame takes the row above the first interior row, so top 15 gives rows 14 to 22 with seven
  // rows for names.
  return OpenBox(CopyWindow.Box, kCopyWindowLeft, top - 1, kCopyWindowRight, top + 7, attribute,
                 mode, header);
}

void CloseCopyWindow() {
  if (CopyWindow.Box != 0) CloseBox(CopyWindow.Box);
  CopyWindow.Box = 0;
}

void WriteListedName(std::string_view name, bool own_line) {
  // The right edge as the toolkit counts columns, from 0: a name that passes
  // the test ends on the window's last column at the latest.
  const int right_edge = platform::GetTextWindow().col2 - 1;
  // With col2 at 75 the right edge is 74: a 12-character name at cursor column 58 still fits (58 +
  // 12 + 2 = 72), and from column 59 it starts a new line.
  if (own_line || platform::WhereX() + static_cast<int>(name.size()) + 2 > right_edge - 2)
    platform::ConsoleWriteLine();
  std::string text = "  ";
  text += name;
  platform::ConsoleWrite(text);
}

void HandleOPENCOPYWINDOW(const common::Instruction& instruction) {
  if (CopyWindowIsOpen()) platform::ReportFatalError("opening already open copy window");
  OpenCopyWindow(0, ParseColour(instruction.Word(2), false), "", FailureMode::kFatal);
}

void HandleCLOSECOPYWINDOW(const common::Instruction&) {
  CloseCopyWindow();
}

}  // namespace ui
