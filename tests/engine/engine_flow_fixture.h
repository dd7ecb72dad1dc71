// A throw-away installer state for the line-execution tests: a script set
// straight into engine::Script, the run loop, and the fatal report captured
// from the box it shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/prescan.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/windows.h"
#include "program/run_state.h"
#include "sysfiles/completion.h"
#include "sysfiles/quit.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace engine::flow_testing {

inline void ResetMachine() {
  program::ResetRunState();
}

inline void SetScript(const std::vector<std::string>& lines) {
  Script.Lines.assign(1, std::string());
  Script.Lines.insert(Script.Lines.end(), lines.begin(), lines.end());
  Script.LineCount = static_cast<int16_t>(lines.size());
  Script.CurrentLine = 0;
}

/// How a piece of a run ended.
struct Outcome {
  bool ended = false;  // the run ended (platform::RunEnd)
  std::string fatal;   // the fatal message reported, empty when none
  int line = 0;        // CurrentLine when it ended
};

/// The message of the fatal report box, from its lines.
inline std::string ShownFatalMessage() {
  const auto& text = ui::Prompts.BoxText;
  if (text[1] != " We've encountered an error as follows:") return {};
  std::string shown = !text[4].empty() ? text[4] : text[3];
  shown = common::TrimBlanks(shown);
  if (!shown.empty() && shown.back() == '.') shown.pop_back();
  return shown;
}

template <typename Action>
Outcome Capture(Action action) {
  ui::ClearBoxText();
  Outcome outcome;
  try {
    action();
  } catch (const platform::RunEnd& end) {
    sysfiles::FinishRun(end);
    outcome.ended = true;
    outcome.fatal = ShownFatalMessage();
  }
  outcome.line = Script.CurrentLine;
  return outcome;
}

/// The run loop over the whole script, bounded so that a looping script ends.
inline void RunLines(int max_steps = 10000) {
  Script.CurrentLine = 1;
  while (Script.CurrentLine <= Script.LineCount && max_steps-- > 0) {
    if (!common::IsBlank(Script.Lines[static_cast<std::size_t>(Script.CurrentLine)])) ExecuteLine();
    AdvanceLine();
  }
}

/// Pre-scan and run, as start-up does.
inline Outcome PrescanAndRun(const std::vector<std::string>& lines) {
  SetScript(lines);
  return Capture([] {
    PrescanScript();
    RunLines();
  });
}

inline Outcome PrescanOnly(const std::vector<std::string>& lines) {
  SetScript(lines);
  return Capture([] { PrescanScript(); });
}

/// The text rows the run wrote to the screen, trimmed, from the top down to
/// the last row that holds anything.
inline std::vector<std::string> ScreenRows() {
  std::vector<std::string> rows;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string text;
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      text += static_cast<char>(platform::ReadCell(row, col).ch);
    }
    rows.push_back(common::TrimBlanks(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

/// The texts of the ".T" lines run, joined by blanks: the order of execution.
inline std::string Trace() {
  std::string joined;
  for (const std::string& row : ScreenRows()) {
    if (row.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += row;
  }
  return joined;
}

inline void TypeKeys(const std::string& keys) {
  std::string error;
  ASSERT_TRUE(platform::LoadKeyScript(keys, error)) << error;
}

class EngineFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { ResetMachine(); }
};

}  // namespace engine::flow_testing
