#include "ui/dialogs_basic.h"

#include <string>

#include "common/text.h"
#include "dos/fatal.h"
#include "engine/execute.h"
#include "platform/console.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace ui {

namespace {

int HalfRounded(int n) {
  return n >= 0 ? (n + 1) / 2 : -((-n + 1) / 2);
}

}  // namespace

void HandlePRESSANYKEY() {
  PressAnyKey(false);
  platform::ConsoleWriteLine();
}

void HandlePOPUP() {
  const std::string& line = engine::Execution.ExecLine;
  const size_t at = common::UpperCase(line).find("POPUP ");
  if (at == std::string::npos) return;
  const std::string text = common::TrimBlanks(std::string_view(line).substr(at + 6));
  if (!text.empty()) ShowPrompt(text, kPromptAcknowledge);
}

void HandleGOTOXY() {
  std::string x_text, y_text;
  if (!ParseXY(engine::Word(2), x_text, y_text)) dos::ReportFatalError("GoToXY values");
  bool x_error = false, y_error = false;
  int32_t x = ParseNumber(x_text, x_error);
  int32_t y = ParseNumber(y_text, y_error);
  if (x_error || y_error) dos::ReportFatalError("GoToXY values");
  const platform::TextWindow window = platform::GetTextWindow();
  if (x == kCentred) x = HalfRounded(window.width() - 1);
  if (y == kCentred) y = HalfRounded(window.height() - 1);
  platform::GotoXY(x & 0xFF, y & 0xFF);
}

}  // namespace ui
