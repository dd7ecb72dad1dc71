// What the program asks of the engine: the reset of all its state.
#pragma once

namespace engine {

/// Puts the script, the pre-scan, the execution, the variables, the probe
/// and the system files' record back as at program start; the dispatcher keeps only the engine's
/// own instructions until the other subsystems register theirs.
void ResetSubsystem();

}  // namespace engine
