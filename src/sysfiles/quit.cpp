/*
 * Turns the way a run ended into the exit status of the process. FinishRun switches on the kind of
 * ending and, because a box or reminder can itself throw a new RunEnd, catches that and goes round
 * again with it. Flags set beforehand keep a nested ending from repeating them: a local one for
 * the error box, Quit.quitting for the reminders. A quit then restores the screen, a restart
 * blanks it, and both take the exit code from the script's variables.
 */
#include "sysfiles/quit.h"

#include <cstdio>

#include "common/text.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/textfile_query.h"
#include "engine/variables.h"
#include "install/queue.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "sysfiles/completion.h"
#include "ui/prompts.h"

namespace sysfiles {

QuitState Quit;

void ResetQuit() {
  Quit = QuitState{};
}

SystemFileFacts CurrentSystemFileFacts() {
  return engine::SystemFiles;
}

bool FilesStillQueued() {
  return install::FilesStillQueued();
}

bool BootDriveRemovable() {
  return engine::DriveIsRemovable(engine::BootDriveLetter());
}

namespace {

void ShowReminders() {
  // An unfinished installation gets this one reminder; the two below are skipped.
  if (Completed.CompletionStatus == Completion::kUnfinished) {
    ui::ShowPrompt("The installation process is not complete.", ui::kPromptAcknowledge);
    return;
  }
  const SystemFileFacts facts = CurrentSystemFileFacts();
  if (facts.ConfigSysModified || facts.AutoexecBatModified || facts.WinIniModified) {
    // A name with .EXM in it, such as C:\AUTOEXEC.EXM, leads to the reminder to make the changes
    // by hand; a reboot or restart is not asked for then.
    if (common::UpperCase(facts.AutoexecBatName).find(".EXM") != std::string::npos) {
      ui::ShowPrompt("Please remember to make the requested system file changes.",
                     ui::kPromptAcknowledge);
    } else {
      // DOS reads CONFIG.SYS and AUTOEXEC.BAT at boot, so a change to either needs a reboot; a
      // change to WIN.INI alone needs Windows restarted.
      const bool boot_files = facts.ConfigSysModified || facts.AutoexecBatModified;
      ui::ShowPrompt(std::string("Please remember to ") +
                         (boot_files ? "reboot your computer" : "restart Windows") + ".",
                     ui::kPromptAcknowledge);
    }
  }
  if (FilesStillQueued()) {
    ui::ShowPrompt("Some files were selected but not installed.", ui::kPromptAcknowledge);
  }
}

// The screen as DOS had it: the video mode the installer found, no window
// of the installer's, the cursor where it was, blinking back on, light grey
// on black and a black border.
void RestoreScreen() {
  if (platform::Screen.video_mode != engine::Process.InitialVideoMode) {
    platform::SetVideoMode(engine::Process.InitialVideoMode);
  }
  platform::SetBorderColour(0);
  platform::SetTextAttr(platform::TextAttr() & 0x0F);
  // Each CloseWindow must take its window off the stack, or this loop would not end.
  while (!platform::Windows.stack.empty()) {
    platform::WindowId top = platform::TopWindow();
    platform::CloseWindow(top);
  }
  platform::SetTextWindow(platform::TextWindow{});
  platform::SetCursorPosition(engine::Process.InitialCursorRow,
                              engine::Process.InitialCursorColumn);
  // The saved shape packs two bytes: 0x0607 is passed on as 6 and 7.
  platform::SetCursorShape(static_cast<uint8_t>(engine::Process.InitialCursorShape >> 8),
                           static_cast<uint8_t>(engine::Process.InitialCursorShape & 0xFF));
  platform::SetBrightBackground(false);
  platform::SetTextAttr(platform::kDefaultAttr);
  platform::SetBorderColour(0);
}

}  // namespace

namespace {

std::string LineNumberText(int line) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", line);
  return text;
}

// The reminders run once; an ending raised inside them goes straight out.
int RunQuitSequence() {
  if (!Quit.quitting) {
    // Set before the reminders, so that when one of them throws, the next pass from FinishRun goes
    // on to the screen.
    Quit.quitting = true;
    ShowReminders();
  }
  RestoreScreen();
  return engine::ExitCodeFromVariables();
}

// The BIOS starts again: a blank screen in the machine's start-up mode.
int RestartMachine() {
  // The windows are dropped, not closed one by one, since the whole screen is about to be
  // replaced.
  platform::Windows.stack.clear();
  platform::SetVideoMode(engine::Process.InitialVideoMode);
  platform::SetTextWindow(platform::TextWindow{});
  platform::SetTextAttr(platform::kDefaultAttr);
  return RebootStatus();
}

}  // namespace

void ShowFatalErrorBox(std::string_view message) {
  ui::ClearBoxText();
  std::string text(message);
  // A message of 80 characters stays whole; one of 81 is cut to 70.
  if (text.size() > 80) text.resize(70);
  ui::Prompts.BoxText[1] = " We've encountered an error as follows:";
  if (engine::Script.CurrentLine != 0) {
    ui::Prompts.BoxText[3] =
        " On script line " + LineNumberText(engine::Script.CurrentLine) + " we had a problem: ";
    ui::Prompts.BoxText[4] = "   " + text + ".";
  } else {
    ui::Prompts.BoxText[3] = " " + text + ".";
  }
  ui::Window window = 0;
  ui::BoxSpec spec;
  spec.attribute = ui::Look.AttentionAttr;
  ui::ShowBox(window, spec);
}

int FinishRun(platform::RunEnd end) {
  bool fatal_box_shown = false;
  for (;;) {
    try {
      switch (end.kind) {
        case platform::RunEndKind::kStatus:
          return end.status;
        case platform::RunEndKind::kReboot:
          return RestartMachine();
        case platform::RunEndKind::kFatalError:
          // A fault while the box itself is on screen does not report again.
          if (!fatal_box_shown) {
            fatal_box_shown = true;
            ShowFatalErrorBox(end.message);
          }
          return RunQuitSequence();
        case platform::RunEndKind::kQuit:
          return RunQuitSequence();
      }
      return end.status;
    } catch (const platform::RunEnd& next) {
      // The new ending replaces the old one entirely: a kStatus raised at a reminder returns its
      // own status on the next turn, without RestoreScreen.
      end = next;
    }
  }
}

int RebootStatus() {
  return engine::ExitCodeFromVariables();
}

}  // namespace sysfiles
