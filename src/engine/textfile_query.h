// The questions that assignments and IF conditions ask about the examined
// text file and the system files changed in this run. The text file model is
// not built yet: until it is, no file is ever examined and nothing has been
// modified, and these answer accordingly (no lines, no match, no setting).
// The system files' record is the state that model will keep up to date;
// the conditions, the quit sequence and the closing notice read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

/// Number of lines of the examined text file (0: none examined).
inline int32_t TextLineCount() {
  return 0;
}
/// Line n of the examined file; empty when n is not between 1 and the count.
inline std::string LineText(int32_t /*n*/) {
  return {};
}
/// The last line that matches the search key "(a,b,c)", cut to 80; empty when none.
inline std::string LastLineWith(std::string_view /*key*/, bool /*include_disabled*/) {
  return {};
}
/// The number of that line, 0 when none.
inline int32_t LastLineNumberWith(std::string_view /*key*/, bool /*include_disabled*/) {
  return 0;
}
/// The number of the last PATH line, 0 when none.
inline int32_t LastPathLineNumber() {
  return 0;
}
/// The value after "=" of the last line whose setting name is `name`; empty when none.
inline std::string SettingFor(std::string_view /*name*/) {
  return {};
}

/// CONFIG.SYS, AUTOEXEC.BAT and WIN.INI as this run has left them: whether
/// each was modified, the name it goes by (the .EXM example file when one was
/// written in its place) and the backup copy saved before the change.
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

extern SystemFileFacts SystemFiles;

/// Nothing modified, the names at start.
void ResetSystemFiles();

/// The modified flags of this run.
inline bool AutoexecBatModified() {
  return SystemFiles.AutoexecBatModified;
}
inline bool ConfigSysModified() {
  return SystemFiles.ConfigSysModified;
}
inline bool WinIniModified() {
  return SystemFiles.WinIniModified;
}
inline bool OtherTextFileModified() {
  return false;
}

}  // namespace engine
