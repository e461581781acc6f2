// How a wait for the manager's reply passes the time between two looks at
// Reply, and how it is broken off (the user's interrupt, a deadline); and the
// system's waiter (reply_waiter-posix.cc, reply_waiter-win32.cc).
#ifndef KOVREL_HOST_REPLY_WAITER_H_
#define KOVREL_HOST_REPLY_WAITER_H_

#include <algorithm>
#include <functional>
#include <memory>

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

/// What one look during a wait found.
enum class Look { NotYet, Done, Faulted };

enum class WaitOutcome { Done, Cancelled, Faulted };

/// The one wait loop: under one Begin/End, looks at once and then after each
/// sleep of `schedule`, until the look is Done or Faulted or the waiter
/// breaks the wait off (Cancelled).
WaitOutcome WaitUntil(ReplyWaiter& waiter, const std::function<Look()>& look,
                      PollSchedule schedule = SteadyPoll);

/// A time limit that a waiter's sleeps are charged against: each sleep is
/// cut to what is left, and once nothing is left the wait is over.
class Deadline {
 public:
  /// `limit_ms` 0: no limit.
  explicit Deadline(unsigned long long limit_ms) : limit_ms_(limit_ms) {}

  /// The sleep to take instead of `milliseconds`, cut to what is left; 0
  /// when the time is up, which `expired` then tells.
  unsigned Cut(unsigned milliseconds) {
    if (limit_ms_ == 0) return milliseconds;
    if (spent_ms_ >= limit_ms_) {
      expired_ = true;
      return 0;
    }
    return static_cast<unsigned>(
        std::min<unsigned long long>(milliseconds, limit_ms_ - spent_ms_));
  }

  /// Counts time that passed in a sleep.
  void Charge(unsigned long long milliseconds) { spent_ms_ += milliseconds; }

  bool expired() const { return expired_; }

 private:
  unsigned long long limit_ms_;
  unsigned long long spent_ms_ = 0;
  bool expired_ = false;
};

/// Passes every call on to another waiter, and breaks the wait off itself
/// once its sleeps add up to `limit_ms` (0: never), which `expired` then
/// tells. The inner waiter sleeps the whole time asked, so each sleep counts
/// in full; the last is cut to what is left, so the wait ends on time
/// whatever the schedule.
class DeadlineWaiter : public ReplyWaiter {
 public:
  DeadlineWaiter(ReplyWaiter& inner, unsigned long long limit_ms)
      : inner_(inner), deadline_(limit_ms) {}
  void Begin() override { inner_.Begin(); }
  bool Sleep(unsigned milliseconds) override;
  void End() override { inner_.End(); }
  bool expired() const { return deadline_.expired(); }

 private:
  ReplyWaiter& inner_;
  Deadline deadline_;
};

/// The poll sleep, broken off by Ctrl+C, which is caught only while a wait
/// runs. Made once at start: an interrupt that the process was started to
/// ignore stays ignored, through every wait.
std::unique_ptr<ReplyWaiter> SystemReplyWaiter();

/// Ends the process as Ctrl+C ends a program that does not catch it, so a
/// script that ran us stops too (bash breaks a loop off only when its child
/// died of SIGINT). Called after cleaning up, once a wait was broken off.
[[noreturn]] void EndAsInterrupted();

}  // namespace kovrel

#endif  // KOVREL_HOST_REPLY_WAITER_H_
