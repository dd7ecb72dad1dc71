#include "platform/frontend.h"

#include <cstdlib>
#include <utility>

#include "platform/changed_drives.h"
#include "platform/clock.h"
#include "platform/drive_hostdir.h"
#include "platform/frontend_headless.h"
#include "platform/keyscript.h"
#include "platform/terminal_ncurses.h"
#include "platform/transcript.h"

namespace platform {

FrontEndState FrontEnd;

void FrontEndState::Reset() {
  const bool registered = at_exit_registered;
  *this = FrontEndState{};
  at_exit_registered = registered;
}

const FrontEndCalls& ChooseFrontEnd(bool headless_requested) {
  if (headless_requested || !TerminalAvailable()) return kHeadlessFrontEnd;
  return kTerminalFrontEnd;
}

const FrontEndCalls& CurrentFrontEnd() {
  return FrontEnd.calls != nullptr ? *FrontEnd.calls : kHeadlessFrontEnd;
}

namespace {

// A way out that skips main's own stop (exit() somewhere) still gets the
// final frame written and the terminal back.
void StopAtExit() {
  StopFrontEnd();
}

}  // namespace

bool StartFrontEnd(const FrontEndOptions& options, std::string& error) {
  if (!FrontEnd.at_exit_registered) {
    std::atexit(StopAtExit);
    FrontEnd.at_exit_registered = true;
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
  const FrontEndCalls& chosen = ChooseFrontEnd(options.headless);
  if (!chosen.start(options, error)) return false;
  FrontEnd.calls = &chosen;
  UseRealTime(chosen.real_time);
  FrontEnd.started = true;
  return true;
}

void StopFrontEnd() {
  EndTranscript();
  if (FrontEnd.started) CurrentFrontEnd().stop(ChangedDriveLines());
  FrontEnd.started = false;
  // Nothing reaches a front end that has been stopped.
  FrontEnd.calls = nullptr;
}

void KeyWait() {
  // While the person thinks, the host's directories may be changed.
  HostCheckKeptDirsAgain();
  WriteTranscriptFrame("key");
  RefreshScreen(true);
}

void RefreshScreen(bool force) {
  CurrentFrontEnd().present(force);
}

void SetSwapMediumHandler(SwapMediumHandler handler) {
  FrontEnd.swap_medium = std::move(handler);
}

}  // namespace platform
