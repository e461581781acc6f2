// The recording's totals for serve: the database opened read-only afresh at
// each read, so that a recorder started, restarted or moved later is found,
// and a fault of the file lasts only while it does.
#ifndef KOVREL_CTL_RECORD_RECORDED_TOTALS_READER_H_
#define KOVREL_CTL_RECORD_RECORDED_TOTALS_READER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ctl/record/calendar.h"
#include "ctl/recorded_totals.h"

namespace kovrel {

class RecordedTotalsReader : public RecordedTotalsSource {
 public:
  /// Cycles start on `cycle_day` of each month in `calendar`'s days.
  RecordedTotalsReader(std::string file, int cycle_day,
                       std::optional<std::int64_t> quota_kb,
                       std::unique_ptr<Calendar> calendar);

  bool Read(std::int64_t now, std::vector<RecordedTotals>* totals,
            std::string* error) override;

 private:
  std::string file_;
  int cycle_day_;
  std::optional<std::int64_t> quota_kb_;
  std::unique_ptr<Calendar> calendar_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORDED_TOTALS_READER_H_
