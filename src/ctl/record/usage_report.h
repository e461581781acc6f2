// What `usage` tells: the recording's daily sums gathered into billing
// cycles, with the current cycle's projection to its end and the quota used.
#ifndef KOVREL_CTL_RECORD_USAGE_REPORT_H_
#define KOVREL_CTL_RECORD_USAGE_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ctl/record/calendar.h"
#include "ctl/record/record_store.h"

namespace kovrel {

struct CycleUsage {
  BillingCycle Cycle;
  bool Current = false;  // holds today
  IntervalUsage Total;
  std::vector<UsageRow> Days;  // the days with rows, in order
  /// The current cycle's volume at its end at the pace since it began (or
  /// since the recording began, if later); unknown before an hour of it.
  std::optional<std::int64_t> ProjectedKB;
  std::optional<std::int64_t> QuotaKB;
};

/// The last `cycles` cycles up to the one that holds `now`, oldest first.
std::vector<CycleUsage> CyclesOf(RecordStore& store, std::int64_t instance,
                                 const Calendar& calendar, std::int64_t now,
                                 int cycle_day, unsigned cycles,
                                 std::optional<std::int64_t> quota_kb);

/// The signal's time-weighted average in dBm; unknown without a reading.
std::optional<double> AverageDbm(const IntervalUsage& usage);

/// For a person: a table of the days, the cycle's total, projection and
/// quota. `instance` is UTF-8.
std::string FormatUsageText(const std::string& instance,
                            const CycleUsage& cycle);
/// One JSON object on one line.
std::string FormatUsageJson(const std::string& instance,
                            const CycleUsage& cycle);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_USAGE_REPORT_H_
