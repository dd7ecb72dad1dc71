/*
 * Joins the user interface to the rest of the installer: a table pairs script keywords with their
 * handlers, and one call resets the state of the prompts, menus, appearance and copy window.
 */
#include "ui/subsystem.h"

#include <array>

#include "ui/copy_window.h"
#include "ui/dialogs_basic.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace ui {
namespace {

// The handlers of SETBOTTOMLINETO and SETTOPLINETO skip 15 and 12 characters of the line, so those
// keywords cannot change length here alone. A new instruction needs its entry in this table to be
// handed out by Instructions.
constexpr std::array kInstructions = {
    common::InstructionEntry{"SETBACKGROUNDCHARTO", &HandleSETBACKGROUNDCHARTO},
    common::InstructionEntry{"SETMAINBORDERTO", &HandleSETMAINBORDERTO},
    common::InstructionEntry{"SETPOPUPBORDERTO", &HandleSETPOPUPBORDERTO},
    common::InstructionEntry{"SETDIRECTVIDEO", &HandleSETDIRECTVIDEO},
    common::InstructionEntry{"SETSHADOWS", &HandleSETSHADOWS},
    common::InstructionEntry{"SETSOUND", &HandleSETSOUND},
    common::InstructionEntry{"SETCHECKMARKS", &HandleSETCHECKMARKS},
    common::InstructionEntry{"SETMONOMENUATTRTO", &HandleSETMONOMENUATTRTO},
    common::InstructionEntry{"SETSCREENATTRTO", &HandleSETSCREENATTRTO},
    common::InstructionEntry{"SETBOTTOMLINETO", &HandleSETBOTTOMLINETO},
    common::InstructionEntry{"SETTOPLINETO", &HandleSETTOPLINETO},
    common::InstructionEntry{"SETBOTTOMLINEATTRTO", &HandleSETBOTTOMLINEATTRTO},
    common::InstructionEntry{"SETTOPLINEATTRTO", &HandleSETTOPLINEATTRTO},
    common::InstructionEntry{"SETPOPUPATTRTO", &HandleSETPOPUPATTRTO},
    common::InstructionEntry{"SETSHADOWATTRTO", &HandleSETSHADOWATTRTO},
    common::InstructionEntry{"SETATTENTIONATTRTO", &HandleSETATTENTIONATTRTO},
    common::InstructionEntry{"POPUP", &HandlePOPUP},
    common::InstructionEntry{"PRESSANYKEY", &HandlePRESSANYKEY},
    common::InstructionEntry{"CLEARSCREEN", &HandleCLEARSCREEN},
    common::InstructionEntry{"OPENCOPYWINDOW", &HandleOPENCOPYWINDOW},
    common::InstructionEntry{"CLOSECOPYWINDOW", &HandleCLOSECOPYWINDOW},
    common::InstructionEntry{"GOTOXY", &HandleGOTOXY},
};

}  // namespace

// The span points at a constant array that lives as long as the program, so callers may keep it.
std::span<const common::InstructionEntry> Instructions() {
  return kInstructions;
}

// ResetAppearance also clears the monochrome flag, adapter name and title, so these have to be
// stored after this call.
void ResetSubsystem() {
  ResetPrompts();
  ResetMenus();
  ResetAppearance();
  ResetCopyWindow();
}

}  // namespace ui
