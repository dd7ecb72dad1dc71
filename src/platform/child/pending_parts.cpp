// Stand-ins for the parts of the child's DOS that are still being built, so
// that each part links and can be tried on its own. Each part's author takes
// its functions out of this file when the part lands.
#include "platform/child/services.h"

namespace platform::child {

// The command processor.
bool IsCommandProcessorFile(std::string_view) {
  return false;
}
uint8_t RunCommandProcessor(std::string_view, const Environment&) {
  return 1;
}
int16_t RunShell(std::string_view) {
  return 2;
}

}  // namespace platform::child
