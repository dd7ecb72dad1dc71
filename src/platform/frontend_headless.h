// The headless front end: nobody at a keyboard and nothing to draw on. Keys
// come only from the key script, time is virtual, and what the screen shows
// is seen in the transcript alone.
#pragma once

#include "platform/frontend.h"

namespace platform {

extern const FrontEndCalls kHeadlessFrontEnd;

}  // namespace platform
