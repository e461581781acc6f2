#include "host/command_exchange.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/doubles.h"

namespace kovrel {
namespace {

TEST(CheckCommandTest, WriteRightAndWhatCommandCanCarry) {
  const struct {
    std::string line;
    AccessMode mode;
    bool unencodable;
    CommandCheck check;
  } kCases[] = {
      {"x", AccessMode::All, false, CommandCheck::Fits},
      {"x", AccessMode::Write, false, CommandCheck::Fits},
      {"x", AccessMode::Read, false, CommandCheck::NoWriteRight},
      {"x", AccessMode::None, false, CommandCheck::NoWriteRight},
      {std::string(99, 'x'), AccessMode::All, false, CommandCheck::Fits},
      {std::string(100, 'x'), AccessMode::All, false, CommandCheck::TooLong},
      {std::string(100, 'x'), AccessMode::Read, false,
       CommandCheck::NoWriteRight},
      {std::string("a\0b", 3), AccessMode::All, false,
       CommandCheck::ContainsNul},
      {std::string(1, '\0'), AccessMode::Write, false,
       CommandCheck::ContainsNul},
      // Length is checked before the NUL: the longer of two reasons wins.
      {std::string(120, '\0'), AccessMode::All, false, CommandCheck::TooLong},
      // A stand-in for a character the page lacks: without a write right
      // nothing would go anyway; otherwise the character is the first reason.
      {"caf?", AccessMode::All, true, CommandCheck::Unencodable},
      {"caf?", AccessMode::Read, true, CommandCheck::NoWriteRight},
      {std::string(100, '?'), AccessMode::Write, true,
       CommandCheck::Unencodable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line.size());
    EXPECT_EQ(c.check, CheckCommand(c.line, c.mode, c.unencodable));
  }
  EXPECT_STREQ("You do not have WRITE access.",
               CommandCheckText(CommandCheck::NoWriteRight));
  EXPECT_STREQ("The command holds a character outside the ANSI code page.",
               CommandCheckText(CommandCheck::Unencodable));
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
  EXPECT_EQ(WaitOutcome::Done, WaitForReply(view_, waiter_));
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
