#include "install/subsystem.h"

#include <array>

#include "install/catalogue.h"
#include "install/extract.h"
#include "install/filecopy.h"
#include "install/media.h"
#include "install/queue.h"

namespace install {
namespace {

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
};

}  // namespace

std::span<const common::InstructionEntry> Instructions() {
  return kInstructions;
}

void ResetSubsystem() {
  ResetLibrary();
  ResetQueue();
  ResetMedia();
  ResetExtraction();
  ResetFileCopy();
}

}  // namespace install
