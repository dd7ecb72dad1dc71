#include "platform/frontend.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/clock.h"
#include "platform/keyscript.h"
#include "platform/terminal_ncurses.h"
#include "platform/transcript.h"

namespace platform {

FrontEndState FrontEnd;

void FrontEndState::Reset() {
  *this = FrontEndState{};
}

FrontEndKind ChooseFrontEnd(bool headless_requested) {
  if (headless_requested || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    return FrontEndKind::kHeadless;
  }
  return FrontEndKind::kTerminal;
}

namespace {

// A way out that skips main's own stop (exit() somewhere) still gets the
// final frame written and the terminal back.
void StopAtExit() {
  StopFrontEnd();
}

}  // namespace

bool StartFrontEnd(const FrontEndOptions& options, std::string& error) {
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(StopAtExit);
    at_exit_registered = true;
  }
  if (!options.keys_file.empty() && !LoadKeyScriptFile(options.keys_file, error)) return false;
  if (!options.keys_text.empty() && !LoadKeyScript(options.keys_text, error)) {
    error = "--keys-text: " + error;
    return false;
  }
  if (!options.screen_log.empty() &&
      !OpenTranscript(options.screen_log, options.screen_attrs, error)) {
    return false;
  }
  FrontEnd.kind = ChooseFrontEnd(options.headless);
  if (FrontEnd.kind == FrontEndKind::kTerminal) {
    if (!TerminalStart(error)) return false;
    UseRealTime(true);
  } else {
    UseRealTime(false);
  }
  FrontEnd.started = true;
  return true;
}

void StopFrontEnd() {
  EndTranscript();
  TerminalStop();
  FrontEnd.started = false;
}

bool IsHeadless() {
  return !TerminalActive();
}

void KeyWait() {
  WriteTranscriptFrame("key");
  RefreshScreen(true);
}

void RefreshScreen(bool force) {
  if (TerminalActive()) TerminalRefresh(force);
}

void SetSwapMediumHandler(std::function<void()> handler) {
  FrontEnd.swap_medium = std::move(handler);
}

}  // namespace platform
