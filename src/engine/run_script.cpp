/*
 * Turns the DOS parameters into process settings and then drives the script from its first line to
 * its last. The run loop keeps its position in the shared Script record instead of a local
 * variable, so code reached through ExecuteLine can move the loop by changing CurrentLine.
 */
#include "engine/run_script.h"

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/script.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "ui/screen.h"

namespace engine {
namespace {

bool SameWord(const std::string& a, const char* b) {
  return common::SameText(common::NormalizeBlanks(a), b);
}

bool LineHasText(int n) {
  for (char c : Script.Lines[static_cast<size_t>(n)])
    if (c != ' ') return true;
  return false;
}

}  // namespace

void ReadCommandLine(const std::vector<std::string>& parameters) {
  const size_t count = parameters.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& p = parameters[i];
    if (i + 1 < count && SameWord(p, "ON") && SameWord(parameters[i + 1], "DRIVE")) {
      // With ON DRIVE as the last two words, the missing letter becomes an empty string and meets
      // the same fatal error as a longer value such as "A:".
      const std::string drive = i + 2 < count ? parameters[i + 2] : std::string();
      if (drive.size() != 1)
        platform::ReportFatalError("installation drive must be a single character");
      Process.CommandLineDrive = common::UpperChar(drive[0]);
      i += 2;
      continue;
    }
    if (p == "-V" || p == "-v") platform::ConsoleWrite(std::string("Version ") + kVersionText);
    if (p == "-%") Process.DiagnosticTrace = true;
    if (p == "-M" || p == "-m") ui::Look.MonochromeMode = true;
    if (common::UpperCase(p).find(".INF") != std::string::npos)
      Process.ExternalScriptName = common::CutText(p, 80);
  }
  Process.ExternalScriptName = common::UpperCase(Process.ExternalScriptName);
}

void RunScript() {
  Script.CurrentLine = 1;
  // AdvanceLine may leave CurrentLine at LineCount + 1, which ends the loop. An empty script runs
  // nothing.
  while (Script.CurrentLine <= Script.LineCount) {
    dos::DiscardOutcome();
    if (LineHasText(Script.CurrentLine)) ExecuteLine();
    AdvanceLine();
  }
}

}  // namespace engine
