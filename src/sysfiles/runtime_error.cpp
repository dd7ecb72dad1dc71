/*
 * Writes the error screen straight to the console rather than through the installer's boxes, with
 * the support lines from Completed in the middle, and returns once a key is read.
 */
#include "sysfiles/runtime_error.h"

#include <cstdio>
#include <string>

#include "dos/guarded.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "sysfiles/completion.h"

namespace sysfiles {

void ShowRunTimeErrorScreen(int error_number) {
  dos::DiscardOutcome();
  dos::ErrorBeep();
  // The default window and colours must be set before the clear, which works with them.
  platform::SetTextWindow(platform::TextWindow{});
  platform::SetTextAttr(platform::kDefaultAttr);
  platform::ClearWindow();
  platform::ConsoleWrite(
      "We've encountered a problem and we can't continue  until it is resolved.");
  platform::ConsoleWrite("\r\n\r\n");
  for (const std::string& line : Completed.SupportLines) platform::ConsoleWriteLine(line);
  // Even an 11-character number gives a text of 55 characters, well inside the buffer.
  char text[96];
  // A host program has no segmented address; the error address reads 0000:0000.
  std::snprintf(text, sizeof text, "Error number %4d occurred at address %04X:%04X.", error_number,
                0, 0);
  platform::ConsoleWrite(text);
  platform::ConsoleWrite("\r\n\r\n");
  platform::ConsoleWrite("Press a key to continue.");
  platform::ReadKey();
}

}  // namespace sysfiles
