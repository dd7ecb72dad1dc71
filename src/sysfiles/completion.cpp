/*
 * Carries out the script's closing instructions and tells the user which system files have
 * changed. The completion status and support lines are kept in one shared record, Completed, which
 * later instructions overwrite. SOLONG reads the status, shows the notice and quits. The notice
 * works from the facts about CONFIG.SYS, AUTOEXEC.BAT and WIN.INI, and depending on them and on
 * the user's answer it returns to its caller or ends the installation itself.
 */
#include "sysfiles/completion.h"

#include "common/text.h"
#include "engine/execute.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/console.h"
#include "platform/run_end.h"
#include "sysfiles/quit.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace sysfiles {

CompletionState Completed;

void ResetCompletion() {
  Completed = CompletionState{};
}

void HandleSETCOMPLETIONSTATUSTO(const common::Instruction& instruction) {
  const std::string word = common::UpperCase(common::TrimBlanks(instruction.Word(2)));
  if (word == "DONTCARE") {
    Completed.CompletionStatus = Completion::kDontCare;
  } else if (word == "UNFINISHED") {
    Completed.CompletionStatus = Completion::kUnfinished;
  } else if (word == "FINISHED") {
    Completed.CompletionStatus = Completion::kFinished;
  } else {
    platform::ReportFatalError("unknown completion status");
  }
}

void HandleSETSUPPORTINFORMATION(const common::Instruction&) {
  Completed.SupportLines.clear();
  for (;;) {
    const std::string next =
        engine::FetchLine(engine::Script.CurrentLine + 1, engine::SubstitutionMode::Strict);
    // The end word is searched for anywhere in the line, so indentation and letter case don't
    // matter. The test looks one line ahead, before the current line moves.
    if (common::UpperCase(next).find("ENDSETSUPPORTINFORMATION") != std::string::npos) {
      engine::AdvanceLine();  // execution goes on after the end line
      return;
    }
    // Ten lines are accepted; an eleventh that is not the end line ends the run here, before it is
    // stored.
    if (Completed.SupportLines.size() >= static_cast<size_t>(kMaxSupportLines)) {
      platform::ReportFatalError("too many support info lines");
    }
    engine::AdvanceLine();
    if (engine::Script.CurrentLine >= engine::Script.LineCount) {
      platform::ReportFatalError("missing EndSupportInformation line");
    }
    Completed.SupportLines.push_back(common::CutText(next, common::kLineWidth));
  }
}

void HandleSOLONG(const common::Instruction&) {
  if (Completed.CompletionStatus == Completion::kUnfinished) {
    ui::ShowPrompt("The installation process is not complete.", ui::kPromptAcknowledge);
  }
  // This has to come before the notice, because ShowImportantNotice can end the installation
  // itself and never come back here.
  Completed.CompletionStatus = Completion::kDontCare;
  ShowImportantNotice();
  platform::QuitInstallationNow();
}

namespace {

// Only `text` is upper-cased, so `part` must be given in capitals.
bool Contains(const std::string& text, std::string_view part) {
  return common::UpperCase(text).find(part) != std::string::npos;
}

// Row 5 collects the names of the changed files side by side. Example files get a request to copy
// the changes over instead of a restart message; otherwise a change to WIN.INI alone asks for a
// restart of Windows, and a change to either boot file asks for one of the computer.
void FillNotice(const SystemFileFacts& facts) {
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  text[1] = ".cIMPORTANT NOTICE ";
  text[3] = " We modified the following file(s): ";
  if (facts.ConfigSysModified) text[5] += "   " + facts.ConfigSysName;
  if (facts.AutoexecBatModified) text[5] += "   " + facts.AutoexecBatName;
  if (facts.WinIniModified) text[5] += "   " + facts.WinIniName;
  const bool boot_files = facts.ConfigSysModified || facts.AutoexecBatModified;
  if (Contains(facts.AutoexecBatName, ".EXM") || Contains(facts.ConfigSysName, ".EXM") ||
      Contains(facts.WinIniName, ".EXM")) {
    text[7] = " Please make the .EXM file updates in your actual files.";
  } else {
    text[7] = std::string(" Therefore, we need to restart ") +
              (boot_files ? "your computer" : "Windows") + " in ";
    text[8] = " order for the changes to take effect. ";
  }
  // Backup lines fill up from row 10 without gaps: if only WIN.INI was backed up, its line stands
  // in row 10.
  size_t line = 10;
  auto backup = [&](bool made, const std::string& name, const std::string& backup_name) {
    if (made) text[line++] = " We saved a backup copy of " + name + " as " + backup_name + ".";
  };
  backup(facts.AutoexecBatBackupMade, facts.AutoexecBatName, facts.AutoexecBatBackupName);
  backup(facts.ConfigSysBackupMade, facts.ConfigSysName, facts.ConfigSysBackupName);
  backup(facts.WinIniBackupMade, facts.WinIniName, facts.WinIniBackupName);
}

// The user is to restart with Ctrl-Alt-Del; a key pressed instead ends the
// installation. The restart itself ends the run in the key reading.
[[noreturn]] void AskForRestart() {
  // A PC with a hard disk may still try drive A first, so a diskette left there could be started
  // instead.
  if (!BootDriveRemovable()) {
    ui::ShowPrompt(" Please be sure your drive A door is open now.", ui::kPromptAcknowledge);
  } else {
    platform::GotoXY(1, 7);
    platform::ConsoleWriteLine(" Please place your boot diskette into drive A now");
    platform::ConsoleWriteLine(" and close that drive door.");
    platform::ConsoleWriteLine();
    ui::PressAnyKey(false);
  }
  ui::ShowPrompt("Press the <Ctrl>, <Alt> and <Del> keys simultaneously to reboot now.",
                 ui::kPromptAcknowledge);
  ui::ShowPrompt("No restart done.", ui::kPromptAcknowledge);
  platform::QuitInstallationNow();
}

}  // namespace

// Returns at once when nothing was modified. "C" goes round the loop, which reads the facts again
// and redraws the box; "N" returns to the caller, and "R" never returns.
void ShowImportantNotice() {
  for (;;) {
    const SystemFileFacts facts = CurrentSystemFileFacts();
    if (!facts.ConfigSysModified && !facts.AutoexecBatModified && !facts.WinIniModified) return;
    FillNotice(facts);
    ui::Window window = 0;
    ui::BoxSpec spec;
    spec.y = 3;
    ui::ShowBox(window, spec);
    if (Contains(facts.AutoexecBatName, ".EXM") || Contains(facts.ConfigSysName, ".EXM")) return;
    // Only WIN.INI changed, so a restart of Windows is enough and the reboot question is left out.
    if (!facts.ConfigSysModified && !facts.AutoexecBatModified) {
      ui::ShowPrompt("Please remember to restart Windows.", ui::kPromptAcknowledge);
      platform::QuitInstallationNow();
    }
    char answer = 0;
    do {
      answer =
          ui::ShowPrompt("Press \"R\" to reboot, \"N\" if you don't want to, \"C\" to read again.",
                         ui::kPromptAnswerKey);
    } while (answer != 'R' && answer != 'N' && answer != 'C');
    if (answer == 'N') return;
    if (answer == 'R') AskForRestart();
  }
}

}  // namespace sysfiles
