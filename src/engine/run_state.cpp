/*
 * Puts the shared state of the engine, installation, DOS, user interface, system file and platform
 * modules back to its starting values by calling each module's own reset in turn.
 */
#include "engine/run_state.h"

#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/prescan.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "install/catalogue.h"
#include "install/extract.h"
#include "install/media.h"
#include "install/queue.h"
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
#include "sysfiles/completion.h"
#include "sysfiles/quit.h"
#include "ui/copy_window.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace engine {

// A module that gains global state needs its reset called from here, or values from one run carry
// over into the next. Only the modules know what their starting values are; this function holds
// none itself, so a changed default belongs in the module.
void ResetRunState() {
  ResetScriptState();
  ResetPrescan();
  ResetExecution();
  ResetVariables();
  ResetProbeResults();
  install::ResetLibrary();
  install::ResetQueue();
  install::ResetMedia();
  install::ResetExtraction();
  dos::ResetGuardedState();
  ui::ResetPrompts();
  ui::ResetAppearance();
  ui::ResetCopyWindow();
  sysfiles::ResetCompletion();
  sysfiles::ResetQuit();
  platform::ResetProfile();
  platform::ResetDrives();
  platform::Screen.Reset();
  platform::Console.Reset();
  platform::Windows.Reset();
  platform::Clock.Reset();
  platform::Sound.Reset();
  platform::Keyboard.Reset();
  platform::KeyScript.Reset();
  platform::Transcript.Reset();
  platform::FrontEnd.Reset();
}

}  // namespace engine
