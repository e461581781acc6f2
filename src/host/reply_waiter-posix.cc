#include "host/reply_waiter.h"

#include <errno.h>
#include <signal.h>
#include <time.h>

namespace kovrel {
namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

class PosixReplyWaiter : public ReplyWaiter {
 public:
  PosixReplyWaiter() {
    // A shell starts a background job with SIGINT ignored, so that Ctrl+C
    // meant for the foreground passes it by; a wait must not catch it then.
    struct sigaction current = {};
    sigaction(SIGINT, nullptr, &current);
    catches_ = current.sa_handler != SIG_IGN;
  }

  void Begin() override {
    g_interrupted = 0;
    if (!catches_) return;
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

  void End() override {
    if (catches_) sigaction(SIGINT, &previous_, nullptr);
  }

 private:
  bool catches_ = true;
  struct sigaction previous_ = {};
};

}  // namespace

std::unique_ptr<ReplyWaiter> SystemReplyWaiter() {
  return std::unique_ptr<ReplyWaiter>(new PosixReplyWaiter);
}

}  // namespace kovrel
