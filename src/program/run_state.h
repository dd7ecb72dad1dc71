// One call puts the whole machine back as at program start and connects the
// subsystems: tests and the fuzzers start from it, so none of them has to
// know every subsystem.
#pragma once

namespace program {

/// Gives the layers beneath what the layers above answer for them: the
/// dispatcher's table of every subsystem's instructions, the prompts' way to
/// the DOS outcome, the engine's questions of the library.
void ConnectSubsystems();

/// Resets every subsystem, the virtual machine's included (drives unmapped,
/// profile at its defaults, screen blank, no key script), each through its
/// own reset, then connects them again.
void ResetRunState();

}  // namespace program
