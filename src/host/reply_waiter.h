// How a wait for the manager's reply passes the time between two looks at
// Reply, and how it is broken off (the user's interrupt, a deadline).
#ifndef KOVREL_HOST_REPLY_WAITER_H_
#define KOVREL_HOST_REPLY_WAITER_H_

#include <algorithm>

namespace kovrel {

constexpr unsigned ReplyPollIntervalMs = 100;

/// The sleeps between two looks at Reply: the first, then each twice the one
/// before, up to the longest. A fast manager is noticed within milliseconds;
/// a slow one costs a few wake-ups more than the longest interval alone.
struct PollSchedule {
  unsigned FirstMs;
  unsigned LongestMs;
  unsigned After(unsigned slept_ms) const {
    return std::min(2 * slept_ms, LongestMs);
  }
};

/// The console's rule: Reply is looked at every 100 ms.
constexpr PollSchedule SteadyPoll = {ReplyPollIntervalMs, ReplyPollIntervalMs};
/// For programs that scripts run: 1, 2, 4, ... ms, then every 100 ms.
constexpr PollSchedule QuickFirstPoll = {1, ReplyPollIntervalMs};

class ReplyWaiter {
 public:
  virtual ~ReplyWaiter() = default;
  /// The wait starts; until End, whatever breaks it off is armed.
  virtual void Begin() = 0;
  /// Sleeps; returns false when the wait is to be broken off (at once, or
  /// during the sleep).
  virtual bool Sleep(unsigned milliseconds) = 0;
  /// The wait is over; whatever Begin armed is disarmed.
  virtual void End() = 0;
};

}  // namespace kovrel

#endif  // KOVREL_HOST_REPLY_WAITER_H_
