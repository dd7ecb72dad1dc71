#include "dos/fatal.h"

#include <cstdio>
#include <string>

#include "engine/script.h"
#include "sysfiles/quit.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace dos {
namespace {

// A fault while the report itself is on screen (a window that cannot be
// opened, the quit key at its wait) must not report again.
bool reporting = false;

std::string LineNumberText(int line) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", line);
  return text;
}

}  // namespace

[[noreturn]] void ReportFatalError(std::string_view message) {
  if (!reporting) {
    reporting = true;
    ui::ClearBoxText();
    std::string text(message);
    if (text.size() > 80) text.resize(70);
    ui::Prompts.BoxText[1] = " We've encountered an error as follows:";
    if (engine::Script.CurrentLine != 0) {
      ui::Prompts.BoxText[3] =
          " On script line " + LineNumberText(engine::Script.CurrentLine) + " we had a problem: ";
      ui::Prompts.BoxText[4] = "   " + text + ".";
    } else {
      ui::Prompts.BoxText[3] = " " + text + ".";
    }
    std::string answer;
    ui::Window window = 0;
    ui::ShowBox(window, 255, 255, ui::Look.AttentionAttr, "", false, ui::kBoxPressKey, answer, 0);
  }
  sysfiles::QuitInstallationNow();
}

}  // namespace dos
