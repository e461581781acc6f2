#include "host/command_exchange.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test.h"

namespace kovrel {
namespace {

TEST(CheckCommandTest, WriteRightAndWhatCommandCanCarry) {
  const struct {
    std::string line;
    AccessMode mode;
    CommandCheck check;
  } kCases[] = {
      {"x", AccessMode::All, CommandCheck::Fits},
      {"x", AccessMode::Write, CommandCheck::Fits},
      {"x", AccessMode::Read, CommandCheck::NoWriteRight},
      {"x", AccessMode::None, CommandCheck::NoWriteRight},
      {std::string(99, 'x'), AccessMode::All, CommandCheck::Fits},
      {std::string(100, 'x'), AccessMode::All, CommandCheck::TooLong},
      {std::string(100, 'x'), AccessMode::Read, CommandCheck::NoWriteRight},
      {std::string("a\0b", 3), AccessMode::All, CommandCheck::ContainsNul},
      {std::string(1, '\0'), AccessMode::Write, CommandCheck::ContainsNul},
      // Length is checked before the NUL: the longer of two reasons wins.
      {std::string(120, '\0'), AccessMode::All, CommandCheck::TooLong},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line.size());
    EXPECT_EQ(c.check, CheckCommand(c.line, c.mode));
  }
  EXPECT_STREQ("You do not have WRITE access.",
               CommandCheckText(CommandCheck::NoWriteRight));
  EXPECT_STREQ("The command is longer than 99 bytes.",
               CommandCheckText(CommandCheck::TooLong));
  EXPECT_STREQ("The command contains a NUL byte.",
               CommandCheckText(CommandCheck::ContainsNul));
  EXPECT_STREQ("", CommandCheckText(CommandCheck::Fits));
}

class ExchangeTest : public testing::Test {
 protected:
  ExchangeTest() : view_(&block_) { std::memset(&block_, 0xAB, sizeof block_); }
  InterfaceBlock block_;
  BlockView view_;
  FakeWaiter waiter_;
  std::string reply_;
};

TEST_F(ExchangeTest, AnAnswerAlreadyThereEndsTheWaitWithoutASleep) {
  // A manager that answers between our post and our first look.
  waiter_.on_sleep = [](int) { return false; };
  ASSERT_TRUE(PostCommand(view_, ":q"));
  std::memcpy(block_.Reply, "done", 5);
  EXPECT_EQ(WaitOutcome::Answered, WaitForReply(view_, waiter_));
  EXPECT_TRUE(waiter_.sleeps.empty());
  EXPECT_EQ(1, waiter_.begins);
  EXPECT_EQ(1, waiter_.ends);
}

TEST_F(ExchangeTest, OutcomesOfAnExchange) {
  // Not waiting: Reply is read at once, after the clear.
  EXPECT_EQ(ExchangeOutcome::Replied,
            ExchangeCommand(view_, "go", waiter_, &reply_));
  EXPECT_EQ("", reply_);
  EXPECT_EQ(0, waiter_.begins);
  EXPECT_EQ(std::string("go\0", 3), std::string(block_.Command, 3));

  // Waiting, broken off by the waiter: the wait is ended all the same.
  waiter_.on_sleep = [](int sleeps) { return sleeps < 3; };
  EXPECT_EQ(ExchangeOutcome::Cancelled,
            ExchangeCommand(view_, ":s", waiter_, &reply_));
  EXPECT_EQ(3u, waiter_.sleeps.size());
  EXPECT_EQ(1, waiter_.ends);

  // Waiting, answered on the second poll.
  waiter_.on_sleep = [&](int sleeps) {
    if (sleeps == 2) std::memcpy(block_.Reply, "ok", 3);
    return true;
  };
  EXPECT_EQ(ExchangeOutcome::Replied,
            ExchangeCommand(view_, ":s", waiter_, &reply_));
  EXPECT_EQ("ok", reply_);
  EXPECT_EQ(2, waiter_.ends);
}

}  // namespace
}  // namespace kovrel
