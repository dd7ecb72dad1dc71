// Every subsystem keeps its state in a plain struct with a reset. One call
// puts the whole machine back as at program start: tests and the fuzzers
// start from it, so none of them has to know every module.
#pragma once

namespace engine {

/// Resets the state of every subsystem, the virtual machine's included
/// (drives unmapped, profile at its defaults, screen blank, no key script).
void ResetRunState();

}  // namespace engine
