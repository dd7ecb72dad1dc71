// The front end: headless (keys only from the key script, virtual time) or the
// terminal (ncursesw). main chooses it, starts it before anything is drawn and
// stops it on every way out; KeyWait is the one seam every wait for a key
// passes through.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class FrontEndKind { kHeadless, kTerminal };

struct FrontEndOptions {
  bool headless = false;      // --headless
  std::string keys_file;      // --keys FILE
  std::string keys_text;      // --keys-text TEXT (played after the file's keys)
  std::string screen_log;     // --screen-log FILE
  bool screen_attrs = false;  // --screen-attrs
};

struct FrontEndState {
  FrontEndKind kind = FrontEndKind::kHeadless;
  bool started = false;
  /// Ctrl-F4 in the terminal: the next medium into the first removable drive
  /// that holds several (main wires it to the drives).
  std::function<void()> swap_medium;

  void Reset();
};

extern FrontEndState FrontEnd;

/// Headless when asked for, or when stdin or stdout is not a terminal.
FrontEndKind ChooseFrontEnd(bool headless_requested);

/// Loads the key scripts, opens the transcript and starts the chosen front
/// end (the terminal switches to full-screen mode; time becomes real). False
/// with a message for a malformed key script or a transcript that cannot be
/// written: a host-level error (status 2).
bool StartFrontEnd(const FrontEndOptions& options, std::string& error);
/// Writes the final transcript frame and gives the terminal back as it was.
/// Safe to call more than once and when nothing was started.
void StopFrontEnd();
bool IsHeadless();

/// Called by every wait for a key before it waits: logs the screen frame and
/// brings the terminal up to date.
void KeyWait();
/// Brings the terminal up to date now (force) or when the last redraw is
/// long enough ago; does nothing headless.
void RefreshScreen(bool force);

/// Sets the Ctrl-F4 action.
void SetSwapMediumHandler(std::function<void()> handler);

}  // namespace platform
