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
  milliseconds = deadline_.Cut(milliseconds);
  if (deadline_.expired()) return false;
  deadline_.Charge(milliseconds);
  return inner_.Sleep(milliseconds);
}

}  // namespace kovrel
