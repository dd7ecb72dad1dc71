// The quit sequence through which every end of the installer passes:
// optional confirmation, the last reminders, restoring the screen as it was
// before the installer, and leaving with the script's exit code.
#pragma once

#include <string>

namespace sysfiles {

/// Process status when the user restarts the virtual machine at the
/// restart prompt (Ctrl-Alt-Del): the run ends as a real restart would,
/// with the same status the quit sequence would give.
int RebootStatus();

/// Asks "Please confirm that you wish to quit installing." when
/// ask_confirmation is set and returns on "N"; otherwise shows the
/// reminders, restores the screen and throws platform::RunEnd with
/// [VANTIDOREXITCODE] mod 256.
void QuitInstallation(bool ask_confirmation);

/// The same without asking; never returns.
[[noreturn]] void QuitInstallationNow();

/// Ends the run as a restart of the machine would: the final frame, no
/// reminders, the screen restored.
[[noreturn]] void EndByReboot();

// Facts the reminders ask of later parts of the installer. Until those parts
// answer them, each gives the "nothing" answer.
struct SystemFileFacts {
  bool ConfigSysModified = false;
  bool AutoexecBatModified = false;
  bool WinIniModified = false;
  std::string ConfigSysName = "C:\\CONFIG.SYS";
  std::string AutoexecBatName = "C:\\AUTOEXEC.BAT";
  std::string WinIniName = "WIN.INI";
  bool ConfigSysBackupMade = false;
  bool AutoexecBatBackupMade = false;
  bool WinIniBackupMade = false;
  std::string ConfigSysBackupName;
  std::string AutoexecBatBackupName;
  std::string WinIniBackupName;
};

/// The modified flags, names and backups of the three system files.
SystemFileFacts CurrentSystemFileFacts();
/// True when the file queue still holds a selected file.
bool FilesStillQueued();
/// True when the boot drive is removable.
bool BootDriveRemovable();

}  // namespace sysfiles
