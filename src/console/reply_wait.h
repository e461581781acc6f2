// How the relay passes the time between two looks at the reply, and how the
// user breaks a wait off (Ctrl+C, caught only while a wait runs).
#ifndef KOVREL_CONSOLE_REPLY_WAIT_H_
#define KOVREL_CONSOLE_REPLY_WAIT_H_

#include <memory>

namespace kovrel {

constexpr unsigned ReplyPollIntervalMs = 100;

class ReplyWaiter {
 public:
  virtual ~ReplyWaiter() = default;
  /// Starts catching the user's interrupt; until End, it breaks the wait.
  virtual void Begin() = 0;
  /// Sleeps; returns false when the user broke the wait off (at once, or
  /// during the sleep).
  virtual bool Sleep(unsigned milliseconds) = 0;
  /// Gives the interrupt back to the system's default action.
  virtual void End() = 0;
};

/// Made once at start: an interrupt that the process was started to ignore
/// stays ignored, through every wait.
std::unique_ptr<ReplyWaiter> SystemReplyWaiter();

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_REPLY_WAIT_H_
