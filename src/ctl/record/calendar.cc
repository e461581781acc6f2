/*
 * Converts between instants, civil dates and billing cycles. A date becomes a plain count of days,
 * so stepping and comparing dates is integer arithmetic across month and year ends. The calendars
 * turn seconds into a date and a date into its first second, by a fixed offset or by the system's
 * time zone. Cycles are built from dates alone and need no clock.
 */
#include "ctl/record/calendar.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "ctl/record/local_time.h"

namespace kovrel {

// Days from and to the civil calendar: the proleptic Gregorian algorithms
// in eras of 400 years, valid for every year an int64 of days can hold.
std::int64_t CivilDate::DayNumber() const {
  // Years are counted from March, so a leap day comes last and January and February belong to the
  // year before: 1970-01-01 gives y 1969, yoe 369, doy 306, doe 135080 and day 0.
  const std::int64_t y = Year - (Month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy =
      (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilDate::FromDayNumber(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days passed so far before dividing by 365. On the era's last day 146096 -
  // 100 + 4 - 1 = 145999 gives year 399; without the correction it would be 400.
  const std::int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.Year = static_cast<int>(yoe + era * 400 + (date.Month <= 2 ? 1 : 0));
  return date;
}

std::string DateText(const CivilDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month,
                date.Day);
  return text;
}

bool ParseDate(const std::string& text, CivilDate* date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Checked before std::stoi, which would accept a sign or leading blanks and throw on letters.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  CivilDate parsed;
  parsed.Year = std::stoi(text.substr(0, 4));
  parsed.Month = std::stoi(text.substr(5, 2));
  parsed.Day = std::stoi(text.substr(8, 2));
  // The month is tested first because DaysInMonth indexes its table with it unchecked.
  if (parsed.Month < 1 || parsed.Month > 12 || parsed.Day < 1 ||
      parsed.Day > DaysInMonth(parsed.Year, parsed.Month)) {
    return false;
  }
  *date = parsed;
  return true;
}

int DaysInMonth(int year, int month) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[month - 1];
}

CivilDate AddDays(const CivilDate& date, std::int64_t days) {
  return CivilDate::FromDayNumber(date.DayNumber() + days);
}

namespace {

// Rounds towards negative infinity where / rounds towards zero, so second -1 falls on day -1 and
// not on day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

/// The day a cycle starts in that month.
CivilDate CycleStartIn(int year, int month, int cycle_day) {
  return {year, month, std::min(cycle_day, DaysInMonth(year, month))};
}

void StepMonth(int* year, int* month, int by) {
  // Counting months from year 0 carries the year: January 2026 less one month is index 24311, so
  // year 2025 and month 12.
  const int index = *year * 12 + (*month - 1) + by;
  *year = FloorDiv(index, 12);
  *month = index - *year * 12 + 1;
}

}  // namespace

CivilDate FixedOffsetCalendar::DateOf(std::int64_t time) const {
  return CivilDate::FromDayNumber(FloorDiv(time + offset_, 86400));
}

std::int64_t FixedOffsetCalendar::StartOf(const CivilDate& date) const {
  return date.DayNumber() * 86400 - offset_;
}

namespace {

class SystemCalendar : public Calendar {
 public:
  // localtime_r need not read the zone settings itself, so they are loaded before the first
  // DateOf.
  SystemCalendar() { LoadTimeZone(); }

  CivilDate DateOf(std::int64_t time) const override {
    std::tm local{};
    if (!ToLocalTime(static_cast<std::time_t>(time), &local)) {
      return FixedOffsetCalendar().DateOf(time);
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  std::int64_t StartOf(const CivilDate& date) const override {
    std::tm local{};
    local.tm_year = date.Year - 1900;
    local.tm_mon = date.Month - 1;
    local.tm_mday = date.Day;
    local.tm_isdst = -1;  // whatever summer time says on that day
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) {
      return FixedOffsetCalendar().StartOf(date);
    }
    return static_cast<std::int64_t>(t);
  }
};

}  // namespace

std::unique_ptr<Calendar> LocalCalendar() {
  return std::make_unique<SystemCalendar>();
}

BillingCycle CycleOf(const CivilDate& date, int cycle_day) {
  int year = date.Year, month = date.Month;
  CivilDate start = CycleStartIn(year, month, cycle_day);
  // With cycle day 31, 2026-02-10 lies before February's start on the 28th, so its cycle runs from
  // 2026-01-31 to 2026-02-27.
  if (date < start) {
    StepMonth(&year, &month, -1);
    start = CycleStartIn(year, month, cycle_day);
  }
  int next_year = year, next_month = month;
  StepMonth(&next_year, &next_month, 1);
  const CivilDate next = CycleStartIn(next_year, next_month, cycle_day);
  return {start, AddDays(next, -1)};
}

BillingCycle PreviousCycle(const BillingCycle& cycle, int cycle_day) {
  // Starts from cycle_day again, so a start shortened to February 28 still leads back to January
  // 31.
  return CycleOf(AddDays(cycle.Start, -1), cycle_day);
}

}  // namespace kovrel
