// The questions that assignments and IF conditions ask about the examined
// text file and the system files changed in this run. The text file model
// lives above the engine (sysfiles) and answers through the hooks below,
// filled at start-up; unconnected, no file is examined (no lines, no match,
// no setting). The system files' record is the state that model keeps up to
// date; the conditions, the quit sequence and the closing notice read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

/// The examined text file's answers, filled by the text file model.
struct TextFileQueries {
  int32_t (*line_count)() = nullptr;
  std::string (*line_text)(int32_t n) = nullptr;
  std::string (*last_line_with)(std::string_view key, bool include_disabled) = nullptr;
  int32_t (*last_line_number_with)(std::string_view key, bool include_disabled) = nullptr;
  int32_t (*last_path_line_number)() = nullptr;
  std::string (*setting_for)(std::string_view name) = nullptr;
};

extern TextFileQueries TextFile;

/// Number of lines of the examined text file (0: none examined).
inline int32_t TextLineCount() {
  return TextFile.line_count != nullptr ? TextFile.line_count() : 0;
}
/// Line n of the examined file; empty when n is not between 1 and the count.
inline std::string LineText(int32_t n) {
  return TextFile.line_text != nullptr ? TextFile.line_text(n) : std::string();
}
/// The last line that matches the search key "(a,b,c)", cut to 80; empty when none.
inline std::string LastLineWith(std::string_view key, bool include_disabled) {
  return TextFile.last_line_with != nullptr ? TextFile.last_line_with(key, include_disabled)
                                            : std::string();
}
/// The number of that line, 0 when none.
inline int32_t LastLineNumberWith(std::string_view key, bool include_disabled) {
  return TextFile.last_line_number_with != nullptr
             ? TextFile.last_line_number_with(key, include_disabled)
             : 0;
}
/// The number of the last PATH line, 0 when none.
inline int32_t LastPathLineNumber() {
  return TextFile.last_path_line_number != nullptr ? TextFile.last_path_line_number() : 0;
}
/// The value after "=" of the last line whose setting name is `name`; empty when none.
inline std::string SettingFor(std::string_view name) {
  return TextFile.setting_for != nullptr ? TextFile.setting_for(name) : std::string();
}

/// CONFIG.SYS, AUTOEXEC.BAT and WIN.INI as this run has left them: whether
/// each was modified, the name it goes by (the .EXM example file when one was
/// written in its place) and the backup copy saved before the change; and
/// whether the last MODIFYTEXTFILE block changed its file.
struct SystemFileFacts {
  bool ConfigSysModified = false;
  bool AutoexecBatModified = false;
  bool WinIniModified = false;
  bool OtherTextFileModified = false;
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
  return SystemFiles.OtherTextFileModified;
}

}  // namespace engine
