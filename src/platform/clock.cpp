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

namespace {

// The host's local time at a moment: its offset from UTC in seconds, and
// whether it is summer time.
struct LocalClock {
  int64_t offset = 0;
  bool summer = false;
};

LocalClock LocalClockAt(int64_t host) {
  const auto moment = static_cast<time_t>(host);
  struct tm local {};
  if (localtime_r(&moment, &local) == nullptr) return {};
  return {static_cast<int64_t>(local.tm_gmtoff), local.tm_isdst > 0};
}

}  // namespace

// mktime reads the zone file anew at every call (a stat for each file a copy
// stamps); localtime_r reads it once. The local time becomes host seconds
// with the offsets in force a day before and a day after: where the clock
// showed it twice, the earlier moment; in an hour the clock skipped, the
// offset of standard time, as mktime takes them.
std::optional<int64_t> DosTimeToHost(uint16_t date, uint16_t time) {
  std::optional<struct tm> local = common::DosStampToCalendar(date, time);
  if (!local) return std::nullopt;
  const auto as_utc = static_cast<int64_t>(timegm(&*local));
  constexpr int64_t kDay = 24 * 60 * 60;
  const int64_t rough = as_utc - LocalClockAt(as_utc).offset;
  const LocalClock before = LocalClockAt(rough - kDay);
  const LocalClock after = LocalClockAt(rough + kDay);
  std::optional<int64_t> earliest;
  for (const LocalClock& clock : {before, after}) {
    const int64_t host = as_utc - clock.offset;
    if (LocalClockAt(host).offset != clock.offset) continue;
    if (!earliest || host < *earliest) earliest = host;
  }
  if (earliest) return *earliest;
  return as_utc - (before.summer && !after.summer ? after : before).offset;
}

}  // namespace platform
