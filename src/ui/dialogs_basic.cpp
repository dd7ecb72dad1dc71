/*
 * Carries out simple screen instructions of a script: each handler takes its arguments from the
 * instruction and passes them to the prompt or console functions, keeping no state between calls.
 */
#include "ui/dialogs_basic.h"

#include <string>

#include "common/text.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace ui {

namespace {

// Rounds halves away from zero: 5 gives 3 and -5 gives -3.
int HalfRounded(int n) {
  return n >= 0 ? (n + 1) / 2 : -((-n + 1) / 2);
}

}  // namespace

void HandlePRESSANYKEY(const common::Instruction&) {
  PressAnyKey(false);
  platform::ConsoleWriteLine();
}

void HandlePOPUP(const common::Instruction& instruction) {
  const std::string_view line = instruction.line;
  // The search runs on an upper-case copy so the keyword matches in either case, while the text is
  // cut from the original line and keeps its own case.
  const size_t at = common::UpperCase(line).find("POPUP ");
  if (at == std::string::npos) return;
  const std::string text = common::TrimBlanks(line.substr(at + 6));
  if (!text.empty()) ShowPrompt(text, kPromptAcknowledge);
}

void HandleGOTOXY(const common::Instruction& instruction) {
  std::string x_text, y_text;
  if (!ParseXY(instruction.Word(2), x_text, y_text)) platform::ReportFatalError("GoToXY values");
  bool x_error = false, y_error = false;
  int32_t x = ParseNumber(x_text, x_error);
  int32_t y = ParseNumber(y_text, y_error);
  if (x_error || y_error) platform::ReportFatalError("GoToXY values");
  const platform::TextWindow window = platform::GetTextWindow();
  // An 80-column window gives HalfRounded(79) = 40.
  if (x == kCentred) x = HalfRounded(window.width() - 1);
  if (y == kCentred) y = HalfRounded(window.height() - 1);
  // Only the low byte counts, so 256 becomes 0.
  platform::GotoXY(x & 0xFF, y & 0xFF);
}

}  // namespace ui
