#include "console/announced_waiter.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/doubles.h"

namespace kovrel {
namespace {

TEST(AnnouncedWaiterTest, AnnouncesOnceAWholeIntervalHasPassedWithoutReply) {
  FakeWaiter inner;
  std::vector<std::string> lines;
  AnnouncedWaiter waiter(
      inner, [&](const std::string& line) { lines.push_back(line); });
  // Done at the look after `looks - 1` sleeps: a reply there at once, or
  // after the first interval, is not announced; a later one is, once per
  // wait.
  const struct {
    int looks;
    PollSchedule schedule;
    std::size_t announced;
  } kCases[] = {
      {1, SteadyPoll, 0},     {2, SteadyPoll, 0},     {3, SteadyPoll, 1},
      {6, SteadyPoll, 1},     {7, QuickFirstPoll, 0},  // 1+2+...+32 = 63 ms
      {9, QuickFirstPoll, 1},  // 127 ms before the eighth sleep
  };
  for (const auto& c : kCases) {
    lines.clear();
    int looks = 0;
    EXPECT_EQ(
        WaitOutcome::Done,
        WaitUntil(
            waiter,
            [&] { return ++looks == c.looks ? Look::Done : Look::NotYet; },
            c.schedule));
    EXPECT_EQ(std::vector<std::string>(c.announced, WaitAnnouncement), lines)
        << c.looks;
  }
  EXPECT_EQ(inner.begins, inner.ends);
  EXPECT_EQ(std::vector<std::string>(), inner.misuse);
}

TEST(AnnouncedWaiterTest, ABrokenOffWaitIsPassedOn) {
  FakeWaiter inner;
  inner.on_sleep = [](int sleeps) { return sleeps < 3; };
  int announced = 0;
  AnnouncedWaiter waiter(inner, [&](const std::string&) { ++announced; });
  EXPECT_EQ(WaitOutcome::Cancelled,
            WaitUntil(waiter, [] { return Look::NotYet; }));
  EXPECT_EQ(1, announced);
  EXPECT_EQ(1, inner.ends);
}

}  // namespace
}  // namespace kovrel
