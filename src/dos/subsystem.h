// What the program asks of the DOS layer: the reset of all its state.
#pragma once

namespace dos {

/// Puts the guarded operations' state back as at program start.
void ResetSubsystem();
/// Gives the prompts their way to take a pending DOS outcome.
void ConnectToPrompts();

}  // namespace dos
