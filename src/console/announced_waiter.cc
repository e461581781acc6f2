#include "console/announced_waiter.h"

namespace kovrel {

const char* const WaitAnnouncement =
    "Waiting for the reply; Ctrl+C breaks the wait off.";

void AnnouncedWaiter::Begin() {
  slept_ms_ = 0;
  announced_ = false;
  inner_.Begin();
}

bool AnnouncedWaiter::Sleep(unsigned milliseconds) {
  if (!announced_ && slept_ms_ >= ReplyPollIntervalMs) {
    announced_ = true;
    announce_(WaitAnnouncement);
  }
  slept_ms_ += milliseconds;
  return inner_.Sleep(milliseconds);
}

}  // namespace kovrel
