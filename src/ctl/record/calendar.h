// Days as the user's clock names them, and billing cycles made of them. The
// recorder adds each interval to the local day it ends in; a cycle starts on
// a day of the month the user chooses.
#ifndef KOVREL_CTL_RECORD_CALENDAR_H_
#define KOVREL_CTL_RECORD_CALENDAR_H_

#include <cstdint>
#include <memory>
#include <string>

namespace kovrel {

struct CivilDate {
  int Year = 1970;
  int Month = 1;  // 1 to 12
  int Day = 1;    // 1 to 31
  bool operator==(const CivilDate& o) const {
    return Year == o.Year && Month == o.Month && Day == o.Day;
  }
  bool operator!=(const CivilDate& o) const { return !(*this == o); }
  bool operator<(const CivilDate& o) const {
    return DayNumber() < o.DayNumber();
  }
  bool operator<=(const CivilDate& o) const { return !(o < *this); }
  /// Days since 1970-01-01 (negative before).
  std::int64_t DayNumber() const;
  static CivilDate FromDayNumber(std::int64_t days);
};

/// "2026-12-31".
std::string DateText(const CivilDate& date);
/// A "YYYY-MM-DD" that names a real day; false for anything else.
bool ParseDate(const std::string& text, CivilDate* date);
int DaysInMonth(int year, int month);
CivilDate AddDays(const CivilDate& date, std::int64_t days);

/// Turns instants (seconds since 1970, UTC) into the days of a clock.
class Calendar {
 public:
  virtual ~Calendar() = default;
  virtual CivilDate DateOf(std::int64_t time) const = 0;
  /// When the day begins (its first second that belongs to it).
  virtual std::int64_t StartOf(const CivilDate& date) const = 0;
};

/// A clock a fixed number of seconds ahead of UTC (0: UTC itself).
class FixedOffsetCalendar : public Calendar {
 public:
  explicit FixedOffsetCalendar(std::int64_t offset_seconds = 0)
      : offset_(offset_seconds) {}
  CivilDate DateOf(std::int64_t time) const override;
  std::int64_t StartOf(const CivilDate& date) const override;

 private:
  std::int64_t offset_;
};

/// The system's local time, summer time included.
std::unique_ptr<Calendar> LocalCalendar();

/// A billing cycle: from Start to Last, both days included.
struct BillingCycle {
  CivilDate Start, Last;
};

/// The cycle that holds `date`, for cycles that start on `cycle_day` (1 to
/// 31) of each month; a month too short for that day starts its cycle on its
/// last day.
BillingCycle CycleOf(const CivilDate& date, int cycle_day);
/// The cycle before `cycle`.
BillingCycle PreviousCycle(const BillingCycle& cycle, int cycle_day);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_CALENDAR_H_
