// The script instructions that put text in front of the user and ask for
// values and choices: TEXTBOX (a box drawn into the screen), DIALOG (a box
// that waits, asks yes or no, or lets the user type a value into a script
// variable) and GETMENUCHOICE (a menu whose choice INCASE blocks test).
//
// They live here, above the screen and its boxes, because they read the
// script lines that follow them and read and set script variables; what they
// show goes through ui::ShowBox and ui::RunMenu.
#pragma once

#include <span>

#include "common/instruction.h"

namespace engine {

/// The lines up to ENDTEXTBOX, drawn in place; the box stays.
void HandleTEXTBOX(const common::Instruction& instruction);
/// The lines up to ENDDIALOG, shown and answered by the dialog's type.
void HandleDIALOG(const common::Instruction& instruction);
/// The item lines up to ENDGETMENUCHOICE as a menu; the choice goes to
/// Execution.ChosenItems.
void HandleGETMENUCHOICE(const common::Instruction& instruction);

/// The three instructions for the dispatcher's table.
std::span<const common::InstructionEntry> DialogInstructions();

}  // namespace engine
