// The looks at one instance that the flight recorder kept, as a graph of the
// live view plots them: when, in which state, and the rates and the signal.
// Top reads them through this interface; the recorder's room provides it.
#ifndef KOVREL_CTL_RECORDED_SAMPLES_H_
#define KOVREL_CTL_RECORDED_SAMPLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ctl/instance_state.h"

namespace kovrel {

struct RecordedSample {
  std::int64_t Time = 0;  // seconds since 1970, UTC
  InstanceState State = InstanceState::NeverSeen;
  // The block's values at that look, while IsUp(State); 0 otherwise.
  std::uint32_t UpSpeed = 0;  // bytes per second
  std::uint32_t DownSpeed = 0;
  std::uint8_t SignalPercent = 0;
};

class RecordedSamplesSource {
 public:
  virtual ~RecordedSamplesSource() = default;
  /// The looks at `suffix` (as the system spells it) from `since` to `until`
  /// (seconds since 1970, both included), oldest first, and of each `step`
  /// seconds ending at `until` only the last: read afresh in one query,
  /// nothing outside the span. An instance the recording does not hold has
  /// none. False with `error` when the recording cannot be read (missing,
  /// locked, damaged, newer).
  virtual bool Read(const std::string& suffix, std::int64_t since,
                    std::int64_t until, std::int64_t step,
                    std::vector<RecordedSample>* samples,
                    std::string* error) = 0;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORDED_SAMPLES_H_
