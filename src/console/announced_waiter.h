// On a terminal a reply wait shows only a blank line and looks like a hang;
// this waiter says once per reply wait that the console waits and how to end
// it. The console gives it the reply wait only, never the wait for its turn.
#ifndef KOVREL_CONSOLE_ANNOUNCED_WAITER_H_
#define KOVREL_CONSOLE_ANNOUNCED_WAITER_H_

#include <functional>
#include <string>

#include "host/reply_waiter.h"

namespace kovrel {

/// The line the console's wait announces.
extern const char* const WaitAnnouncement;

/// Passes every call on to another waiter. Once a whole poll interval of a
/// wait has passed without the reply, it hands `announce` the announcement;
/// a reply that a quick manager writes within the first interval is not
/// announced.
class AnnouncedWaiter : public ReplyWaiter {
 public:
  AnnouncedWaiter(ReplyWaiter& inner,
                  std::function<void(const std::string&)> announce)
      : inner_(inner), announce_(std::move(announce)) {}
  void Begin() override;
  bool Sleep(unsigned milliseconds) override;
  void End() override { inner_.End(); }

 private:
  ReplyWaiter& inner_;
  std::function<void(const std::string&)> announce_;
  unsigned slept_ms_ = 0;
  bool announced_ = false;
};

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_ANNOUNCED_WAITER_H_
