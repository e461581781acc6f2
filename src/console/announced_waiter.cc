#include "console/announced_waiter.h"

namespace kovrel {

const char* const WaitAnnouncement =
    "Waiting for the reply; Ctrl+C breaks the wait off.";

void AnnouncedWaiter::Begin() {
  announced_ = false;
  inner_.Begin();
}

bool AnnouncedWaiter::Sleep(unsigned milliseconds) {
  if (!announced_) {
    announced_ = true;
    announce_(WaitAnnouncement);
  }
  return inner_.Sleep(milliseconds);
}

}  // namespace kovrel
