#include "control_line.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace sim {
namespace {

TEST(ParseControlLineTest, ReadsEachLine) {
  const struct {
    const char* line;
    ControlLine::Kind kind;
    const char* text;
    uint64_t number;
  } kCases[] = {
      {"stop", ControlLine::Stop, "", 0},
      {"set Message=Hi", ControlLine::Edit, "", 0},
      {"bytes 0x151=07", ControlLine::Edit, "", 0},
      {"reply Line 1\\r\\nLine 2", ControlLine::Reply, "Line 1\r\nLine 2", 0},
      {"reply  two blanks ", ControlLine::Reply, " two blanks ", 0},
      {"no-reply", ControlLine::NoReply, "", 0},
      {"reply-delay-ms 1500", ControlLine::ReplyDelay, "", 1500},
      {"shrink 0", ControlLine::Shrink, "", 0},
      {"shrink 100", ControlLine::Shrink, "", 100},
      {"unlink", ControlLine::Unlink, "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    ControlLine control;
    std::string err;
    ASSERT_TRUE(ParseControlLine(c.line, &control, &err)) << err;
    EXPECT_EQ(c.kind, control.What);
    EXPECT_EQ(c.text, control.Text);
    EXPECT_EQ(c.number, control.Number);
  }
  ControlLine control;
  std::string err;
  ASSERT_TRUE(ParseControlLine("bytes 0x151=07", &control, &err));
  EXPECT_EQ(0x151u, control.Change.Offset);
  EXPECT_EQ("\x07", control.Change.Bytes);
}

TEST(ParseControlLineTest, AnswersErrorsForBadLines) {
  for (const char* line :
       {"STOP", "stop now", "set", "set Nope=1", "bytes 984=00", "reply",
        "reply ", "no-reply x", "reply-delay-ms", "reply-delay-ms -5", "shrink",
        "shrink big", "unlink x", "quit", " stop"}) {
    SCOPED_TRACE(line);
    ControlLine control;
    std::string err;
    EXPECT_FALSE(ParseControlLine(line, &control, &err));
    EXPECT_FALSE(err.empty());
  }
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
