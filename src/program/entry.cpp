/*
 * Takes a run from the host's command line to the process status. VantidorMain parses the options,
 * sets up the machine and its front end, connects the subsystems and then calls RunInstaller. That
 * function turns the exception that ends StartInstaller into a RunEnd value, from which FinishRun
 * makes the status. StartInstaller itself never returns, and its steps build on state left by
 * earlier ones, so their order matters.
 */
#include "program/entry.h"

#include "engine/run_script.h"
#include "program/run_state.h"
#include "sysfiles/completion.h"

#include <exception>
#include <new>

#include "common/text.h"
#include "dos/guarded.h"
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
#include "platform/transcript.h"
#include "sysfiles/quit.h"
#include "sysfiles/runtime_error.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace program {
namespace {

// The limit is exclusive: a script of 200 lines is prescanned without the notice, one of 201 lines
// with it.
constexpr int kPleaseWaitLines = 200;

void PrepareVideoMode() {
  engine::Process.InitialVideoMode = platform::Screen.video_mode;
  const uint8_t mode = engine::Process.InitialVideoMode;
  // Modes 2, 3, 6 and 7 stay as they are; the others are switched to 3. The mode found at the
  // start has been recorded by now.
  if (mode == 0 || mode == 1 || mode == 4 || mode == 5 || mode >= 8) platform::SetVideoMode(3);
}

void SaveInitialCursor() {
  const platform::CursorState cursor = platform::GetCursor();
  engine::Process.InitialCursorRow = cursor.row;
  engine::Process.InitialCursorColumn = cursor.col;
  engine::Process.InitialCursorShape =
      static_cast<uint16_t>(cursor.start_line << 8 | cursor.end_line);
}

// An internal error: its screen, then the quit sequence.
platform::RunEnd RunTimeError(int error_number) {
  // The error screen may itself end the run by throwing; that outcome then replaces the plain quit
  // below.
  try {
    sysfiles::ShowRunTimeErrorScreen(error_number);
  } catch (const platform::RunEnd& end) {
    return end;
  }
  return platform::RunEnd{platform::RunEndKind::kQuit, 0, {}};
}

}  // namespace

[[noreturn]] void StartInstaller(const std::vector<std::string>& parameters) {
  engine::Script.CurrentLine = 0;
  // The cursor is recorded before the steps below change the video mode and hide it.
  SaveInitialCursor();
  PrepareVideoMode();
  platform::SetCursorHidden(true);
  platform::ConsoleWriteLine("Setting up for installation...one moment please.");
  // Entry 0 is the program path, so the first parameter is at index 1. The assign drops whatever
  // an earlier run left.
  engine::Process.Parameters.assign(1, platform::Profile.program_path);
  engine::Process.Parameters.insert(engine::Process.Parameters.end(), parameters.begin(),
                                    parameters.end());
  engine::ReadCommandLine(parameters);
  install::RegisterInstallHooks();
  engine::ProbeSystem();
  sysfiles::ResetCompletion();
  engine::LoadScript();
  platform::SetFillChar(ui::Look.BackgroundChar);
  dos::Guarded.ClusterSize = 512;
  // The mask is the size less one, which works because 512 is a power of two: 1000 & 511 = 488,
  // the bytes beyond the first cluster. The two values have to change together.
  dos::Guarded.ClusterMask = 511;
  if (install::Library.Product.DriveRequirement == 3 && !engine::DriveIsAbsent('C'))
    dos::SelectClusterDrive('C');
  ui::SetupMainScreen();
  platform::SetBrightBackground(true);
  // Decided once, so that showing and closing the notice agree even if LineCount changes in
  // between.
  const bool long_script = engine::Script.LineCount > kPleaseWaitLines;
  if (long_script) ui::ShowPleaseWait();
  engine::PrescanScript();
  if (long_script) ui::ClosePleaseWait();  // it waits the 400 ms itself
  engine::RunScript();
  // Ends the run by throwing RunEnd, which RunInstaller catches; control must not come back here,
  // as the function is noreturn.
  platform::QuitInstallationNow();
}

platform::RunEnd RunInstaller(const std::vector<std::string>& parameters) {
  // The order of the handlers matters: bad_alloc derives from std::exception, so the general
  // handler placed before it would turn 203 into 255.
  try {
    StartInstaller(parameters);
  } catch (const platform::RunEnd& end) {
    return end;
  } catch (const std::bad_alloc&) {
    return RunTimeError(203);
  } catch (const std::exception&) {
    return RunTimeError(255);
  }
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
    platform::WriteHostText(std::string("vantidor ") + engine::kVersionText + "\n");
    return 0;
  }
  // The front end is started only once the machine is set up; if either fails, `error` is reported
  // and the status is 2.
  if (!platform::SetUpMachine(options, error) || !platform::StartMachineFrontEnd(options, error)) {
    platform::ReportHostProblem(error);
    return 2;
  }
  // Needed before the run, because the script's instructions are found through the table filled
  // here.
  ConnectSubsystems();
  const int status = sysfiles::FinishRun(RunInstaller(options.dos_parameters));
  platform::StopFrontEnd();
  // A transcript that could not be written is no successful run.
  if (!platform::TranscriptWritten(error)) {
    platform::ReportHostProblem(error);
    return 2;
  }
  return status;
}

}  // namespace program
