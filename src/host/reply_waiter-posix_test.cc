#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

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

TEST(ReplyWaitTest, AnInterruptDuringTheSleepCutsItShort) {
  const Handler saved = CurrentInterruptHandler();
  SetInterruptHandler(CountInterrupt);
  const std::unique_ptr<ReplyWaiter> waiter = SystemReplyWaiter();
  waiter->Begin();
  const pthread_t sleeper = pthread_self();
  std::thread interrupter([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(sleeper, SIGINT);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiter->Sleep(10000));
  const auto slept = std::chrono::steady_clock::now() - start;
  interrupter.join();
  waiter->End();
  // Not a measure of speed: a sleep that ran on would last all 10 s.
  EXPECT_LT(slept, std::chrono::seconds(5));
  EXPECT_EQ(0, g_outer_interrupts);
  SetInterruptHandler(saved);
}

}  // namespace
}  // namespace kovrel
