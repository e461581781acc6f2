#include "event_lines.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace sim {
namespace {

TEST(EventLinesTest, ThroughAPipeTheLinesAreTheProtocol) {
  const EventLines lines(false, "Global\\BRAMLINK_IO7");
  const uint8_t block[3] = {0x00, 0xab, 0x7f};
  EXPECT_EQ("ready\n", lines.Ready());
  EXPECT_EQ("command :M\\xfc\\x5cx\\x0a\n", lines.Command(":M\xfc\\x\n"));
  EXPECT_EQ("replied\n", lines.Replied("any\r\nthing"));
  EXPECT_EQ("ok\n", lines.Answer(""));
  EXPECT_EQ("error no such field\n", lines.Answer("no such field"));
  EXPECT_EQ("block 00ab7f\n", lines.Stopped(block, 3));
  EXPECT_EQ("block gone\n", lines.Stopped(nullptr, 0));
}

TEST(EventLinesTest, OnATerminalTheLinesAreForReading) {
  const EventLines lines(true, "Global\\BRAMLINK_IO7");
  const uint8_t block[1] = {0};
  EXPECT_EQ(0u, lines.Ready().find("ready: Global\\BRAMLINK_IO7\n"));
  EXPECT_EQ("stopped; Global\\BRAMLINK_IO7 removed\n", lines.Stopped(block, 1));
  EXPECT_EQ("stopped\n", lines.Stopped(nullptr, 0));
  EXPECT_EQ("error: no such field\n", lines.Answer("no such field"));
  const struct {
    const char* what;
    std::string reply;
    std::string shown;
  } kCases[] = {
      {"one line", "Already online.", "reply: Already online.\n"},
      {"the block's bytes as characters", "M\xfcnchen \x80",
       "reply: M\xc3\xbcnchen \xe2\x82\xac\n"},
      {"lines under the first, CR LF or LF", "a\r\nb\nc\r\n",
       "reply: a\n       b\n       c\n"},
      {"controls escaped: no cursor moves", "x\x1b[2J\ry",
       "reply: x\\x1b[2J\\ry\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown, lines.Replied(c.reply));
  }
  EXPECT_EQ("command: :Caf\xc3\xa9\n", lines.Command(":Caf\xe9"));
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
