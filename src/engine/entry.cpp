/*
 * Takes the program from the host's arguments to its exit status. VantidorMain parses the host
 * options, sets up the virtual machine and hands the DOS parameters to StartInstaller, which saves
 * the screen state, loads and pre-scans the script and has RunScript execute it line by line. The
 * steps share the Process and Script globals, so their order matters. A run ends by a
 * platform::RunEnd exception, whose status VantidorMain returns.
 */
#include "engine/entry.h"

#include <exception>
#include <new>

#include "common/text.h"
#include "dos/fatal.h"
#include "dos/guarded.h"
#include "dos/runtime_error.h"
#include "engine/execute.h"
#include "engine/prescan.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/script_loader.h"
#include "install/catalogue.h"
#include "install/media.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/frontend.h"
#include "platform/host_options.h"
#include "platform/machine_setup.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "sysfiles/quit.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace engine {
namespace {

// The limit itself still counts as short: 200 lines show no notice, 201 do.
constexpr int kPleaseWaitLines = 200;

bool SameWord(const std::string& a, const char* b) {
  return common::SameText(common::NormalizeBlanks(a), b);
}

// The old mode is recorded before any switch. Modes 2, 3, 6 and 7 are kept; the others are
// replaced by mode 3, 80-column colour text.
void PrepareVideoMode() {
  Process.InitialVideoMode = platform::Screen.video_mode;
  const uint8_t mode = Process.InitialVideoMode;
  if (mode == 0 || mode == 1 || mode == 4 || mode == 5 || mode >= 8) platform::SetVideoMode(3);
}

void SaveInitialCursor() {
  const platform::CursorState cursor = platform::GetCursor();
  Process.InitialCursorRow = cursor.row;
  Process.InitialCursorColumn = cursor.col;
  Process.InitialCursorShape = static_cast<uint16_t>(cursor.start_line << 8 | cursor.end_line);
}

// Only spaces count as blank, so a line holding just a tab has text. The index is not checked;
// RunScript keeps it within 1 to LineCount.
bool LineHasText(int n) {
  for (char c : Script.Lines[static_cast<size_t>(n)])
    if (c != ' ') return true;
  return false;
}

}  // namespace

void ReadCommandLine(const std::vector<std::string>& parameters) {
  const size_t count = parameters.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& p = parameters[i];
    if (i + 1 < count && SameWord(p, "ON") && SameWord(parameters[i + 1], "DRIVE")) {
      // A missing drive becomes an empty word and so gets the same report as "D:", which is two
      // characters long.
      const std::string drive = i + 2 < count ? parameters[i + 2] : std::string();
      if (drive.size() != 1) dos::ReportFatalError("installation drive must be a single character");
      Process.CommandLineDrive = common::UpperChar(drive[0]);
      // Together with the loop's own increment this passes all three words.
      i += 2;
      continue;
    }
    if (p == "-V" || p == "-v") platform::ConsoleWrite(std::string("Version ") + kVersionText);
    if (p == "-%") Process.DiagnosticTrace = true;
    if (p == "-M" || p == "-m") Process.MonochromeMode = true;
    // Any parameter containing ".INF" in either case is taken, even "demo.info", and the last one
    // wins.
    if (common::UpperCase(p).find(".INF") != std::string::npos)
      Process.ExternalScriptName = common::CutText(p, 80);
  }
  Process.ExternalScriptName = common::UpperCase(Process.ExternalScriptName);
}

void RunScript() {
  Script.CurrentLine = 1;
  while (Script.CurrentLine <= Script.LineCount) {
    dos::DiscardOutcome();
    if (LineHasText(Script.CurrentLine)) ExecuteLine();
    AdvanceLine();
  }
}

[[noreturn]] void StartInstaller(const std::vector<std::string>& parameters) {
  Script.CurrentLine = 0;
  // The cursor is read before the mode switch and the hiding below can change it.
  SaveInitialCursor();
  PrepareVideoMode();
  platform::SetCursorHidden(true);
  platform::ConsoleWriteLine("Setting up for installation...one moment please.");
  // Element 0 is the program path, so the first DOS parameter has index 1.
  Process.Parameters.assign(1, platform::Profile.program_path);
  Process.Parameters.insert(Process.Parameters.end(), parameters.begin(), parameters.end());
  ReadCommandLine(parameters);
  install::RegisterInstallHooks();
  ProbeSystem();
  LoadScript();
  platform::SetFillChar(ui::Look.BackgroundChar);
  dos::Guarded.ClusterSize = 512;
  // The mask is the cluster size less one; change the two together.
  dos::Guarded.ClusterMask = 511;
  if (install::Library.Product.DriveRequirement == 3 && !DriveIsAbsent('C'))
    dos::SelectClusterDrive('C');
  ui::SetupMainScreen();
  platform::SetBrightBackground(true);
  // Decided once, so that showing and closing the notice stay paired whatever the pre-scan does.
  const bool long_script = Script.LineCount > kPleaseWaitLines;
  if (long_script) ui::ShowPleaseWait();
  PrescanScript();
  if (long_script) ui::ClosePleaseWait();  // it waits the 400 ms itself
  RunScript();
  sysfiles::QuitInstallationNow();
}

int VantidorMain(int argc, const char* const* argv) {
  platform::HostOptions options;
  std::string error;
  if (!platform::ParseHostOptions(argc, argv, options, error)) {
    platform::ReportHostProblem(error);
    return 2;
  }
  if (options.help) {
    platform::WriteHostText(platform::HostHelpText());
    return 0;
  }
  if (options.version) {
    platform::WriteHostText(std::string("vantidor ") + kVersionText + "\n");
    return 0;
  }
  if (!platform::SetUpMachine(options, error) || !platform::StartMachineFrontEnd(options, error)) {
    platform::ReportHostProblem(error);
    return 2;
  }
  int status = 0;
  try {
    try {
      StartInstaller(options.dos_parameters);
    } catch (const platform::RunEnd&) {
      // Rethrown untouched, so that a normal end of the run cannot be taken for a failure by the
      // handlers below.
      throw;
    } catch (const std::bad_alloc&) {
      // This handler must stand before the std::exception one, the base class, which would
      // otherwise catch memory failures too.
      dos::ShowRunTimeErrorScreen(203);
    } catch (const std::exception&) {
      dos::ShowRunTimeErrorScreen(255);
    }
  } catch (const platform::RunEnd& end) {
    // The outer try also receives a RunEnd thrown from inside the inner handlers, which their
    // sibling handlers cannot catch.
    status = end.status;
  }
  platform::StopFrontEnd();
  return status;
}

}  // namespace engine
