/*
 * Each function throws a RunEnd by value; the fatal error's text is copied into it, so it outlives
 * the caller's view.
 */
#include "platform/run_end.h"

namespace platform {

void ReportFatalError(std::string_view message) {
  throw RunEnd{RunEndKind::kFatalError, 0, std::string(message)};
}

void QuitInstallationNow() {
  throw RunEnd{RunEndKind::kQuit, 0, {}};
}

void EndByReboot() {
  throw RunEnd{RunEndKind::kReboot, 0, {}};
}

void EndRunWithStatus(int status) {
  throw RunEnd{RunEndKind::kStatus, status, {}};
}

}  // namespace platform
