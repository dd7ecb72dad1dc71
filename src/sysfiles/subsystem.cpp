/*
 * Joins the modules of this subsystem to the rest of the program. Instructions hands out the table
 * that pairs script instruction names with their handlers, ResetSubsystem clears the state module
 * by module, and ConnectSubsystem has the text file module fill the engine's hooks.
 */
#include "sysfiles/subsystem.h"

#include <array>

#include "sysfiles/completion.h"
#include "sysfiles/modify.h"
#include "sysfiles/quit.h"
#include "sysfiles/textfile.h"

namespace sysfiles {
namespace {

constexpr std::array kInstructions = {
    common::InstructionEntry{"SETCOMPLETIONSTATUSTO", &HandleSETCOMPLETIONSTATUSTO},
    common::InstructionEntry{"SETSUPPORTINFORMATION", &HandleSETSUPPORTINFORMATION},
    common::InstructionEntry{"SOLONG", &HandleSOLONG},
    common::InstructionEntry{"MODIFYCONFIGSYS", &HandleMODIFYCONFIGSYS},
    common::InstructionEntry{"MODIFYAUTOEXECBAT", &HandleMODIFYAUTOEXECBAT},
    common::InstructionEntry{"MODIFYTEXTFILE", &HandleMODIFYTEXTFILE},
    common::InstructionEntry{"EXAMINETEXTFILE", &HandleEXAMINETEXTFILE},
    common::InstructionEntry{"FORGETTEXTFILE", &HandleFORGETTEXTFILE},
    common::InstructionEntry{"SETBACKUPMODETO", &HandleSETBACKUPMODETO},
    common::InstructionEntry{"NOSYSFILECONFIRMATION", &HandleNOSYSFILECONFIRMATION},
    common::InstructionEntry{"REJECTACTIVEDEVICES", &HandleREJECTACTIVEDEVICES},
};

}  // namespace

// The span points at a constant array that lives as long as the program, so a caller may keep it.
std::span<const common::InstructionEntry> Instructions() {
  return kInstructions;
}

void ResetSubsystem() {
  ResetCompletion();
  ResetQuit();
  ResetTextFiles();
  ResetModify();
}

void ConnectSubsystem() {
  ConnectTextFileQueries();
}

}  // namespace sysfiles
