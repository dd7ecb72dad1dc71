/*
 * Converts between packed DOS words and calendar fields. Unpacking refuses impossible fields,
 * while packing clamps years outside the seven-bit range and takes the month, day, hour and minute
 * as given.
 */
#include "common/dos_time.h"

#include <algorithm>

namespace common {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 127;

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

DosStamp Pack(int year, int month, int day, int hour, int minute, int second) {
  DosStamp stamp;
  // For 9 March 1994 this is 14 << 9 | 3 << 5 | 9, which is 1C69h.
  stamp.date = static_cast<uint16_t>(((year - kFirstYear) << 9) | (month << 5) | day);
  stamp.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return stamp;
}

}  // namespace

std::optional<std::tm> DosStampToCalendar(uint16_t date, uint16_t time) {
  const int year = kFirstYear + (date >> 9);
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  const int halved_seconds = time & 0x1F;
  // The month range must be tested before DaysInMonth, which indexes its table with month - 1
  // unchecked.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || halved_seconds > 29) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = halved_seconds * 2;
  local.tm_isdst = -1;
  return local;
}

DosStamp CalendarToDosStamp(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) return Pack(kFirstYear, 1, 1, 0, 0, 0);
  if (year > kLastYear) return Pack(kLastYear, 12, 31, 23, 59, 58);
  // A leap second of 60 would halve to 30, a field DosStampToCalendar refuses; capped at 59 it
  // becomes 29.
  return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
              std::min(local.tm_sec, 59));
}

}  // namespace common
