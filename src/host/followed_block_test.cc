#include "host/followed_block.h"

#include <gtest/gtest.h>

#include "testing/doubles.h"

namespace kovrel {
namespace {

using Status = FollowedBlock::Status;
const char* const kName = "Global\\BRAMLINK_IO7";

class FollowedBlockTest : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(std::vector<std::string>(), api_.misuse);
  }

  /// The view's ProcessCounter, telling the objects apart.
  uint32_t Counter() const {
    return followed_.attachment().view()->ProcessCounter;
  }

  FakeMapping::Object& Publish(uint32_t counter) {
    FakeMapping::Object& object = api_.AddAll(kName);
    object.block.ProcessCounter = counter;
    return object;
  }

  FakeMapping api_;
  FollowedBlock followed_{api_, " 7 "};
};

TEST_F(FollowedBlockTest, KeepsTheObjectWhileItStaysWholeAndNamed) {
  Publish(1);
  EXPECT_EQ(Status::Reattached, followed_.Refresh());
  api_.log.clear();
  EXPECT_EQ(Status::Attached, followed_.Refresh());
  EXPECT_EQ(1u, Counter());
  EXPECT_TRUE(api_.log.empty());  // no new open, nothing let go
  EXPECT_TRUE(followed_.attachment().read_only());
}

TEST_F(FollowedBlockTest, LetsGoBetweenLooksOnlyWhereHoldingKeepsTheName) {
  Publish(1);
  followed_.Refresh();
  followed_.LetGoIfItKeepsTheName();
  EXPECT_FALSE(api_.Released());  // a held object keeps no name alive here
  api_.keeps_names = true;
  followed_.LetGoIfItKeepsTheName();
  EXPECT_TRUE(api_.Released());
  // The host ended meanwhile: gone, and nothing of ours kept its name.
  api_.Remove(kName);
  EXPECT_EQ(Status::Gone, followed_.Refresh());
  // A new host could make its object; it is attached as found.
  Publish(2);
  EXPECT_EQ(Status::Reattached, followed_.Refresh());
  followed_.LetGoIfItKeepsTheName();
  EXPECT_EQ(Status::Attached, followed_.Refresh());
  EXPECT_EQ(2u, Counter());
}

TEST_F(FollowedBlockTest, FollowsTheNameToAnotherObjectOrToNothing) {
  Publish(1);
  ASSERT_EQ(Status::Reattached, followed_.Refresh());
  // A new host under the same name: its object, not the dead one.
  Publish(2);
  EXPECT_EQ(Status::Reattached, followed_.Refresh());
  EXPECT_EQ(2u, Counter());
  EXPECT_EQ(1, api_.open_handles);
  // Its name removed and nothing in its place: gone, nothing held.
  api_.Remove(kName);
  EXPECT_EQ(Status::Gone, followed_.Refresh());
  EXPECT_FALSE(followed_.attachment().held());
  EXPECT_FALSE(followed_.shrunk());
  EXPECT_TRUE(api_.Released());
  EXPECT_EQ(Status::Gone, followed_.Refresh());
  EXPECT_EQ(6u, followed_.tries().size());
  Publish(3);
  EXPECT_EQ(Status::Reattached, followed_.Refresh());
  EXPECT_EQ(3u, Counter());
}

TEST_F(FollowedBlockTest, AShrinkBelowTheBlockIsAFaultAndLetsGo) {
  FakeMapping::Object& object = Publish(1);
  ASSERT_EQ(Status::Reattached, followed_.Refresh());
  object.size = 300;  // still inside the first page: no fault would come
  EXPECT_FALSE(followed_.attachment().block().Intact());
  EXPECT_EQ(Status::Gone, followed_.Refresh());
  EXPECT_TRUE(followed_.shrunk());
  EXPECT_TRUE(api_.Released());
  EXPECT_EQ(MappingOutcome::TooSmall, followed_.tries().front().Outcome);
  // Grown back (or made anew): attached again, no longer a fault.
  object.size = InterfaceBlockSize;
  EXPECT_EQ(Status::Reattached, followed_.Refresh());
  EXPECT_FALSE(followed_.shrunk());
  EXPECT_TRUE(followed_.attachment().block().Intact());
}

}  // namespace
}  // namespace kovrel
