// Shared by the screen, window, keyboard and transcript tests: a clean
// virtual screen and keyboard for every test, and a way to read rows back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/transcript.h"
#include "platform/windows.h"

namespace platform::testing {

inline void ResetScreenPlatform() {
  Screen.Reset();
  Console.Reset();
  Windows.Reset();
  Keyboard.Reset();
  KeyScript.Reset();
  Transcript.Reset();
  Clock.Reset();
  Sound.Reset();
  FrontEnd.Reset();
}

/// The characters of one screen row (CP437 bytes), 80 long.
inline std::string RowText(int row) {
  std::string text;
  for (int col = 1; col <= kScreenCols; ++col) text += static_cast<char>(ReadCell(row, col).ch);
  return text;
}

/// Row text with the trailing blanks removed.
inline std::string RowTrimmed(int row) {
  std::string text = RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreenPlatform(); }
  void TearDown() override { ResetScreenPlatform(); }
};

}  // namespace platform::testing
