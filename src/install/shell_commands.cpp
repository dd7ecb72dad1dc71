#include "install/shell_commands.h"

#include <array>
#include <string>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "install/extract.h"
#include "install/run_program.h"
#include "platform/child/child.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace install {
namespace {

constexpr int16_t kShellNotEnoughMemory = -4;
// The start result of a command processor whose file is not there.
constexpr int16_t kShellFileNotFound = 2;

constexpr std::string_view kDisketteLines[] = {
    "Please insert your DOS or boot diskette into drive A if it isn't",
    "already there.  If you remove a diskette from drive A, you can",
    "re-insert it as soon as you see the DOS prompt.",
    "",
    "Press <Esc> if you don't want to go to DOS.",
    "",
};

// The command processor takes a command line of 127 characters.
constexpr size_t kMaxCommand = 127;

// The drive and directory to come back to: "C:\APPS".
std::string CurrentDirectory() {
  std::string dir;
  dos::DosGetDir(0, dir);
  return dir;
}

void ClearDosWindow() {
  platform::ClearWindow();
  ui::BoxBrightBackground();
}

// The diskette text when the command processor is on drive A; false when
// the user pressed Esc.
bool AskForBootDiskette() {
  ClearDosWindow();
  platform::GotoXY(1, 7);
  for (std::string_view line : kDisketteLines) platform::ConsoleWriteLine(line);
  platform::FlushKeys();
  const uint16_t key = ui::WaitForKey();
  const char answer = common::UpperChar(static_cast<char>(key & 0xFF));
  ui::Prompts.LastAnswer = answer;
  return key != platform::kKeyEsc;
}

// The shell in the cleared window, from the root of the command
// processor's drive. The screen's mode comes back if a program changed it.
int16_t RunShellFromRoot(const std::string& comspec) {
  platform::SetCursorHidden(false);
  if (!dos::DosChDir(std::string(1, comspec[0]) + ":\\"))
    platform::ReportFatalError("unable to change to boot drive");
  platform::SetBorderColour(0);
  ClearDosWindow();
  const uint8_t mode = platform::BiosVideoMode();
  const int16_t result = platform::child::RunShell(kShellPrompt);
  if (platform::BiosVideoMode() != mode) platform::SetVideoMode(mode);
  return result;
}

// The loop until the shell ran or the user gave up. A command processor
// missing from another drive than A is not going to appear by asking
// again: its "file not found" is the result.
int16_t ShellLoop() {
  for (;;) {
    const std::string comspec =
        common::UpperCase(platform::EnvironmentValue("COMSPEC").value_or(""));
    const bool on_a = !comspec.empty() && comspec[0] == 'A';
    if (on_a && !AskForBootDiskette()) return 0;
    if (!comspec.empty() && dos::FileExists(comspec)) return RunShellFromRoot(comspec);
    ClearDosWindow();
    if (!on_a) return kShellFileNotFound;
  }
}

void ReportShellResult(int16_t result) {
  if (result == kShellNotEnoughMemory) {
    ui::ShowPrompt("Sorry, not enough memory.", ui::kPromptAcknowledge);
  } else if (result != 0) {
    ui::ShowPrompt("Sorry, can't do it - code " + common::CutText(std::to_string(result), 3),
                   ui::kPromptAcknowledge);
  }
}

}  // namespace

void HandleDOSCOMMAND(const common::Instruction& instruction) {
  const ProgramLine line = ReadProgramLine(instruction);
  const auto& words = line.words;
  // Every word gives a blank and itself, a blanked one its blank alone: the
  // command processor passes over the blanks.
  std::string command;
  for (int n = 2; n <= engine::kMaxWords; ++n) command += " " + words[static_cast<size_t>(n)];
  command = common::CutText(command, kMaxCommand);
  if (Extraction.Memory.Reserved) ReleaseExtractionMemory();
  RunProgram("", command, true, line.x1, line.y1, line.x2, line.y2, "", line.attribute,
             line.quietly, line.prompt);
}

void HandleEXITTODOS(const common::Instruction&) {
  if (Extraction.Memory.Reserved) ReleaseExtractionMemory();
  const platform::CursorState cursor = platform::GetCursor();
  platform::WindowSpec spec;
  spec.framed = false;
  spec.clear = true;
  spec.body_attr = platform::kDefaultAttr;
  platform::WindowId window = 0;
  int16_t result = 0;
  const std::string directory = CurrentDirectory();
  if (!platform::OpenWindow(spec, window)) {
    platform::ConsoleWrite("Difficulty in DOS window.");
  } else {
    result = ShellLoop();
    platform::CloseWindow(window);
  }
  ReportShellResult(result);
  if (!dos::DosChDir(directory))
    platform::ReportFatalError("unable to change to previous directory");
  platform::RestoreCursor(cursor);
}

}  // namespace install
