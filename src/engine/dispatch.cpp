/*
 * Matches the first word of a split script line against a fixed list of keywords and calls the
 * handler registered for it. The list and the handler array run in parallel, so a keyword's
 * position is also its handler's slot. Other subsystems have to call AddInstructions after
 * ResetDispatch, which empties the slots. DispatchInstruction works on the shared Execution state
 * and answers through its Handled flag, which the callers in execute.cpp clear beforehand and test
 * afterwards.
 */
#include "engine/dispatch.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "engine/dialogs.h"
#include "engine/execute.h"
#include "engine/flow.h"
#include "engine/script.h"
#include "engine/variables.h"

namespace engine {

namespace {

// The keywords in the order they are tested. Each subsystem registers the
// handlers of its own instructions; a keyword without one is an instruction
// not built yet, and its line stays unrecognised.
constexpr std::array<std::string_view, 70> kKeywordOrder = {
    "SETBACKGROUNDCHARTO",
    "SETMAINBORDERTO",
    "SETPOPUPBORDERTO",
    "SETDIRECTVIDEO",
    "ENDSCRIPT",
    "SETBACKUPMODETO",
    "FORGETTEXTFILE",
    "SETCOMPLETIONSTATUSTO",
    "SETSUPPORTINFORMATION",
    "DIRECTORYINQUIRY",
    "SETSHADOWS",
    "SETSOUND",
    "SETCHECKMARKS",
    "SETREPLACEMENTINQUIRY",
    "SETMONOMENUATTRTO",
    "SETSCREENATTRTO",
    "SETBOTTOMLINETO",
    "SETTOPLINETO",
    "SETBOTTOMLINEATTRTO",
    "SETTOPLINEATTRTO",
    "SETPOPUPATTRTO",
    "SETSHADOWATTRTO",
    "SETATTENTIONATTRTO",
    "EXITTODOS",
    "DOSCOMMAND",
    "CREATEDIRECTORYIFNECESSARY",
    "CHANGEDIRECTORYTO",
    "RENAMEFILE",
    "CREATEFILE",
    "APPENDFILE",
    "BEEP",
    "PROCEDURE",
    "DO",
    "POPUP",
    "RUN",
    "TEXTBOX",
    "DIALOG",
    "DETERMINEINSTALLATIONDRIVE",
    "DELAY",
    "ENDIF",
    "ENDINCASE",
    "INCREMENTNUMBER",
    "DECREMENTNUMBER",
    "ENDPROCEDURE",
    "EXAMINETEXTFILE",
    "SOLONG",
    "PRESSANYKEY",
    "CLEARSCREEN",
    "VERIFYCORRECTMEDIA",
    "GETMENUCHOICE",
    "DETERMINEINSTALLATIONDIRECTORY",
    "QUEFILES",
    "QUEFILEGROUP",
    "QUEALLFILES",
    "UNQUEALLFILES",
    "GETQUEDFILES",
    "SETCURRENTMEDIATO",
    "COPYFILES",
    "DELETEFILES",
    "REJECTACTIVEDEVICES",
    "MODIFYCONFIGSYS",
    "MODIFYAUTOEXECBAT",
    "MODIFYTEXTFILE",
    "NOSYSFILECONFIRMATION",
    "SETFILEATTRTO",
    "GOTO",
    "EXIT",
    "OPENCOPYWINDOW",
    "CLOSECOPYWINDOW",
    "GOTOXY",
};

// IF, ELSE and the "INCASE Choice is" line have no entry, because execute.cpp deals with them
// before it calls the dispatcher. Spell each keyword as in kKeywordOrder: ResetDispatch ignores
// the result of AddInstructions, so a misspelt one would silently stay unregistered.
constexpr std::array kEngineInstructions = {
    common::InstructionEntry{"ENDSCRIPT", &EndScriptInstruction},
    common::InstructionEntry{"BEEP", &BeepInstruction},
    common::InstructionEntry{"PROCEDURE", &ProcedureInstruction},
    common::InstructionEntry{"DO", &DoInstruction},
    common::InstructionEntry{"DELAY", &DelayInstruction},
    common::InstructionEntry{"ENDIF", &EndifInstruction},
    common::InstructionEntry{"ENDINCASE", &EndIncaseInstruction},
    common::InstructionEntry{"INCREMENTNUMBER", &IncrementNumberInstruction},
    common::InstructionEntry{"DECREMENTNUMBER", &DecrementNumberInstruction},
    common::InstructionEntry{"ENDPROCEDURE", &EndProcedureInstruction},
    common::InstructionEntry{"GOTO", &GotoInstruction},
    common::InstructionEntry{"EXIT", &ExitInstruction},
};

// One slot per keyword, null until something registers for it. Code that moves a keyword in
// kKeywordOrder needs no change here, since both arrays are read by the same index.
struct DispatchState {
  std::array<common::InstructionHandler, kKeywordOrder.size()> handlers{};
};

DispatchState Dispatch;

}  // namespace

void ResetDispatch() {
  Dispatch = DispatchState{};
  AddInstructions(kEngineInstructions);
  AddInstructions(DialogInstructions());
}

bool AddInstructions(std::span<const common::InstructionEntry> entries) {
  bool all_known = true;
  for (const common::InstructionEntry& entry : entries) {
    const auto at = std::find(kKeywordOrder.begin(), kKeywordOrder.end(), entry.keyword);
    if (at == kKeywordOrder.end()) {
      // An unknown keyword only spoils the result; the entries after it are still registered.
      all_known = false;
      continue;
    }
    // The distance from the start is the slot: ENDSCRIPT stands fifth, so its handler goes to
    // handlers[4]. Registering a keyword again replaces its handler.
    Dispatch.handlers[static_cast<size_t>(at - kKeywordOrder.begin())] = entry.handler;
  }
  return all_known;
}

// The table is a snapshot, so handlers registered later do not appear in it.
std::vector<KeywordEntry> KeywordTable() {
  std::vector<KeywordEntry> table;
  table.reserve(kKeywordOrder.size());
  for (size_t i = 0; i < kKeywordOrder.size(); ++i)
    table.push_back(KeywordEntry{kKeywordOrder[i], Dispatch.handlers[i]});
  return table;
}

common::Instruction CurrentInstruction() {
  const ExecutionState& ex = Execution;
  return common::Instruction{ex.Words, ex.WordCount, ex.ExecLine, Script.CurrentLine};
}

void DispatchInstruction() {
  ExecutionState& ex = Execution;
  if (common::IsBlank(ex.LoadedInstruction)) {
    ex.Handled = true;
    return;
  }
  if (ex.WordCount >= 2 && ex.Words[2].size() == 1 && ex.Words[2][0] == kAssignmentMarker) {
    // Assignments run even while a modification block is bypassed.
    ExecuteAssignment(WordSpan(), ex.LoadedInstruction);
    ex.Handled = true;
    return;
  }
  const std::string& keyword = ex.Words[1];
  // This has to come before the bypass test below, or a bypassed block would swallow its own end
  // line and the bypass would never be lifted.
  if (keyword.starts_with("ENDMODIFY")) {
    ex.BypassModification = false;
    ex.Handled = true;
    return;
  }
  // Skipped lines count as handled; otherwise ExecuteInstruction would ask the user about them.
  if (ex.BypassModification) {
    ex.Handled = true;
    return;
  }
  for (size_t i = 0; i < kKeywordOrder.size(); ++i) {
    if (kKeywordOrder[i] != keyword) continue;
    // A listed keyword with a null slot leaves Handled false, so it ends in the same question as
    // an unknown word.
    if (Dispatch.handlers[i] != nullptr) {
      ex.Handled = true;
      Dispatch.handlers[i](CurrentInstruction());
    }
    return;
  }
}

}  // namespace engine
