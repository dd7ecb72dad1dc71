/*
 * Checks the conversion between packed DOS date and time words and calendar time. The helpers
 * build the words and the std::tm values independently of the tested code; the tests then cover
 * valid stamps both ways, refused fields, and host times that do not fit.
 */
#include "common/dos_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Plain calendar numbers: full year, month from 1, whole seconds.
struct Fields {
  int year, month, day, hour, minute, second;
};

// Year since 1980 from bit 9, month from bit 5, day below: 15 January 1994 is 7168 + 32 + 15 =
// 0x1C2F. Nothing is checked, so the tests can also pack month 13 or day 0.
uint16_t DateWord(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are stored halved to fit five bits: 13:45:30 is 26624 + 1440 + 15 = 0x6DAF.
uint16_t TimeWord(int hour, int minute, int halved_seconds) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | halved_seconds);
}

// std::tm counts years from 1900 and months from 0.
std::tm Calendar(const Fields& f) {
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  return tm;
}

TEST(DosStampTest, ValidStampsAreTheirCalendarTimeAndBack) {
  // The seconds are even because an odd one would not survive the halving. 1980 and 2107 are the
  // ends of the range, 1980 + 127 being the last year seven bits can hold.
  const Fields valid[] = {
      {1980, 1, 1, 0, 0, 0},     {2107, 12, 31, 23, 59, 58}, {1994, 1, 15, 13, 45, 30},
      {2000, 2, 29, 12, 0, 0},   {2096, 2, 29, 6, 30, 2},    {1999, 4, 30, 23, 0, 0},
      {1980, 12, 31, 0, 59, 58},
  };
  for (const Fields& f : valid) {
    SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day << " " << f.hour
                                    << ":" << f.minute << ":" << f.second);
    const uint16_t date = DateWord(f.year, f.month, f.day);
    const uint16_t time = TimeWord(f.hour, f.minute, f.second / 2);
    const std::optional<std::tm> tm = common::DosStampToCalendar(date, time);
    ASSERT_TRUE(tm);
    EXPECT_EQ(tm->tm_year, f.year - 1900);
    EXPECT_EQ(tm->tm_mon, f.month - 1);
    EXPECT_EQ(tm->tm_mday, f.day);
    EXPECT_EQ(tm->tm_hour, f.hour);
    EXPECT_EQ(tm->tm_min, f.minute);
    EXPECT_EQ(tm->tm_sec, f.second);
    EXPECT_EQ(tm->tm_isdst, -1) << "the host's rules decide summer time";
    const common::DosStamp back = common::CalendarToDosStamp(*tm);
    EXPECT_EQ(back.date, date);
    EXPECT_EQ(back.time, time);
  }
}

// Fields that name no time of day: a host calendar would roll them over
// (month 13 into the next year, 30 February into March).
TEST(DosStampTest, FieldsThatNameNoTimeOfDayAreRejected) {
  // Paired with one bad word each, so a refusal can only come from the field named in the row.
  const uint16_t good_date = DateWord(1994, 6, 15);
  const uint16_t good_time = TimeWord(12, 30, 15);
  const struct {
    const char* what;
    uint16_t date;
    uint16_t time;
  } rejected[] = {
      {"month 0", DateWord(1994, 0, 15), good_time},
      {"month 13", DateWord(1994, 13, 15), good_time},
      {"month 15", DateWord(1994, 15, 15), good_time},
      {"day 0", DateWord(1994, 6, 0), good_time},
      {"31 April", DateWord(1994, 4, 31), good_time},
      {"30 February", DateWord(1996, 2, 30), good_time},
      {"29 February of 1981", DateWord(1981, 2, 29), good_time},
      {"29 February of 2100", DateWord(2100, 2, 29), good_time},
      {"hour 24", good_date, TimeWord(24, 0, 0)},
      {"hour 31", good_date, TimeWord(31, 59, 29)},
      {"minute 60", good_date, TimeWord(12, 60, 0)},
      {"minute 63", good_date, TimeWord(12, 63, 0)},
      {"second 60", good_date, TimeWord(12, 30, 30)},
      {"second 62", good_date, TimeWord(12, 30, 31)},
      {"all bits set", 0xFFFF, 0xFFFF},
  };
  for (const auto& c : rejected) {
    EXPECT_FALSE(common::DosStampToCalendar(c.date, c.time)) << c.what;
  }
  EXPECT_FALSE(common::DosStampToCalendar(0, 0)) << "the zero date has month 0";
}

// Earlier times become the first stamp, later ones the last, 23:59:58 on 31 December 2107. A leap
// second would halve to 30, which reads back as second 60 and is refused, so 29 is expected.
TEST(DosStampTest, HostTimesOutsideTheDosRangeAreClampedAndSecondsHalved) {
  const struct {
    Fields local;
    uint16_t date;
    uint16_t time;
  } cases[] = {
      {{1979, 12, 31, 23, 59, 59}, DateWord(1980, 1, 1), TimeWord(0, 0, 0)},
      {{1900, 1, 0, 0, 0, 0}, DateWord(1980, 1, 1), TimeWord(0, 0, 0)},  // a zeroed std::tm
      {{2108, 1, 1, 0, 0, 0}, DateWord(2107, 12, 31), TimeWord(23, 59, 29)},
      {{2107, 12, 31, 23, 59, 59}, DateWord(2107, 12, 31), TimeWord(23, 59, 29)},
      {{1994, 1, 15, 13, 45, 31}, DateWord(1994, 1, 15), TimeWord(13, 45, 15)},
      {{1998, 12, 31, 23, 59, 60}, DateWord(1998, 12, 31), TimeWord(23, 59, 29)},  // leap second
  };
  for (const auto& c : cases) {
    const common::DosStamp stamp = common::CalendarToDosStamp(Calendar(c.local));
    EXPECT_EQ(stamp.date, c.date) << c.local.year;
    EXPECT_EQ(stamp.time, c.time) << c.local.year;
    EXPECT_TRUE(common::DosStampToCalendar(stamp.date, stamp.time)) << "a packed stamp is valid";
  }
}

}  // namespace
