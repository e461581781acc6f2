#include "ctl/mapper_tracker.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

class MapperTrackerTest : public ::testing::Test {
 protected:
  MapperTrackerTest() {
    lookup_.Known = true;
    lookup_.OwnPid = 10;
    lookup_.FindAll = [this](const std::string&) {
      ++full_looks_;
      std::vector<Mapper> found;
      for (int pid : alive_) found.push_back({pid, "p"});
      return found;
    };
    lookup_.Maps = [this](int pid, const std::string&) {
      return std::find(alive_.begin(), alive_.end(), pid) != alive_.end();
    };
  }

  MapperLookup lookup_;
  std::vector<int> alive_ = {10, 20};
  int full_looks_ = 0;
  MapperTracker::Clock::time_point t0_;
};

TEST_F(MapperTrackerTest, ADeadHostDropsOutWithinASecondANewcomerLater) {
  MapperTracker tracker(lookup_);
  EXPECT_EQ(tracker.Count("o", false, t0_), 1);  // ourselves not counted
  alive_ = {10, 30};  // the host died, another process came
  EXPECT_EQ(tracker.Count("o", false, t0_ + std::chrono::milliseconds(900)), 1);
  EXPECT_EQ(tracker.Count("o", false, t0_ + std::chrono::seconds(1)), 0);
  EXPECT_EQ(full_looks_, 1);
  EXPECT_EQ(tracker.Count("o", false, t0_ + MapperTracker::FullLookInterval),
            1);
  EXPECT_EQ(full_looks_, 2);
}

TEST_F(MapperTrackerTest, AnotherObjectIsLookedAtWhole) {
  MapperTracker tracker(lookup_);
  EXPECT_EQ(tracker.Count("o", false, t0_), 1);
  alive_ = {10, 20, 40};
  EXPECT_EQ(tracker.Count("o", true, t0_), 2);
  EXPECT_EQ(full_looks_, 2);
}

TEST_F(MapperTrackerTest, NothingWhereTheSystemCannotTell) {
  lookup_.Known = false;
  MapperTracker tracker(lookup_);
  EXPECT_FALSE(tracker.Count("o", true, t0_).has_value());
  EXPECT_EQ(full_looks_, 0);
}

}  // namespace
}  // namespace kovrel
