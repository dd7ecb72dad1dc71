// The run state of the installer: the loaded script, the line being executed,
// and the process settings that the command line and loading decide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

constexpr int kMaxScriptLines = 1500;
constexpr const char* kVersionText = "2.02";

/// The loaded script. Lines are 1-based: Lines[0] is unused and Lines[n] is
/// script line n as loaded (CP437 bytes, at most 255 characters).
struct ScriptRun {
  int16_t CurrentLine = 0;
  int16_t LineCount = 0;
  std::vector<std::string> Lines = std::vector<std::string>(1);
};

/// Settings read from the DOS command line and fixed at start-up.
struct ProcessSettings {
  char CommandLineDrive = '0';     // '0' = none given with ON DRIVE
  std::string ExternalScriptName;  // upper-cased after the command line is read
  bool DiagnosticTrace = false;    // -%
  uint8_t InitialVideoMode = 3;
  int InitialCursorRow = 1;
  int InitialCursorColumn = 1;
  uint16_t InitialCursorShape = 0x0607;
  std::vector<std::string> Parameters;  // DOS parameters 1..n (index 0 unused)
};

/// What loading learned about the installer file and the script.
struct LoadState {
  std::string InstallerPath;
  bool ScriptAttached = false;
  bool LibraryInInstaller = false;
  bool ModifiesAutoexecBat = false;
  bool ModifiesConfigSys = false;
  bool ModifiesWinIni = false;
  int32_t TrailerDistance = 16;
};

extern ScriptRun Script;
extern ProcessSettings Process;
extern LoadState Loading;

/// Puts the run state back as at program start (for tests).
void ResetScriptState();

/// The advance step of the run loop: one line forward, fatal past the end.
void AdvanceLine();

}  // namespace engine
