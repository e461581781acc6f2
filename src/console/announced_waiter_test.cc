#include "console/announced_waiter.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/doubles.h"

namespace kovrel {
namespace {

TEST(AnnouncedWaiterTest, AnnouncesOncePerWaitThatHadToSleep) {
  FakeWaiter inner;
  std::vector<std::string> lines;
  AnnouncedWaiter waiter(
      inner, [&](const std::string& line) { lines.push_back(line); });
  // A reply there at once: no sleep, nothing said.
  EXPECT_EQ(WaitOutcome::Done, WaitUntil(waiter, [] { return Look::Done; }));
  EXPECT_TRUE(lines.empty());
  // Three sleeps, one line; the next wait says it again.
  for (int wait = 1; wait <= 2; ++wait) {
    int looks = 0;
    EXPECT_EQ(WaitOutcome::Done, WaitUntil(waiter, [&] {
                return ++looks == 4 ? Look::Done : Look::NotYet;
              }));
    EXPECT_EQ(std::vector<std::string>(wait, WaitAnnouncement), lines);
  }
  EXPECT_EQ(3, inner.begins);
  EXPECT_EQ(3, inner.ends);
  EXPECT_EQ(6u, inner.sleeps.size());
  EXPECT_EQ(std::vector<std::string>(), inner.misuse);
}

TEST(AnnouncedWaiterTest, ABrokenOffWaitIsPassedOn) {
  FakeWaiter inner;
  inner.on_sleep = [](int sleeps) { return sleeps < 2; };
  int announced = 0;
  AnnouncedWaiter waiter(inner, [&](const std::string&) { ++announced; });
  EXPECT_EQ(WaitOutcome::Cancelled,
            WaitUntil(waiter, [] { return Look::NotYet; }));
  EXPECT_EQ(1, announced);
}

}  // namespace
}  // namespace kovrel
