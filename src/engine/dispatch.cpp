#include "engine/dispatch.h"

#include <array>

#include "common/text.h"
#include "engine/execute.h"
#include "engine/flow.h"
#include "engine/variables.h"
#include "install/extract.h"
#include "install/media.h"
#include "install/queue.h"
#include "sysfiles/completion.h"
#include "ui/copy_window.h"
#include "ui/dialogs_basic.h"
#include "ui/screen.h"

namespace engine {

namespace {

// The instruction table in the order the keywords are tested. A null handler
// is an instruction whose module is not built yet: the line stays unrecognised.
constexpr std::array kKeywords = {
    KeywordEntry{"SETBACKGROUNDCHARTO", &ui::HandleSETBACKGROUNDCHARTO},
    KeywordEntry{"SETMAINBORDERTO", &ui::HandleSETMAINBORDERTO},
    KeywordEntry{"SETPOPUPBORDERTO", &ui::HandleSETPOPUPBORDERTO},
    KeywordEntry{"SETDIRECTVIDEO", &ui::HandleSETDIRECTVIDEO},
    KeywordEntry{"ENDSCRIPT", &EndScriptInstruction},
    KeywordEntry{"SETBACKUPMODETO", nullptr},
    KeywordEntry{"FORGETTEXTFILE", nullptr},
    KeywordEntry{"SETCOMPLETIONSTATUSTO", &sysfiles::HandleSETCOMPLETIONSTATUSTO},
    KeywordEntry{"SETSUPPORTINFORMATION", &sysfiles::HandleSETSUPPORTINFORMATION},
    KeywordEntry{"DIRECTORYINQUIRY", nullptr},
    KeywordEntry{"SETSHADOWS", &ui::HandleSETSHADOWS},
    KeywordEntry{"SETSOUND", &ui::HandleSETSOUND},
    KeywordEntry{"SETCHECKMARKS", &ui::HandleSETCHECKMARKS},
    KeywordEntry{"SETREPLACEMENTINQUIRY", &install::HandleSETREPLACEMENTINQUIRY},
    KeywordEntry{"SETMONOMENUATTRTO", &ui::HandleSETMONOMENUATTRTO},
    KeywordEntry{"SETSCREENATTRTO", &ui::HandleSETSCREENATTRTO},
    KeywordEntry{"SETBOTTOMLINETO", &ui::HandleSETBOTTOMLINETO},
    KeywordEntry{"SETTOPLINETO", &ui::HandleSETTOPLINETO},
    KeywordEntry{"SETBOTTOMLINEATTRTO", &ui::HandleSETBOTTOMLINEATTRTO},
    KeywordEntry{"SETTOPLINEATTRTO", &ui::HandleSETTOPLINEATTRTO},
    KeywordEntry{"SETPOPUPATTRTO", &ui::HandleSETPOPUPATTRTO},
    KeywordEntry{"SETSHADOWATTRTO", &ui::HandleSETSHADOWATTRTO},
    KeywordEntry{"SETATTENTIONATTRTO", &ui::HandleSETATTENTIONATTRTO},
    KeywordEntry{"EXITTODOS", nullptr},
    KeywordEntry{"DOSCOMMAND", nullptr},
    KeywordEntry{"CREATEDIRECTORYIFNECESSARY", nullptr},
    KeywordEntry{"CHANGEDIRECTORYTO", nullptr},
    KeywordEntry{"RENAMEFILE", nullptr},
    KeywordEntry{"CREATEFILE", nullptr},
    KeywordEntry{"APPENDFILE", nullptr},
    KeywordEntry{"BEEP", &BeepInstruction},
    KeywordEntry{"PROCEDURE", &ProcedureInstruction},
    KeywordEntry{"DO", &DoInstruction},
    KeywordEntry{"POPUP", &ui::HandlePOPUP},
    KeywordEntry{"RUN", nullptr},
    KeywordEntry{"TEXTBOX", nullptr},
    KeywordEntry{"DIALOG", nullptr},
    KeywordEntry{"DETERMINEINSTALLATIONDRIVE", nullptr},
    KeywordEntry{"DELAY", &DelayInstruction},
    KeywordEntry{"ENDIF", &EndifInstruction},
    KeywordEntry{"ENDINCASE", &EndIncaseInstruction},
    KeywordEntry{"INCREMENTNUMBER", &IncrementNumberInstruction},
    KeywordEntry{"DECREMENTNUMBER", &DecrementNumberInstruction},
    KeywordEntry{"ENDPROCEDURE", &EndProcedureInstruction},
    KeywordEntry{"EXAMINETEXTFILE", nullptr},
    KeywordEntry{"SOLONG", &SoLongInstruction},
    KeywordEntry{"PRESSANYKEY", &ui::HandlePRESSANYKEY},
    KeywordEntry{"CLEARSCREEN", &ui::HandleCLEARSCREEN},
    KeywordEntry{"VERIFYCORRECTMEDIA", &install::HandleVERIFYCORRECTMEDIA},
    KeywordEntry{"GETMENUCHOICE", nullptr},
    KeywordEntry{"DETERMINEINSTALLATIONDIRECTORY", nullptr},
    KeywordEntry{"QUEFILES", &install::HandleQUEFILES},
    KeywordEntry{"QUEFILEGROUP", &install::HandleQUEFILEGROUP},
    KeywordEntry{"QUEALLFILES", &install::HandleQUEALLFILES},
    KeywordEntry{"UNQUEALLFILES", &install::HandleUNQUEALLFILES},
    KeywordEntry{"GETQUEDFILES", &install::HandleGETQUEDFILES},
    KeywordEntry{"SETCURRENTMEDIATO", &install::HandleSETCURRENTMEDIATO},
    KeywordEntry{"COPYFILES", nullptr},
    KeywordEntry{"DELETEFILES", nullptr},
    KeywordEntry{"REJECTACTIVEDEVICES", nullptr},
    KeywordEntry{"MODIFYCONFIGSYS", nullptr},
    KeywordEntry{"MODIFYAUTOEXECBAT", nullptr},
    KeywordEntry{"MODIFYTEXTFILE", nullptr},
    KeywordEntry{"NOSYSFILECONFIRMATION", nullptr},
    KeywordEntry{"SETFILEATTRTO", nullptr},
    KeywordEntry{"GOTO", &GotoInstruction},
    KeywordEntry{"EXIT", &ExitInstruction},
    KeywordEntry{"OPENCOPYWINDOW", &ui::HandleOPENCOPYWINDOW},
    KeywordEntry{"CLOSECOPYWINDOW", &ui::HandleCLOSECOPYWINDOW},
    KeywordEntry{"GOTOXY", &ui::HandleGOTOXY},
};

}  // namespace

std::span<const KeywordEntry> KeywordTable() {
  return kKeywords;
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
  if (keyword.starts_with("ENDMODIFY")) {
    ex.BypassModification = false;
    ex.Handled = true;
    return;
  }
  if (ex.BypassModification) {
    ex.Handled = true;
    return;
  }
  for (const KeywordEntry& entry : kKeywords) {
    if (entry.Keyword != keyword) continue;
    if (entry.Handler != nullptr) {
      ex.Handled = true;
      entry.Handler();
    }
    return;
  }
}

}  // namespace engine
