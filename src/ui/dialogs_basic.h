// The simple screen instructions: a press-a-key line at the cursor, a popup
// message in the attention box, and moving the cursor in the current window.
#pragma once

#include "common/instruction.h"

namespace ui {

void HandlePRESSANYKEY(const common::Instruction& instruction);
void HandlePOPUP(const common::Instruction& instruction);
void HandleGOTOXY(const common::Instruction& instruction);

}  // namespace ui
