// A clean virtual machine for the screen, prompt and quit tests: every state
// reset, a key script to drive the keyboard, the screen transcript to see
// each screen the user was shown while a key was awaited, and the run's end
// caught with its status and fatal message.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/prescan.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/transcript.h"
#include "platform/windows.h"
#include "program/run_state.h"
#include "sysfiles/completion.h"
#include "sysfiles/quit.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace ui::testing {

/// One screen the user saw while the installer waited for a key.
struct Frame {
  std::vector<std::string> rows;   // 25 rows of UTF-8, 80 characters each
  std::vector<std::string> attrs;  // 25 rows of 160 hexadecimal digits
  /// The attribute of one cell, 1-based row and column.
  int Attr(int row, int col) const {
    return std::stoi(
        attrs[static_cast<size_t>(row - 1)].substr(static_cast<size_t>(col - 1) * 2, 2), nullptr,
        16);
  }
};

/// How an action ended.
struct Outcome {
  bool ended = false;  // the run ended (platform::RunEnd)
  int status = -1;     // its process status
  std::string fatal;   // the fatal message shown, empty when none
};

inline void ResetEverything() {
  program::ResetRunState();
}

/// The row (1..25) of the screen as it is now, as UTF-8.
inline std::string Row(int row) {
  std::string text;
  for (int col = 1; col <= platform::kScreenCols; ++col) {
    text += common::Cp437Utf8(platform::ReadCell(row, col).ch);
  }
  return text;
}

/// A row of 80 characters: `text` from column `col` on a row of `fill`.
inline std::string RowWith(int col, const std::string& text, const std::string& fill = " ") {
  std::vector<std::string> cells(80, fill);
  size_t pos = 0;
  int c = col;
  while (pos < text.size() && c <= 80) {
    size_t len = 1;
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    cells[static_cast<size_t>(c - 1)] = text.substr(pos, len);
    pos += len;
    ++c;
  }
  std::string out;
  for (const std::string& cell : cells) out += cell;
  return out;
}

inline int AttrAt(int row, int col) {
  return platform::ReadCell(row, col).attr;
}

inline std::string ShownFatalMessage() {
  const auto& text = ui::Prompts.BoxText;
  if (text[1] != " We've encountered an error as follows:") return {};
  std::string shown = common::TrimBlanks(!text[4].empty() ? text[4] : text[3]);
  if (!shown.empty() && shown.back() == '.') shown.pop_back();
  return shown;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEverything();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    log_path_ = ::testing::TempDir() + "ui_" + name + ".log";
    std::string error;
    ASSERT_TRUE(platform::OpenTranscript(log_path_, true, error)) << error;
  }
  void TearDown() override {
    ResetEverything();
    std::remove(log_path_.c_str());
  }

  /// Keys (and events) as a person would type them.
  void Keys(const std::string& keys) {
    std::string error;
    ASSERT_TRUE(platform::LoadKeyScript(keys, error)) << error;
  }

  /// The main screen as the run loop finds it.
  void MainScreen() { ui::SetupMainScreen(); }

  /// Runs an action that may end the run; keeps its status and fatal message.
  template <typename Action>
  Outcome Run(Action action) {
    Outcome outcome;
    try {
      action();
    } catch (const platform::RunEnd& end) {
      outcome.ended = true;
      outcome.status = sysfiles::FinishRun(end);
      outcome.fatal = ShownFatalMessage();
    }
    return outcome;
  }

  /// Executes one script line as the run loop does.
  void Exec(const std::string& line) {
    engine::Script.Lines.assign(1, std::string());
    engine::Script.Lines.push_back(line);
    engine::Script.LineCount = 1;
    engine::Script.CurrentLine = 1;
    engine::ExecuteLine();
  }

  /// The frames written while keys were awaited, in order.
  std::vector<Frame> Frames() {
    platform::FlushTranscript();
    std::ifstream in(log_path_);
    std::vector<Frame> frames;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("=== frame", 0) != 0) continue;
      Frame frame;
      for (int i = 0; i < platform::kScreenRows && std::getline(in, line); ++i) {
        frame.rows.push_back(line);
      }
      if (std::getline(in, line) && line == "--- attributes") {
        for (int i = 0; i < platform::kScreenRows && std::getline(in, line); ++i) {
          frame.attrs.push_back(line);
        }
      }
      frames.push_back(frame);
    }
    return frames;
  }

  /// The frame of the n-th key wait (1-based).
  Frame FrameAt(size_t n) {
    std::vector<Frame> frames = Frames();
    if (n == 0 || n > frames.size()) {
      ADD_FAILURE() << "no frame " << n << " (" << frames.size() << " written)";
      return Frame{std::vector<std::string>(25, std::string(80, '?')),
                   std::vector<std::string>(25, std::string(160, '0'))};
    }
    return frames[n - 1];
  }

  std::string log_path_;
};

}  // namespace ui::testing
