// The end of every run: the fatal error box, the quit sequence (the last
// reminders, the screen restored as it was before the installer, the
// script's exit code) and the restart of the machine.
#pragma once

#include <string>
#include <string_view>

#include "engine/textfile_query.h"
#include "platform/run_end.h"

namespace sysfiles {

/// Ends the run that `end` describes and gives the process status: shows the
/// fatal error box (once), runs the quit sequence (reminders once, then the
/// screen as it was before the installer) or restarts the machine. An ending
/// raised while this runs (the quit key at a reminder, a second fault) takes
/// over as the old installer's nested quit did.
int FinishRun(platform::RunEnd end);

/// The box of a fatal script error: the message, with the script line when
/// one is being run.
void ShowFatalErrorBox(std::string_view message);

/// The process status of a run ended by a restart.
int RebootStatus();

/// The three system files as the reminders and the notice see them.
using SystemFileFacts = engine::SystemFileFacts;

struct QuitState {
  bool quitting = false;  // the sequence runs once; a fault inside it goes straight out
};

extern QuitState Quit;

void ResetQuit();

/// The modified flags, names and backups of CONFIG.SYS, AUTOEXEC.BAT and
/// WIN.INI, as the text file model keeps them.
SystemFileFacts CurrentSystemFileFacts();
/// True when the file queue still holds a selected file.
bool FilesStillQueued();
/// True when the boot drive ([BootDrive]) is removable.
bool BootDriveRemovable();

}  // namespace sysfiles
