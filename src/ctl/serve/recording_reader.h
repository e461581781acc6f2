// The recording as serve reads it at each scrape: afresh every time, a
// failure counted and told in the log once, not at every scrape, and never
// in the way of the live series.
#ifndef KOVREL_CTL_SERVE_RECORDING_READER_H_
#define KOVREL_CTL_SERVE_RECORDING_READER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ctl/recorded_totals.h"

namespace kovrel {

class RecordingReader {
 public:
  /// `log` gets a line when reading starts to fail, fails differently, or
  /// works again.
  RecordingReader(RecordedTotalsSource& source,
                  std::function<void(const std::string&)> log);

  /// This scrape's totals, or null when the recording could not be read.
  const std::vector<RecordedTotals>* Read(std::int64_t now);

  unsigned long long errors() const { return errors_; }

 private:
  RecordedTotalsSource& source_;
  std::function<void(const std::string&)> log_;
  std::vector<RecordedTotals> totals_;
  std::string last_error_;
  unsigned long long errors_ = 0;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_RECORDING_READER_H_
