#include "platform/frontend_headless.h"

#include <cstdio>

#include "platform/keyscript.h"

namespace platform {

namespace {

// Nobody can answer the first question: said before the run gets there, so
// that the person who expected the terminal knows why the run ends.
bool StartHeadless(const FrontEndOptions& options, std::string&) {
  if (!KeyScriptExhausted()) return true;
  std::fputs(options.headless
                 ? "vantidor: --headless and no key script: the run ends at its first "
                   "wait for a key\n"
                 : "vantidor: no terminal and no key script: the run ends at its first "
                   "wait for a key\n",
             stderr);
  return true;
}

void StopHeadless(const std::vector<std::string>&) {}

void PresentNothing(bool) {}

PersonKey NobodyTypes(uint16_t&) {
  return PersonKey::kNobody;
}

bool NoKeyWaits(uint16_t&) {
  return false;
}

void NothingTypedAhead() {}

bool NoBreak() {
  return false;
}

// The beep is in the transcript; there is no bell to ring.
void NoBell() {}

}  // namespace

const FrontEndCalls kHeadlessFrontEnd = {
    .name = "headless",
    .real_time = false,
    .start = StartHeadless,
    .stop = StopHeadless,
    .present = PresentNothing,
    .wait_key = NobodyTypes,
    .poll_key = NoKeyWaits,
    .discard_input = NothingTypedAhead,
    .take_break = NoBreak,
    .bell = NoBell,
};

}  // namespace platform
