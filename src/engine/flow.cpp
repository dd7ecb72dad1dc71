/*
 * Carries out the script instructions that change which line runs next: procedure calls and
 * returns, jumps and block ends, plus a few small ones such as stepping a number variable.
 * Handlers read the split words of the current line and act by setting Script.CurrentLine and the
 * depth counters in Execution, while the targets come from the tables the pre-scan built. A call
 * parks the caller's state in the procedure's own table entry and a return takes it back from
 * there, so the two must stay mirror images. Faults in the script end the run through
 * ReportFatalError.
 */
#include "engine/flow.h"

#include <cstdio>
#include <string>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/prescan.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "platform/clock.h"
#include "platform/run_end.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace engine {

namespace {

// Longer lines are cut to 68 characters and get "..." after them, so at most 71 are shown.
constexpr std::size_t kShownLineLength = 68;

// Call it only after InsideProcedure has said yes: for the main script the index is 255, far
// beyond the 51 entries of the table.
ProcedureEntry& RunningProcedure() {
  return Prescan.Procedures[Execution.CurrentProcedure];
}

bool InsideProcedure() {
  return Execution.CurrentProcedure != kMainScript &&
         Execution.CurrentProcedure <= Prescan.ProcedureCount;
}

/// Number of IF blocks whose IF and ENDIF lines lie on either side of line.
uint8_t EnclosingIfBlocks(int line) {
  int count = 0;
  for (const IfEntry& entry : Prescan.IfEntries) {
    if (entry.IfLine < line && line < entry.EndifLine) ++count;
  }
  // The result goes into the 8-bit IfDepth, so a larger count is held at 255 instead of wrapping
  // to a small one.
  return static_cast<uint8_t>(count > 255 ? 255 : count);
}

void StepNumberVariable(int32_t step) {
  const int index = NumberVariableIndex(Word(2));
  if (index == 0)
    platform::ReportFatalError("only number variables can be incremented/decremented");
  // A 32-bit counter: stepping past either end wraps as the integer does.
  const int64_t value =
      int64_t{common::NumberOrZero(Variables.Numbers[static_cast<std::size_t>(index)])};
  // The sum is made in 64 bits and then cut to 32. Stepping 2147483647 by +1 gives 2147483648,
  // which is stored as -2147483648.
  const auto wrapped = static_cast<int32_t>(static_cast<uint32_t>(value + step));
  SetNumberVariable(index, std::to_string(wrapped));
}

// Pads with blanks on the left: 7 in width 4 gives three blanks and "7". A number wider than the
// field is written whole.
std::string RightAligned(int number, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*d", width, number);
  return text;
}

/// The executed line as the script wrote it, for showing.
std::string ShownInstruction() {
  // Works on a copy, because ExecLine still belongs to the line being executed. The marker is
  // turned back into ":=" before the length is measured, so the cut counts the characters as
  // shown.
  std::string line = Execution.ExecLine;
  const auto marker = line.find(kAssignmentMarker);
  if (marker != std::string::npos) line.replace(marker, 1, ":=");
  if (line.size() > kShownLineLength) line = line.substr(0, kShownLineLength) + "...";
  return line;
}

}  // namespace

// Saves the caller's position, depths and menu choices, then moves to the PROCEDURE line itself,
// from which execution goes on to the first body line. The menu choices are saved but not cleared,
// so the procedure starts out seeing those of its caller.
void CallProcedure(uint8_t n) {
  ProcedureEntry& entry = Prescan.Procedures[n];
  // A procedure has one slot for its caller's state; a second call while it
  // runs would overwrite it and the first return would never come back.
  if (entry.Running) platform::ReportFatalError("procedure " + entry.Name + " is already running");
  ExecutionState& ex = Execution;
  // The line of the DO has to be stored before CurrentLine is overwritten below; the return puts
  // it back and the run goes on with the line after it.
  entry.ReturnLine = Script.CurrentLine;
  entry.Caller = ex.CurrentProcedure;
  entry.SavedIfDepth = ex.IfDepth;
  entry.SavedIncaseDepth = ex.IncaseDepth;
  entry.SavedChoices = ex.ChosenItems;
  entry.Running = true;
  // Depths start from 0 in the procedure, so a stray ENDIF or ENDINCASE in its body is reported
  // there and cannot close a block of the caller.
  ex.IfDepth = 0;
  ex.IncaseDepth = 0;
  ex.CurrentProcedure = n;
  Script.CurrentLine = entry.StartLine;
}

// Undoes CallProcedure field by field. Menu choices made inside the procedure are lost, because
// the caller's set replaces them.
void ReturnFromProcedure() {
  if (!InsideProcedure()) platform::ReportFatalError("unbalanced endprocedure");
  ExecutionState& ex = Execution;
  // The entry is looked up through CurrentProcedure, so it must be fetched before that field goes
  // back to the caller.
  ProcedureEntry& entry = RunningProcedure();
  entry.Running = false;
  Script.CurrentLine = entry.ReturnLine;
  ex.IfDepth = entry.SavedIfDepth;
  ex.IncaseDepth = entry.SavedIncaseDepth;
  ex.ChosenItems = entry.SavedChoices;
  ex.CurrentProcedure = entry.Caller;
}

// Steps over the body, since a procedure runs only through DO. CurrentLine is left on the
// ENDPROCEDURE line, so that line is not executed and raises no "unbalanced endprocedure".
void ProcedureInstruction(const common::Instruction&) {
  for (;;) {
    if (Script.CurrentLine >= Script.LineCount) {
      platform::ReportFatalError("end of procedure " + Word(2) + " not found");
    }
    AdvanceLine();
    if (common::UpperCase(FetchLine(Script.CurrentLine, SubstitutionMode::Lenient))
            .starts_with("ENDPROCEDURE")) {
      return;
    }
  }
}

// Searches in script order, so the first of two procedures with the same name is the one called.
// Stored names are cut at 80 characters, the same limit that SplitWords sets for a word.
void DoInstruction(const common::Instruction&) {
  for (int n = 1; n <= Prescan.ProcedureCount; ++n) {
    if (common::SameText(Word(2), Prescan.Procedures[static_cast<std::size_t>(n)].Name)) {
      CallProcedure(static_cast<uint8_t>(n));
      return;
    }
  }
  platform::ReportFatalError("unknown procedure call");
}

void EndProcedureInstruction(const common::Instruction&) {
  ReturnFromProcedure();
}

void ExitInstruction(const common::Instruction&) {
  // Tested here as well as in ReturnFromProcedure, so that the message speaks of "exit" and not of
  // an endprocedure the script never wrote.
  if (!InsideProcedure()) platform::ReportFatalError("invalid \"exit\"");
  ReturnFromProcedure();
}

// Checks the target before moving: a label that is not defined, or one outside the running
// procedure, ends the run with CurrentLine still on the GOTO.
void GotoInstruction(const common::Instruction&) {
  const int16_t target = LabelLine(LabelNumber(Word(2)));
  if (InsideProcedure()) {
    const ProcedureEntry& entry = RunningProcedure();
    // Leaving by a jump would skip the return, and the entry would stay marked as running. The
    // PROCEDURE and ENDPROCEDURE lines themselves count as inside.
    if (target < entry.StartLine || target > entry.EndLine) {
      platform::ReportFatalError("invalid goto in procedure " + entry.Name);
    }
  }
  Script.CurrentLine = target;
  // A jump may enter or leave IF blocks, so the depth is worked out anew from the table. That also
  // holds within a procedure, because the pre-scan refuses a PROCEDURE line inside an open IF.
  Execution.IfDepth = EnclosingIfBlocks(target);
}

void EndifInstruction(const common::Instruction&) {
  // Besides reporting the fault, the test keeps the 8-bit depth from wrapping from 0 to 255.
  if (Execution.IfDepth == 0) platform::ReportFatalError("unbalanced endif");
  --Execution.IfDepth;
}

void EndIncaseInstruction(const common::Instruction&) {
  if (Execution.IncaseDepth == 0) platform::ReportFatalError("misplaced EndInCase");
  --Execution.IncaseDepth;
}

// Only the low 16 bits of the number are used: 70000 waits 4464 ms, and -1 waits 65535 ms.
void DelayInstruction(const common::Instruction&) {
  bool error = false;
  const int32_t ms = ui::ParseNumber(Word(2), error);
  // The error flag is not looked at: a word that is no number waits 0 ms.
  platform::Delay(static_cast<uint16_t>(static_cast<uint32_t>(ms) & 0xFFFFu));
}

void BeepInstruction(const common::Instruction&) {
  dos::ErrorBeep();
}

void EndScriptInstruction(const common::Instruction&) {
  platform::QuitInstallationNow();
}

void IncrementNumberInstruction(const common::Instruction&) {
  StepNumberVariable(+1);
}

void DecrementNumberInstruction(const common::Instruction&) {
  StepNumberVariable(-1);
}

void AskAboutUnrecognisedInstruction() {
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  text[1] = " We've encountered an unrecognized installation instruction ";
  text[2] = " on script line " + RightAligned(Script.CurrentLine, 4) + ".";
  // The advice takes two rows from here on: rows 4 and 5 when the script line is withheld, rows 6
  // and 7 when it is shown on row 4.
  int next = 4;
  // The line of an attached script is never shown: its text stays the vendor's.
  if (!Loading.ScriptAttached) {
    text[4] = "   " + ShownInstruction();
    next = 6;
  }
  text[static_cast<std::size_t>(next)] = " We strongly recommend that this situation be resolved ";
  text[static_cast<std::size_t>(next) + 1] = " before continuing.  Shall we continue? ";
  ui::Window window = 0;
  ui::BoxSpec spec;
  spec.attribute = ui::Look.AttentionAttr;
  spec.header = "NONE";
  spec.mode = ui::BoxMode::kYesNo;
  if (ui::ShowBox(window, spec).answer != "Y") platform::QuitInstallationNow();
}

}  // namespace engine
