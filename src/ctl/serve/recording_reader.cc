/*
 * Reads the recording anew on each call and logs only when the outcome differs from the last one.
 */
#include "ctl/serve/recording_reader.h"

#include <utility>

namespace kovrel {

RecordingReader::RecordingReader(RecordedTotalsSource& source,
                                 std::function<void(const std::string&)> log)
    : source_(source), log_(std::move(log)) {}

const std::vector<RecordedTotals>* RecordingReader::Read(std::int64_t now) {
  std::string error;
  // The returned pointer is to this member, so each call overwrites the previous result.
  totals_.clear();
  if (source_.Read(now, &totals_, &error)) {
    if (!last_error_.empty()) log_("the recording reads again");
    last_error_.clear();
    return &totals_;
  }
  ++errors_;
  // Empty last_error_ means success, so a failure needs some text.
  if (error.empty()) error = "it cannot be read";
  if (error != last_error_) {
    log_(error + "; serving the live series without it");
  }
  last_error_ = error;
  return nullptr;
}

}  // namespace kovrel
