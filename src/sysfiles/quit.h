// The quit sequence through which every end of the installer passes:
// optional confirmation, the last reminders, restoring the screen as it was
// before the installer, and leaving with the script's exit code.
#pragma once

#include <string>

namespace sysfiles {

/// Asks "Please confirm that you wish to quit installing." when
/// ask_confirmation is set and returns when the user answers "N";
/// otherwise shows the reminders, restores the screen and ends the run by
/// throwing platform::RunEnd with [VANTIDOREXITCODE] mod 256.
void QuitInstallation(bool ask_confirmation);

/// QuitInstallation(false): never returns.
[[noreturn]] void QuitInstallationNow();

/// Ctrl-Alt-Del: the virtual machine restarts, which ends the run as a
/// restart would. No reminders and no screen restoring: the screen goes
/// blank as the BIOS starts again, and the status is the one the quit
/// sequence would give.
[[noreturn]] void EndByReboot();

/// The process status of a run ended by a restart.
int RebootStatus();

/// The three system files as the reminders and the notice see them.
struct SystemFileFacts {
  bool ConfigSysModified = false;
  bool AutoexecBatModified = false;
  bool WinIniModified = false;
  std::string ConfigSysName = "C:\\CONFIG.SYS";
  std::string AutoexecBatName = "C:\\AUTOEXEC.BAT";
  std::string WinIniName = "C:\\WINDOWS\\WIN.INI";
  bool ConfigSysBackupMade = false;
  bool AutoexecBatBackupMade = false;
  bool WinIniBackupMade = false;
  std::string ConfigSysBackupName;
  std::string AutoexecBatBackupName;
  std::string WinIniBackupName;
};

struct QuitState {
  bool quitting = false;  // the sequence runs once; a fault inside it goes straight out
  // Stand-ins for what later parts of the installer will report: the text
  // file model (changed system files, their names and backups) and the file
  // queue (files still selected). Until those parts exist they hold the
  // "nothing" answers; tests set them.
  SystemFileFacts system_files_stand_in;
  bool files_queued_stand_in = false;
};

extern QuitState Quit;

void ResetQuit();

/// The modified flags, names and backups of CONFIG.SYS, AUTOEXEC.BAT and
/// WIN.INI.
SystemFileFacts CurrentSystemFileFacts();
/// True when the file queue still holds a selected file.
bool FilesStillQueued();
/// True when the boot drive ([BootDrive]) is removable.
bool BootDriveRemovable();

}  // namespace sysfiles
