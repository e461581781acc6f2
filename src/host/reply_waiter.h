// How a wait for the manager's reply passes the time between two looks at
// Reply, and how it is broken off (the user's interrupt, a deadline); and the
// system's waiter (reply_waiter-posix.cc, reply_waiter-win32.cc).
#ifndef KOVREL_HOST_REPLY_WAITER_H_
#define KOVREL_HOST_REPLY_WAITER_H_

#include <functional>
#include <memory>

namespace kovrel {

constexpr unsigned ReplyPollIntervalMs = 100;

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

/// The one wait loop: under one Begin/End, looks at once and then after
/// every poll interval, until the look is Done or Faulted or the waiter
/// breaks the wait off (Cancelled).
WaitOutcome WaitUntil(ReplyWaiter& waiter, const std::function<Look()>& look);

/// Passes every call on to another waiter, and breaks the wait off itself
/// once `polls` sleeps have passed (0: never), which `expired` then tells.
class DeadlineWaiter : public ReplyWaiter {
 public:
  DeadlineWaiter(ReplyWaiter& inner, unsigned long long polls)
      : inner_(inner), limit_(polls) {}
  void Begin() override { inner_.Begin(); }
  bool Sleep(unsigned milliseconds) override;
  void End() override { inner_.End(); }
  bool expired() const { return expired_; }

 private:
  ReplyWaiter& inner_;
  unsigned long long limit_;
  unsigned long long polls_ = 0;
  bool expired_ = false;
};

/// The poll sleep, broken off by Ctrl+C, which is caught only while a wait
/// runs. Made once at start: an interrupt that the process was started to
/// ignore stays ignored, through every wait.
std::unique_ptr<ReplyWaiter> SystemReplyWaiter();

}  // namespace kovrel

#endif  // KOVREL_HOST_REPLY_WAITER_H_
