#include "dos/subsystem.h"

#include "dos/guarded.h"
#include "ui/prompts.h"

namespace dos {
namespace {

// A box takes whatever DOS outcome is still pending, so none stays behind it.
// When nothing is pending the last operation's outcome is kept: a question
// after a failed guarded operation must still be able to name its error.
void TakePendingOutcomeBeforeBox() {
  const uint16_t last = Guarded.DosErrorWord;
  if (CaptureOutcome() == 0) Guarded.DosErrorWord = last;
}

}  // namespace

void ResetSubsystem() {
  ResetGuardedState();
}

void ConnectToPrompts() {
  ui::PromptHook.take_pending_outcome = &TakePendingOutcomeBeforeBox;
}

}  // namespace dos
