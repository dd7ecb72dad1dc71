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

// Clears the flag however the report is left (the quit sequence ends the run
// by unwinding), so that a later run in the same process reports again.
struct ReportingScope {
  ReportingScope() { reporting = true; }
  ~ReportingScope() { reporting = false; }
  ReportingScope(const ReportingScope&) = delete;
  ReportingScope& operator=(const ReportingScope&) = delete;
};

std::string LineNumberText(int line) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", line);
  return text;
}

}  // namespace

[[noreturn]] void ReportFatalError(std::string_view message) {
  if (!reporting) {
    const ReportingScope scope;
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
