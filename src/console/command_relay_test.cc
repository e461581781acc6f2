#include "console/command_relay.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/checked.h"

namespace kovrel {
namespace {

class CommandRelayTest : public testing::Test {
 protected:
  CommandRelayTest() : view_(&block_), out_(&sink_, false) {
    std::memset(&block_, 0xAB, sizeof block_);
  }

  std::string Relay(const std::string& line, bool unencodable = false) {
    sink_.text.clear();
    CommandRelay(line, view_, mode_, out_, waiter_, unencodable);
    out_.Flush();
    return sink_.text;
  }

  std::string Command() const {
    return std::string(block_.Command, CommandSize);
  }
  std::string Reply() const { return std::string(block_.Reply, ReplySize); }

  InterfaceBlock block_;
  BlockView view_;
  AccessMode mode_ = AccessMode::All;
  StringSink sink_;
  ConsoleOutput out_;
  CheckedWaiter waiter_;
};

TEST_F(CommandRelayTest, PlainLineIsPostedAndTheEmptyReplyPrinted) {
  EXPECT_EQ("\r\n", Relay("abc"));
  EXPECT_EQ(std::string("abc\0", 4) + std::string(96, '\xAB'), Command());
  EXPECT_EQ(std::string(ReplySize, '\0'), Reply());
  EXPECT_TRUE(waiter_.sleeps.empty());
  EXPECT_EQ(0, waiter_.begins);
}

TEST_F(CommandRelayTest, LinesThatCommandCannotCarryAreRefusedUntouched) {
  const InterfaceBlock before = block_;
  const char* const kUnencodable =
      "The command holds a character outside the ANSI code page.";
  const struct {
    std::string line;
    bool unencodable;
    const char* reason;
  } kCases[] = {
      {std::string(100, 'x'), false, "The command is longer than 99 bytes."},
      {":" + std::string(150, 'x'), false,
       "The command is longer than 99 bytes."},
      {std::string("ab\0cd", 5), false, "The command contains a NUL byte."},
      {std::string(":\0", 2), false, "The command contains a NUL byte."},
      // Typed with a character the page lacks: "?" stands in for it, and a
      // ":" line must not start a wait either.
      {"caf?", true, kUnencodable},
      {":?", true, kUnencodable},
      {std::string(100, '?'), true, kUnencodable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(
        std::string("The execution has been denied.\r\n") + c.reason + "\r\n",
        Relay(c.line, c.unencodable));
    EXPECT_EQ(0, std::memcmp(&before, &block_, sizeof block_));
  }
}

TEST_F(CommandRelayTest, ReadAndNoneAreRefusedUntouched) {
  const InterfaceBlock before = block_;
  for (AccessMode mode : {AccessMode::Read, AccessMode::None}) {
    mode_ = mode;
    EXPECT_EQ(
        "The execution has been denied.\r\nYou do not have WRITE access.\r\n",
        Relay(":x"));
    EXPECT_EQ(0, std::memcmp(&before, &block_, sizeof block_));
  }
}

TEST_F(CommandRelayTest, NinetyNineBytesFitWithTheNulInTheLastByte) {
  const std::string line(99, 'n');
  Relay(line);
  EXPECT_EQ(line + '\0', Command());
  EXPECT_EQ(0xABABABABu, block_.ProcessCounter);
}

TEST_F(CommandRelayTest, ShortCommandAfterALongerOneKeepsTheBytesBehind) {
  Relay("0123456789");
  Relay("ab");
  EXPECT_EQ(std::string("ab\0"
                        "3456789\0",
                        11),
            Command().substr(0, 11));
}

TEST_F(CommandRelayTest, ColonLineWaitsUntilTheReplyBegins) {
  waiter_.on_sleep = [&](int sleeps) {
    if (sleeps == 3) std::memcpy(block_.Reply, "line one\r\nline two", 19);
    return true;
  };
  EXPECT_EQ("line one\r\nline two\r\n", Relay(":"));
  EXPECT_EQ(std::string(":\0", 2), Command().substr(0, 2));
  EXPECT_EQ((std::vector<unsigned>{100, 100, 100}), waiter_.sleeps);
  EXPECT_EQ(1, waiter_.begins);
  EXPECT_EQ(1, waiter_.ends);
}

TEST_F(CommandRelayTest, OnlyALeadingColonWaits) {
  for (const char* line : {" :x", "a:b", "STAT ", " QUIT"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ("\r\n", Relay(line));
    EXPECT_EQ(std::string(line) + '\0',
              Command().substr(0, std::strlen(line) + 1));
  }
  EXPECT_TRUE(waiter_.sleeps.empty());
}

TEST_F(CommandRelayTest, AFullReplyWithoutNulIsPrintedWhole) {
  waiter_.on_sleep = [&](int) {
    std::memset(block_.Reply, 'z', ReplySize);
    return true;
  };
  EXPECT_EQ(std::string(ReplySize, 'z') + "\r\n", Relay(":full"));
}

TEST_F(CommandRelayTest, AStaleReplyIsClearedBeforeTheCommand) {
  std::memcpy(block_.Reply, "old", 4);
  EXPECT_EQ("\r\n", Relay("next"));
}

TEST_F(CommandRelayTest, TheUserCanBreakTheWaitOff) {
  waiter_.on_sleep = [&](int sleeps) { return sleeps < 2; };
  EXPECT_EQ("The wait for the reply has been cancelled.\r\n", Relay(":never"));
  EXPECT_EQ(1, waiter_.ends);
  // A later reply belongs to no line and is not shown.
  std::memcpy(block_.Reply, "late", 5);
  EXPECT_EQ("\r\n", Relay("other"));
}

}  // namespace
}  // namespace kovrel
