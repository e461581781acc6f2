#include "console/reply_wait.h"

#include <errno.h>
#include <signal.h>
#include <time.h>

namespace kovrel {
namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

class PosixReplyWaiter : public ReplyWaiter {
 public:
  void Begin() override {
    g_interrupted = 0;
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the interrupt should cut the sleep short.
    sigaction(SIGINT, &action, &previous_);
  }

  bool Sleep(unsigned milliseconds) override {
    if (g_interrupted) return false;
    struct timespec rest = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
      if (g_interrupted) return false;
    }
    return !g_interrupted;
  }

  void End() override { sigaction(SIGINT, &previous_, nullptr); }

 private:
  struct sigaction previous_ = {};
};

}  // namespace

std::unique_ptr<ReplyWaiter> SystemReplyWaiter() {
  return std::unique_ptr<ReplyWaiter>(new PosixReplyWaiter);
}

}  // namespace kovrel
