#include "platform/frontend_headless.h"

namespace platform {

namespace {

bool StartHeadless(const FrontEndOptions&, std::string&) {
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
