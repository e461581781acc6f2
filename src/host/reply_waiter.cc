#include "host/reply_waiter.h"

namespace kovrel {

WaitOutcome WaitUntil(ReplyWaiter& waiter, const std::function<Look()>& look) {
  struct Scope {
    explicit Scope(ReplyWaiter& w) : waiter(w) { waiter.Begin(); }
    ~Scope() { waiter.End(); }
    ReplyWaiter& waiter;
  } scope(waiter);
  for (;;) {
    switch (look()) {
      case Look::Done:
        return WaitOutcome::Done;
      case Look::Faulted:
        return WaitOutcome::Faulted;
      case Look::NotYet:
        break;
    }
    if (!waiter.Sleep(ReplyPollIntervalMs)) return WaitOutcome::Cancelled;
  }
}

bool DeadlineWaiter::Sleep(unsigned milliseconds) {
  if (limit_ != 0 && polls_ >= limit_) {
    expired_ = true;
    return false;
  }
  ++polls_;
  return inner_.Sleep(milliseconds);
}

}  // namespace kovrel
