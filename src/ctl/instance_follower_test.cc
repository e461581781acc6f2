#include "ctl/instance_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>

#include "testing/doubles.h"

namespace kovrel {
namespace {

using std::chrono::seconds;

/// One instance under the global name; the test replaces the host as a
/// restart would.
class InstanceFollowerTest : public ::testing::Test {
 protected:
  InstanceFollowerTest() { Start(5); }

  /// A new host under the name, counting from `counter`.
  void Start(std::uint32_t counter) {
    mapping_.AddAll("Global\\BRAMLINK_IO7").block.ProcessCounter = counter;
  }

  StatRecord ReadAt(seconds when) { return follower_.Read(t0_ + when); }

  FakeMapping mapping_;
  InstanceFollower follower_{mapping_, "7"};
  Heartbeat::Clock::time_point t0_;
};

TEST_F(InstanceFollowerTest, AReplacementStartsTheHeartbeatAnew) {
  ASSERT_TRUE(ReadAt(seconds(0)).Up());
  EXPECT_EQ(ReadAt(seconds(3)).HeartbeatAgeSeconds, 3.0);
  // The new host starts at the counter value the old one stopped at: its
  // age counts from when it was found, not from the old host's last beat.
  Start(5);
  EXPECT_EQ(ReadAt(seconds(4)).HeartbeatAgeSeconds, 0.0);
  EXPECT_EQ(ReadAt(seconds(6)).HeartbeatAgeSeconds, 2.0);
}

TEST_F(InstanceFollowerTest, ReplacedAndStalledAreToldAsTheyHappen) {
  EXPECT_EQ(ReadAt(seconds(0)).State, InstanceState::Up);
  Start(9);
  EXPECT_EQ(ReadAt(seconds(1)).State, InstanceState::Replaced);
  EXPECT_EQ(ReadAt(seconds(2)).State, InstanceState::Up);
  EXPECT_EQ(ReadAt(seconds(6)).State, InstanceState::Stalled);
  mapping_.Remove("Global\\BRAMLINK_IO7");
  const StatRecord gone = ReadAt(seconds(7));
  EXPECT_EQ(gone.State, InstanceState::Gone);
  EXPECT_FALSE(gone.Up());
  EXPECT_EQ(mapping_.misuse, std::vector<std::string>());
}

TEST_F(InstanceFollowerTest, AHeldObjectIsReadUntilItIsNoLongerTheInstances) {
  // A command's exchange holds the object Hold gave while the view reads
  // on; where holding keeps a name alive, a Read would let go of it.
  mapping_.keeps_names = true;
  ASSERT_TRUE(ReadAt(seconds(0)).Up());
  const Attachment& held = follower_.Hold();
  volatile InterfaceBlock* const block = held.view();
  ASSERT_NE(block, nullptr);
  block->ProcessCounter = 6;
  const std::optional<StatRecord> during = follower_.ReadHeld(t0_ + seconds(1));
  ASSERT_TRUE(during);
  EXPECT_EQ(during->State, InstanceState::Up);
  EXPECT_EQ(during->Fields.Number(offsetof(InterfaceBlock, ProcessCounter)), 6);
  EXPECT_EQ(follower_.ReadHeld(t0_ + seconds(7))->State,
            InstanceState::Stalled);
  EXPECT_EQ(held.view(), block);  // never let go meanwhile

  // Another host under the name: the held object is no longer the
  // instance's, and the next Read tells what is there.
  mapping_.keeps_names = false;
  Start(1);
  EXPECT_FALSE(follower_.ReadHeld(t0_ + seconds(8)));
  EXPECT_EQ(ReadAt(seconds(9)).State, InstanceState::Replaced);
  EXPECT_EQ(mapping_.misuse, std::vector<std::string>());
}

TEST_F(InstanceFollowerTest, AHostFoundByHoldIsTheNextReadsNews) {
  ASSERT_TRUE(ReadAt(seconds(0)).Up());
  Start(1);
  ASSERT_TRUE(follower_.Hold().held());
  const StatRecord next = ReadAt(seconds(1));
  EXPECT_EQ(next.State, InstanceState::Replaced);
  EXPECT_EQ(next.HeartbeatAgeSeconds, 0.0);
}

}  // namespace
}  // namespace kovrel
