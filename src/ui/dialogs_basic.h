// The simple screen instructions: a press-a-key line at the cursor, a popup
// message in the attention box, and moving the cursor in the current window.
#pragma once

namespace ui {

void HandlePRESSANYKEY();
void HandlePOPUP();
void HandleGOTOXY();

}  // namespace ui
