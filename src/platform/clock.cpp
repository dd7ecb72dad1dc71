#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/frontend.h"
#include "platform/keyboard.h"

namespace platform {

ClockState Clock;

namespace {

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

void ClockState::Reset() {
  *this = ClockState{};
}

uint64_t NowMs() {
  if (Clock.virtual_time) return Clock.virtual_ms;
  return (SteadyNs() - Clock.real_start_ns) / 1000000u;
}

void Delay(uint32_t ms) {
  if (Clock.virtual_time) {
    Clock.virtual_ms += ms;
    return;
  }
  RefreshScreen(true);
  // In slices, so that a Ctrl-C during a long delay ends the run in time.
  constexpr uint32_t kSliceMs = 50;
  for (uint32_t left = ms; left > 0;) {
    ActOnBreak();
    const uint32_t slice = std::min(left, kSliceMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    left -= slice;
  }
  ActOnBreak();
}

void UseRealTime(bool real) {
  if (real && Clock.virtual_time) Clock.real_start_ns = SteadyNs() - Clock.virtual_ms * 1000000u;
  if (!real && !Clock.virtual_time) Clock.virtual_ms = NowMs();
  Clock.virtual_time = !real;
}

}  // namespace platform
