#include "console/command_relay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/announced_waiter.h"
#include "host/attachment.h"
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

/// A relay over an object whose exchange lock another program holds.
class TurnTakenTest : public testing::Test {
 protected:
  TurnTakenTest() { object_.locked = true; }

  std::string Relay(const std::string& line) {
    sink_.text.clear();
    CommandRelay(line, view_, AccessMode::All, out_, waiter_, false,
                 [&](const std::string& note) { notes_.push_back(note); });
    out_.Flush();
    return sink_.text;
  }

  FakeMapping api_;
  FakeMapping::Object& object_ = api_.AddAll("Global\\BRAMLINK_IO");
  const Attachment attachment_ = AttachInterface(api_, "");
  BlockView view_ = attachment_.block();
  StringSink sink_;
  ConsoleOutput out_{&sink_, false};
  CheckedWaiter waiter_;
  std::vector<std::string> notes_;
};

TEST_F(TurnTakenTest, TheTurnIsACourtesyAndOnlyAReplyWaitIsAnnounced) {
  // The other program's exchange never ends: a plain line goes at once.
  EXPECT_EQ("\r\n", Relay("disconnect"));
  EXPECT_STREQ("disconnect", object_.block.Command);
  EXPECT_TRUE(waiter_.sleeps.empty());

  // A waiting line waits two intervals for the turn, unannounced, then is
  // posted; its reply comes within the first interval: still no note.
  // The host answers `line` once the reply wait has slept `sleeps` times.
  auto answer = [&](const char* line, int sleeps, const char* reply) {
    waiter_.on_sleep = [=](int slept) {
      if (std::strcmp(object_.block.Command, line) == 0 && slept == sleeps) {
        std::strcpy(object_.block.Reply, reply);
      }
      return true;
    };
  };
  answer(":status", 1, "ok");
  EXPECT_EQ("ok\r\n", Relay(":status"));
  EXPECT_STREQ(":status", object_.block.Command);
  EXPECT_EQ(std::vector<unsigned>({100, 100, 100}), waiter_.sleeps);
  EXPECT_TRUE(notes_.empty());

  // A reply that takes longer is announced once.
  answer(":slow", 2, "late");
  EXPECT_EQ("late\r\n", Relay(":slow"));
  EXPECT_EQ(std::vector<std::string>{WaitAnnouncement}, notes_);
}

TEST_F(TurnTakenTest, CtrlCBeforeThePostSaysNothingOfAReply) {
  std::memcpy(object_.block.Command, "theirs", 7);
  waiter_.on_sleep = [](int) { return false; };
  EXPECT_EQ(std::string(TurnCancelledText) + "\r\n", Relay(":mine"));
  EXPECT_STREQ("theirs", object_.block.Command);
  EXPECT_TRUE(notes_.empty());
}

}  // namespace
}  // namespace kovrel
