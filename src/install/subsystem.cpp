/*
 * Joins the names of the installation instructions to the handlers that carry them out, and offers
 * one call that puts the state behind them back to its start. Instructions hands out the table;
 * the handlers and the data they work on stay in the parts included here. ResetSubsystem runs the
 * parts' own resets one after the other.
 */
#include "install/subsystem.h"

#include <array>

#include "install/catalogue.h"
#include "install/extract.h"
#include "install/file_jobs.h"
#include "install/filecopy.h"
#include "install/media.h"
#include "install/queue.h"
#include "install/run_program.h"
#include "install/selection.h"
#include "install/shell_commands.h"

namespace install {
namespace {

// Every entry names its type because the array's element type and size are deduced from the list:
// a line added here needs no count changed.
constexpr std::array kInstructions = {
    common::InstructionEntry{"SETREPLACEMENTINQUIRY", &HandleSETREPLACEMENTINQUIRY},
    common::InstructionEntry{"VERIFYCORRECTMEDIA", &HandleVERIFYCORRECTMEDIA},
    common::InstructionEntry{"QUEFILES", &HandleQUEFILES},
    common::InstructionEntry{"QUEFILEGROUP", &HandleQUEFILEGROUP},
    common::InstructionEntry{"QUEALLFILES", &HandleQUEALLFILES},
    common::InstructionEntry{"UNQUEALLFILES", &HandleUNQUEALLFILES},
    common::InstructionEntry{"GETQUEDFILES", &HandleGETQUEDFILES},
    common::InstructionEntry{"SETCURRENTMEDIATO", &HandleSETCURRENTMEDIATO},
    common::InstructionEntry{"COPYFILES", &HandleCOPYFILES},
    common::InstructionEntry{"DELETEFILES", &HandleDELETEFILES},
    common::InstructionEntry{"CREATEDIRECTORYIFNECESSARY", &HandleCREATEDIRECTORYIFNECESSARY},
    common::InstructionEntry{"CHANGEDIRECTORYTO", &HandleCHANGEDIRECTORYTO},
    common::InstructionEntry{"RENAMEFILE", &HandleRENAMEFILE},
    common::InstructionEntry{"CREATEFILE", &HandleCREATEFILE},
    common::InstructionEntry{"APPENDFILE", &HandleAPPENDFILE},
    common::InstructionEntry{"SETFILEATTRTO", &HandleSETFILEATTRTO},
    common::InstructionEntry{"DETERMINEINSTALLATIONDRIVE", &HandleDETERMINEINSTALLATIONDRIVE},
    common::InstructionEntry{"DETERMINEINSTALLATIONDIRECTORY",
                             &HandleDETERMINEINSTALLATIONDIRECTORY},
    common::InstructionEntry{"DIRECTORYINQUIRY", &HandleDIRECTORYINQUIRY},
    common::InstructionEntry{"RUN", &HandleRUN},
    common::InstructionEntry{"EXITTODOS", &HandleEXITTODOS},
    common::InstructionEntry{"DOSCOMMAND", &HandleDOSCOMMAND},
};

}  // namespace

// The span points into a constant that lives for the whole run, so a caller may keep it.
std::span<const common::InstructionEntry> Instructions() {
  return kInstructions;
}

// A new part with state of its own needs its reset added here, or its values outlast the call. The
// shell commands have no line because they keep only constants.
void ResetSubsystem() {
  ResetLibrary();
  ResetQueue();
  ResetMedia();
  ResetExtraction();
  ResetFileCopy();
  ResetSelection();
  ResetPrograms();
}

}  // namespace install
