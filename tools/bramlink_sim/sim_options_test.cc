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

}  // namespace
}  // namespace sim
}  // namespace kovrel
