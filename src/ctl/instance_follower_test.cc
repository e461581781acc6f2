#include "ctl/instance_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "testing/doubles.h"

namespace kovrel {
namespace {

using std::chrono::seconds;

/// One instance under the global name; the processes that map it are
/// `alive_`, and the test replaces the host as a restart would.
class InstanceFollowerTest : public ::testing::Test {
 protected:
  InstanceFollowerTest() {
    lookup_.Known = true;
    lookup_.OwnPid = 10;
    lookup_.FindAll = [this](const std::string&) {
      std::vector<Mapper> found;
      for (int pid : alive_) found.push_back({pid, "bramlink-sim"});
      return found;
    };
    lookup_.Maps = [this](int pid, const std::string&) {
      return std::find(alive_.begin(), alive_.end(), pid) != alive_.end();
    };
    Start(5);
  }

  /// A new host under the name, counting from `counter`.
  void Start(std::uint32_t counter) {
    mapping_.AddAll("Global\\BRAMLINK_IO7").block.ProcessCounter = counter;
  }

  StatRecord ReadAt(seconds when) { return follower_.Read(t0_ + when); }

  FakeMapping mapping_;
  MapperLookup lookup_;
  std::vector<int> alive_ = {10, 20};
  InstanceFollower follower_{mapping_, lookup_, "7"};
  Heartbeat::Clock::time_point t0_;
};

TEST_F(InstanceFollowerTest, AReplacementStartsTheHeartbeatAnew) {
  ASSERT_TRUE(ReadAt(seconds(0)).Up);
  EXPECT_EQ(ReadAt(seconds(3)).HeartbeatAgeSeconds, 3.0);
  // The new host starts at the counter value the old one stopped at: its
  // age counts from when it was found, not from the old host's last beat.
  Start(5);
  EXPECT_EQ(ReadAt(seconds(4)).HeartbeatAgeSeconds, 0.0);
  EXPECT_EQ(ReadAt(seconds(6)).HeartbeatAgeSeconds, 2.0);
}

TEST_F(InstanceFollowerTest, AReplacementLooksForItsMappersAtOnce) {
  EXPECT_EQ(ReadAt(seconds(0)).Mappers, 1);
  // The old host is dead and its successor maps the new object, long before
  // the next full look.
  alive_ = {10, 30};
  Start(1);
  EXPECT_EQ(ReadAt(seconds(2)).Mappers, 1);
  EXPECT_EQ(mapping_.misuse, std::vector<std::string>());
}

}  // namespace
}  // namespace kovrel
