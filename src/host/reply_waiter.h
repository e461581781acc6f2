// How a wait for the manager's reply passes the time between two looks at
// Reply, and how it is broken off (the user's interrupt, a deadline); and the
// system's waiter (reply_waiter-posix.cc, reply_waiter-win32.cc).
#ifndef KOVREL_HOST_REPLY_WAITER_H_
#define KOVREL_HOST_REPLY_WAITER_H_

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

/// The poll sleep, broken off by Ctrl+C, which is caught only while a wait
/// runs. Made once at start: an interrupt that the process was started to
/// ignore stays ignored, through every wait.
std::unique_ptr<ReplyWaiter> SystemReplyWaiter();

}  // namespace kovrel

#endif  // KOVREL_HOST_REPLY_WAITER_H_
