// The billing cycle's usage from the recording, as the live view shows it
// in a row of its own: read at its own slower pace, and a recording that
// cannot be read says so instead of showing nothing used.
#ifndef KOVREL_CTL_TOP_TOP_USAGE_H_
#define KOVREL_CTL_TOP_TOP_USAGE_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ctl/recorded_totals.h"

namespace kovrel {

struct TopUsage {
  enum class Status {
    Waiting,      // not read yet
    Unreadable,   // missing, locked, damaged: Error says which
    NotRecorded,  // readable, but nothing of this instance in it
    Known,
  };
  Status State = Status::Waiting;
  std::string Error;
  std::string CycleStart;  // "YYYY-MM-DD", local
  std::int64_t VolumeKB = 0;
  std::optional<std::int64_t> QuotaKB;
  std::optional<std::int64_t> ProjectedKB;
  std::string ReadAt;  // "HH:MM:SS" of the read shown
};

/// Reads the recording through `source` when a read is due, and keeps what
/// the last read gave: a failed read replaces an older good one.
class UsagePoller {
 public:
  using Clock = std::chrono::steady_clock;
  /// Seconds since 1970 and their local texts, from the caller's clock.
  struct Time {
    std::int64_t (*Now)();
    std::string (*Date)(std::int64_t seconds);  // "YYYY-MM-DD"
    std::string (*ClockText)();                 // "HH:MM:SS"
  };
  UsagePoller(RecordedTotalsSource& source, std::string instance, Time time,
              Clock::duration every = std::chrono::seconds(10))
      : source_(source),
        instance_(std::move(instance)),
        time_(time),
        every_(every) {}

  /// Reads when the last read is `every` old (or there was none).
  const TopUsage& Poll(Clock::time_point now);
  const TopUsage& usage() const { return usage_; }

 private:
  RecordedTotalsSource& source_;
  std::string instance_;  // UTF-8, as the recording names it
  Time time_;
  Clock::duration every_;
  std::optional<Clock::time_point> read_;
  TopUsage usage_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_USAGE_H_
