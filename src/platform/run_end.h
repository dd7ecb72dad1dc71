// The one way a run of the installer ends. Every ending (a fatal script
// error, the confirmed quit key, ENDSCRIPT and SOLONG, Ctrl-Alt-Del, and
// host-level endings such as a key script that ran out) throws RunEnd from
// where it happens; it unwinds to the program's top level, which shows the
// fatal box when there is one, runs the quit sequence and exits.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class RunEndKind {
  kStatus,      // ends at once with `status` (host-level endings)
  kQuit,        // the quit sequence: reminders, the screen restored, the script's exit code
  kFatalError,  // the fatal error box with `message`, then the quit sequence
  kReboot,      // the machine restarts: a blank screen, the script's exit code
};

struct RunEnd {
  RunEndKind kind = RunEndKind::kStatus;
  int status = 0;
  std::string message;
};

/// The fatal script error: the one report of a condition the script cannot
/// continue from. The top level shows the error box, then quits.
[[noreturn]] void ReportFatalError(std::string_view message);
/// The quit sequence without a question.
[[noreturn]] void QuitInstallationNow();
/// Ctrl-Alt-Del.
[[noreturn]] void EndByReboot();
/// A host-level ending with a status of its own.
[[noreturn]] void EndRunWithStatus(int status);

}  // namespace platform
