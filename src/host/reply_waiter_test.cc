#include "host/reply_waiter.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(DeadlineTest, OnlyTheTimeChargedCountsAndTheLastSleepIsCut) {
  Deadline deadline(250);
  // A sleep that a key press ended after 30 ms costs 30 ms, not 100.
  const struct {
    unsigned asked, cut, charged;
  } steps[] = {{100, 100, 30}, {100, 100, 100}, {100, 100, 100}, {100, 20, 20}};
  for (const auto& step : steps) {
    EXPECT_EQ(deadline.Cut(step.asked), step.cut);
    EXPECT_FALSE(deadline.expired());
    deadline.Charge(step.charged);
  }
  EXPECT_EQ(deadline.Cut(100), 0u);
  EXPECT_TRUE(deadline.expired());
}

TEST(DeadlineTest, NoLimitNeverExpires) {
  Deadline deadline(0);
  deadline.Charge(~0ull >> 1);
  EXPECT_EQ(deadline.Cut(100), 100u);
  EXPECT_FALSE(deadline.expired());
}

}  // namespace
}  // namespace kovrel
