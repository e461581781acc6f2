#include "sim_options.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace sim {
namespace {

TEST(ParseOptionsTest, TakesEveryOption) {
  SimOptions options;
  std::string err;
  ASSERT_EQ(ParseOutcome::Run, ParseOptions({"--name",
                                             "Global\\BRAMLINK_IO7",
                                             "--size=4096",
                                             "--set",
                                             "NetworkMode=1",
                                             "--bytes",
                                             "186=4142",
                                             "--fill",
                                             "5a",
                                             "--empty",
                                             "--demo",
                                             "--reply",
                                             "a\\r\\nb",
                                             "--reply-delay-ms",
                                             "250",
                                             "--permissions",
                                             "0644",
                                             "--sddl=D:P",
                                             "--file",
                                             "C:\\block.bin"},
                                            &options, &err))
      << err;
  EXPECT_EQ("Global\\BRAMLINK_IO7", options.Mapping.Name);
  EXPECT_EQ(4096u, options.Mapping.Size);
  ASSERT_EQ(2u, options.Edits.size());
  EXPECT_EQ(148u, options.Edits[0].Offset);
  EXPECT_EQ(1u, options.Edits[0].NumberWidth);
  EXPECT_EQ(186u, options.Edits[1].Offset);
  EXPECT_EQ("AB", options.Edits[1].Bytes);
  EXPECT_TRUE(options.Fill);
  EXPECT_EQ(0x5A, options.FillByte);
  EXPECT_TRUE(options.Empty);
  EXPECT_TRUE(options.Demo);
  EXPECT_EQ("a\r\nb", options.Reply.Text);
  EXPECT_TRUE(options.Reply.Explicit);
  EXPECT_EQ(250u, options.Reply.DelayMs);
  EXPECT_EQ(0644u, options.Mapping.Permissions);
  EXPECT_EQ("D:P", options.Mapping.Sddl);
  EXPECT_EQ("C:\\block.bin", options.Mapping.File);
}

TEST(ParseOptionsTest, DefaultsAndTheLastReplyRuleWins) {
  SimOptions options;
  std::string err;
  ASSERT_EQ(ParseOutcome::Run, ParseOptions({}, &options, &err));
  EXPECT_EQ("Global\\BRAMLINK_IO", options.Mapping.Name);
  EXPECT_EQ(984u, options.Mapping.Size);
  EXPECT_EQ("OK", options.Reply.Text);
  EXPECT_FALSE(options.Reply.Never);
  EXPECT_EQ(0600u, options.Mapping.Permissions);
  ASSERT_EQ(ParseOutcome::Run,
            ParseOptions({"--reply", "x", "--no-reply"}, &options, &err));
  EXPECT_TRUE(options.Reply.Never);
  ASSERT_EQ(ParseOutcome::Run,
            ParseOptions({"--no-reply", "--reply", "x"}, &options, &err));
  EXPECT_FALSE(options.Reply.Never);
  EXPECT_EQ(ParseOutcome::Help,
            ParseOptions({"--demo", "--help"}, &options, &err));
  EXPECT_EQ(ParseOutcome::Help, ParseOptions({"-h"}, &options, &err));
  EXPECT_NE(std::string::npos, HelpText().find("\n  -h, --help "));
  EXPECT_EQ(ParseOutcome::Version,
            ParseOptions({"--version", "--bogus"}, &options, &err));
}

TEST(ParseOptionsTest, TakesChurnAndItsSeed) {
  SimOptions options;
  std::string err;
  ASSERT_EQ(ParseOutcome::Run, ParseOptions({}, &options, &err));
  EXPECT_FALSE(options.Churn);
  EXPECT_EQ(1u, options.ChurnSeed);
  ASSERT_EQ(ParseOutcome::Run,
            ParseOptions({"--churn", "--churn-seed=99", "--reply", "x"},
                         &options, &err))
      << err;
  EXPECT_TRUE(options.Churn);
  EXPECT_EQ(99u, options.ChurnSeed);
}

TEST(ParseOptionsTest, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> kCases = {
      {"--bogus"},
      {"positional"},
      {"--size"},
      {"--size", "abc"},
      {"--size", "2000000000"},
      {"--size", "-1"},
      {"--name", ""},
      {"--set", "Nope=1"},
      {"--set", "NetworkMode=300"},
      {"--bytes", "984=00"},
      {"--fill", "1"},
      {"--fill", "zz"},
      {"--fill", "0102"},
      {"--permissions", "0800"},
      {"--permissions", "10000"},
      {"--reply", ""},
      {"--reply", "\\x00late"},
      {"--reply", std::string(601, 'r')},
      {"--reply", "bad\\"},
      {"--reply-delay-ms", "soon"},
      {"--demo=1"},
      {"--churn=1"},
      {"--version=1"},
      {"--churn", "--demo"},
      {"--churn-seed", "-1"},
      {"--churn-seed", "4294967296"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    SimOptions options;
    options.Mapping.Name = "kept";
    std::string err;
    EXPECT_EQ(ParseOutcome::Error, ParseOptions(args, &options, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ("kept", options.Mapping.Name);
  }
}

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
