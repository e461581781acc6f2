#include <gtest/gtest.h>
#include <signal.h>

#include "host/reply_waiter.h"

namespace kovrel {
namespace {

volatile sig_atomic_t g_outer_interrupts = 0;

void CountInterrupt(int) { ++g_outer_interrupts; }

using Handler = void (*)(int);

Handler CurrentInterruptHandler() {
  struct sigaction current = {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

void SetInterruptHandler(Handler handler) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

TEST(ReplyWaitTest, AnInterruptIgnoredAtStartDoesNotBreakAWait) {
  const Handler saved = CurrentInterruptHandler();
  const struct {
    Handler at_start;
    bool breaks_the_wait;
  } kCases[] = {
      {CountInterrupt, true},
      {SIG_IGN, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.breaks_the_wait ? "caught at start" : "ignored at start");
    SetInterruptHandler(c.at_start);
    g_outer_interrupts = 0;
    const std::unique_ptr<ReplyWaiter> waiter = SystemReplyWaiter();
    waiter->Begin();
    raise(SIGINT);
    EXPECT_EQ(!c.breaks_the_wait, waiter->Sleep(1));
    waiter->End();
    // The wait takes the interrupt for itself and gives it back as it was.
    EXPECT_EQ(0, g_outer_interrupts);
    EXPECT_EQ(c.at_start, CurrentInterruptHandler());
  }
  SetInterruptHandler(saved);
}

}  // namespace
}  // namespace kovrel
