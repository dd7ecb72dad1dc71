// DOS date and time words and the calendar. The date word holds the years
// since 1980 in bits 9-15, the month in bits 5-8 and the day in bits 0-4; the
// time word the hour in bits 11-15, the minute in bits 5-10 and the seconds
// halved in bits 0-4. Turning a calendar time into host seconds is the host's
// (its time zone): these functions only check and pack the fields.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace common {

struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};

/// The stamp's local calendar time, ready for mktime (tm_isdst -1: the host's
/// rules decide summer time). Empty for fields that name no time of day:
/// month 0 or 13-15, day 0 or past the month's last (30 February, 31 April),
/// hour 24-31, minute 60-63, seconds field 30 or 31.
std::optional<std::tm> DosStampToCalendar(uint16_t date, uint16_t time);

/// A local calendar time (as localtime_r gives it) as a stamp: odd seconds
/// and a leap second round down to the 2-second step, a time before 1980 is
/// 1 January 1980 00:00:00 and one after 2107 is 31 December 2107 23:59:58.
DosStamp CalendarToDosStamp(const std::tm& local);

}  // namespace common
