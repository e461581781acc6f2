// What the flight recorder's database holds of each instance, as an exporter
// shows it beside the live block: the billing cycle's volume, the quota, and
// how often the link changed cell, network and radio mode. Serve reads it
// through this interface; the recorder's room provides it.
#ifndef KOVREL_CTL_RECORDED_TOTALS_H_
#define KOVREL_CTL_RECORDED_TOTALS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovrel {

struct RecordedTotals {
  std::string Instance;            // the suffix, UTF-8
  std::int64_t CycleStart = 0;     // the cycle's first second, UTC
  std::int64_t CycleVolumeKB = 0;  // moved since CycleStart (1000 bytes)
  std::optional<std::int64_t> QuotaKB;
  // The cycle's volume at its end at the pace so far; unknown early on.
  std::optional<std::int64_t> ProjectedKB;
  std::int64_t CellChanges = 0;  // every one recorded, never fewer
  std::int64_t NetworkChanges = 0;
  std::int64_t RadioModeChanges = 0;
};

class RecordedTotalsSource {
 public:
  virtual ~RecordedTotalsSource() = default;
  /// Every recorded instance's totals as of `now` (seconds since 1970),
  /// read afresh; false with `error` when the recording cannot be read
  /// (missing, locked, damaged).
  virtual bool Read(std::int64_t now, std::vector<RecordedTotals>* totals,
                    std::string* error) = 0;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORDED_TOTALS_H_
