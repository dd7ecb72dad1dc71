/*
 * Returns the platform's shared state and the child program services to their starting values by
 * calling each module's own reset in turn.
 */
#include "platform/machine_reset.h"

#include "platform/changed_drives.h"
#include "platform/child/child.h"
#include "platform/child/command.h"
#include "platform/child/services.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/profile.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/transcript.h"
#include "platform/windows.h"

namespace platform {

void ResetMachine() {
  ResetProfile();
  ResetDrives();
  child::ForgetCommandProcessorFile();
  ChangedDrives.Reset();
  Screen.Reset();
  Console.Reset();
  Windows.Reset();
  Clock.Reset();
  Sound.Reset();
  Keyboard.Reset();
  // This also drops the drive event handler, which StartMachineFrontEnd has to install again for
  // the next run.
  KeyScript.Reset();
  Transcript.Reset();
  FrontEnd.Reset();
  child::ResetDosServices();
  child::ResetChildCore();
}

}  // namespace platform
