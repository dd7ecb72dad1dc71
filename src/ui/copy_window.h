// The copy window: the framed window in which file copying and extraction list
// the names of the files they write. A script opens it with OPENCOPYWINDOW
// (rows 14 to 22); the extraction opens it itself, higher up (rows 7 to 15),
// when it lists its first file. Either way it spans columns 4 to 76 and is
// closed by CLOSECOPYWINDOW or by the end of the extraction.
#pragma once

#include "common/instruction.h"

#include <cstdint>
#include <string_view>

#include "ui/screen.h"

namespace ui {

constexpr int kCopyWindowLeft = 4;
constexpr int kCopyWindowRight = 76;
/// The first interior row when none is given (the window spans rows 14 to 22).
constexpr int kCopyWindowDefaultTop = 15;

struct CopyWindowState {
  Window Box = 0;  // 0 while the copy window is closed

  void Reset() { *this = CopyWindowState{}; }
};

extern CopyWindowState CopyWindow;

/// Closes nothing: forgets the window (for tests and start-up).
void ResetCopyWindow();

bool CopyWindowIsOpen();

/// Opens the copy window with its first interior row at `top_row` (the frame
/// is then rows top_row - 1 to top_row + 7; 0 gives the default rows 14 to 22).
/// Returns false when it was already open or could not be opened (kReport).
bool OpenCopyWindow(int top_row, uint8_t attribute, std::string_view header, FailureMode mode);

/// Closes it (what it covered comes back); nothing when it is closed.
void CloseCopyWindow();

/// Writes "  " + name at the cursor of the current window, ending the line
/// first when `own_line` is set or when the name would run past the right
/// edge less 2 (cursor column + length + 2 beyond it).
void WriteListedName(std::string_view name, bool own_line);

/// OPENCOPYWINDOW [colour]: fatal "opening already open copy window" when open.
void HandleOPENCOPYWINDOW(const common::Instruction& instruction);
/// CLOSECOPYWINDOW.
void HandleCLOSECOPYWINDOW(const common::Instruction& instruction);

}  // namespace ui
