// How a wait for the manager's reply passes the time between two looks at
// Reply, and how it is broken off (the user's interrupt, a deadline).
#ifndef KOVREL_HOST_REPLY_WAITER_H_
#define KOVREL_HOST_REPLY_WAITER_H_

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

}  // namespace kovrel

#endif  // KOVREL_HOST_REPLY_WAITER_H_
