#include "host/reply_waiter.h"

namespace kovrel {

WaitOutcome WaitUntil(ReplyWaiter& waiter, const std::function<Look()>& look,
                      PollSchedule schedule) {
  struct Scope {
    explicit Scope(ReplyWaiter& w) : waiter(w) { waiter.Begin(); }
    ~Scope() { waiter.End(); }
    ReplyWaiter& waiter;
  } scope(waiter);
  for (unsigned interval = schedule.FirstMs;;
       interval = schedule.After(interval)) {
    switch (look()) {
      case Look::Done:
        return WaitOutcome::Done;
      case Look::Faulted:
        return WaitOutcome::Faulted;
      case Look::NotYet:
        break;
    }
    if (!waiter.Sleep(interval)) return WaitOutcome::Cancelled;
  }
}

bool DeadlineWaiter::Sleep(unsigned milliseconds) {
  if (limit_ms_ != 0) {
    if (slept_ms_ >= limit_ms_) {
      expired_ = true;
      return false;
    }
    milliseconds = static_cast<unsigned>(
        std::min<unsigned long long>(milliseconds, limit_ms_ - slept_ms_));
  }
  slept_ms_ += milliseconds;
  return inner_.Sleep(milliseconds);
}

}  // namespace kovrel
