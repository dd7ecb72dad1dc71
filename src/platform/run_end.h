// The one way a run of the installer ends: QuitInstallation (and host-level
// endings such as a key script that ran out) throw RunEnd, which unwinds to
// main; main restores the host terminal and exits with the status.
#pragma once

namespace platform {

struct RunEnd {
  int status = 0;
};

}  // namespace platform
