#include "host/command_exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/attachment.h"
#include "testing/checked.h"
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
  CheckedWaiter waiter_;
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

TEST_F(ExchangeTest, TheScheduleSetsEverySleepOfAWait) {
  const struct {
    PollSchedule schedule;
    std::vector<unsigned> sleeps;
  } cases[] = {
      {SteadyPoll, std::vector<unsigned>(10, 100)},
      {QuickFirstPoll, {1, 2, 4, 8, 16, 32, 64, 100, 100, 100}},
      {{3, 10}, {3, 6, 10, 10, 10, 10, 10, 10, 10, 10}},
  };
  for (const auto& c : cases) {
    waiter_ = CheckedWaiter();
    std::memset(block_.Reply, 0, sizeof block_.Reply);
    waiter_.on_sleep = [&](int sleeps) {
      if (sleeps == 10) block_.Reply[0] = 'x';
      return true;
    };
    EXPECT_EQ(WaitOutcome::Done, WaitForReply(view_, waiter_, c.schedule));
    EXPECT_EQ(c.sleeps, waiter_.sleeps) << c.schedule.FirstMs;
  }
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

/// The lock's entries of the fake's log.
std::vector<std::string> LockCalls(const FakeMapping& api) {
  std::vector<std::string> calls;
  for (const std::string& call : api.log) {
    if (call.find("lock") != std::string::npos) calls.push_back(call);
  }
  return calls;
}

/// An exchange over an attachment, whose object has the exchange lock.
class ExchangeTurnTest : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(std::vector<std::string>(), api.misuse);
    EXPECT_EQ(std::vector<std::string>(), waiter.misuse);
  }

  FakeMapping api;
  FakeMapping::Object& object = api.AddAll("Global\\BRAMLINK_IO");
  const Attachment attachment = AttachInterface(api, "");
  BlockView view = attachment.block();
  FakeWaiter waiter;
  std::string reply;
};

TEST_F(ExchangeTurnTest, AnExchangeWaitsForTheTurnOfAnotherProgram) {
  // Alone: the lock is taken and let go, nothing waits.
  EXPECT_EQ(ExchangeOutcome::Replied,
            ExchangeCommand(view, "go", waiter, &reply));
  EXPECT_EQ(LockCalls(api), (std::vector<std::string>{"lock", "unlock"}));
  EXPECT_EQ(0, waiter.begins);

  // Another program's exchange runs for two polls: the block is left alone
  // until it ends.
  api.log.clear();
  object.locked = true;
  waiter.on_sleep = [&](int sleeps) {
    EXPECT_EQ('g', object.block.Command[0]);
    if (sleeps == 2) object.locked = false;
    return true;
  };
  EXPECT_EQ(ExchangeOutcome::Replied,
            ExchangeCommand(view, "hi", waiter, &reply));
  // Busy at the first try, at once again as the wait begins, after the
  // first poll; taken after the second.
  EXPECT_EQ(LockCalls(api),
            (std::vector<std::string>{"lock busy", "lock busy", "lock busy",
                                      "lock", "unlock"}));
  EXPECT_STREQ("hi", object.block.Command);
  EXPECT_FALSE(object.locked);

  // Broken off while waiting for the turn: nothing written, nothing let go
  // that was not ours.
  object.locked = true;
  waiter.on_sleep = [](int) { return false; };
  EXPECT_EQ(ExchangeOutcome::TurnCancelled,
            ExchangeCommand(view, ":no", waiter, &reply));
  EXPECT_STREQ("hi", object.block.Command);
  EXPECT_TRUE(object.locked);
  EXPECT_EQ(waiter.begins, waiter.ends);

  // A system without a lock for the object: the exchange goes alone.
  object.lock_available = false;
  EXPECT_EQ(ExchangeOutcome::Replied,
            ExchangeCommand(view, "ok", waiter, &reply));
  EXPECT_STREQ("ok", object.block.Command);
}

TEST_F(ExchangeTurnTest, ACourtesyTurnNeverHoldsALineBackForLong) {
  // The console's rule: the turn's wait passes on a waiter of its own, the
  // reply wait on the exchange's.
  FakeWaiter turn_waiter;
  const TurnRule courtesy = {CourtesyTurnMs, &turn_waiter};
  auto exchange = [&](const std::string& line) {
    return ExchangeCommand(view, line, waiter, &reply, ReplyWait::ByPrefix,
                           SteadyPoll, courtesy);
  };
  object.block.Reply[0] = 'r';  // so a reply wait ends at its first look

  // Another program holds the turn for good (a `:` wait that is never
  // answered, or something that is not Kovrel): a plain line asks once
  // and is posted at once.
  object.locked = true;
  EXPECT_EQ(ExchangeOutcome::Replied, exchange("go"));
  EXPECT_EQ(LockCalls(api), std::vector<std::string>{"lock busy"});
  EXPECT_EQ(0, turn_waiter.begins);
  EXPECT_STREQ("go", object.block.Command);

  // A waiting line waits two poll intervals, then is posted all the same;
  // the lock it never took is not let go.
  api.log.clear();
  turn_waiter.on_sleep = [&](int) {
    EXPECT_STREQ("go", object.block.Command);
    return true;
  };
  waiter.on_sleep = [&](int) {
    object.block.Reply[0] = 'r';
    return true;
  };
  EXPECT_EQ(ExchangeOutcome::Replied, exchange(":w"));
  EXPECT_EQ(std::vector<unsigned>({100, 100}), turn_waiter.sleeps);
  EXPECT_EQ(LockCalls(api), std::vector<std::string>(4, "lock busy"));
  EXPECT_STREQ(":w", object.block.Command);
  EXPECT_TRUE(object.locked);
  EXPECT_EQ(1, waiter.begins);  // the reply wait alone is the exchange's

  // The turn comes within the limit: taken, and let go at the end.
  api.log.clear();
  turn_waiter.sleeps.clear();
  turn_waiter.on_sleep = [&](int) {
    object.locked = false;
    return true;
  };
  EXPECT_EQ(ExchangeOutcome::Replied, exchange(":t"));
  EXPECT_EQ(std::vector<unsigned>({100}), turn_waiter.sleeps);
  EXPECT_EQ(LockCalls(api), (std::vector<std::string>{"lock busy", "lock busy",
                                                      "lock", "unlock"}));
  EXPECT_FALSE(object.locked);

  // Ctrl+C during the turn's wait: nothing is posted.
  object.locked = true;
  turn_waiter.on_sleep = [](int) { return false; };
  EXPECT_EQ(ExchangeOutcome::TurnCancelled, exchange(":no"));
  EXPECT_STREQ(":t", object.block.Command);
  EXPECT_EQ(turn_waiter.begins, turn_waiter.ends);
  EXPECT_EQ(std::vector<std::string>(), turn_waiter.misuse);
}

TEST_F(ExchangeTurnTest, AShrunkObjectIsAFaultBeforeAnyWrite) {
  std::memset(object.block.Reply, 'r', ReplySize);
  object.size = 300;
  EXPECT_EQ(ExchangeOutcome::FaultedPosting,
            ExchangeCommand(view, ":x", waiter, &reply));
  EXPECT_EQ('r', object.block.Reply[0]);
  EXPECT_FALSE(object.locked);  // the turn is let go on the way out
}

}  // namespace
}  // namespace kovrel
