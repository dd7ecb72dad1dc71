#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "common/dos_time.h"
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

void HostTimeToDos(int64_t seconds, uint16_t& date, uint16_t& time) {
  const time_t host = static_cast<time_t>(seconds);
  struct tm local {};  // a time the host cannot show stays before 1980
  if (localtime_r(&host, &local) == nullptr) local = tm{};
  const common::DosStamp stamp = common::CalendarToDosStamp(local);
  date = stamp.date;
  time = stamp.time;
}

std::optional<int64_t> DosTimeToHost(uint16_t date, uint16_t time) {
  std::optional<struct tm> local = common::DosStampToCalendar(date, time);
  if (!local) return std::nullopt;
  const time_t host = mktime(&*local);
  if (host == -1) return std::nullopt;  // past what the host's time can hold
  return static_cast<int64_t>(host);
}

}  // namespace platform
