// The virtual machine as at program start, for a new run in the same process.
#pragma once

namespace platform {

/// Drives unmapped, profile at its defaults, screen blank, no key script,
/// virtual time at 0.
void ResetMachine();

}  // namespace platform
