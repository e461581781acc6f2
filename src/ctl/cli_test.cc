#include "ctl/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kovrel {
namespace {

ParsedCommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kovrelctl");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CliTest, TakesEachSubcommandsOptions) {
  ParsedCommandLine parsed = Parse({"stat", "-i", " 7 ", "--format", "json",
                                    "--watch", "5", "--count", "3"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.Command, Subcommand::Stat);
  EXPECT_EQ(parsed.Options.Instance, " 7 ");  // trimmed where it is used
  EXPECT_EQ(parsed.Options.Format, OutputFormat::Json);
  EXPECT_EQ(parsed.Options.WatchTenths, 50u);
  EXPECT_EQ(parsed.Options.Count, 3u);

  parsed =
      Parse({"send", "--instance=x", "--timeout", "0", "--no-wait", ":status"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.Command, Subcommand::Send);
  EXPECT_EQ(parsed.Options.Instance, "x");
  EXPECT_EQ(parsed.Options.TimeoutSeconds, 0u);
  EXPECT_EQ(parsed.Options.Wait, ReplyWait::Never);
  EXPECT_EQ(parsed.Options.CommandText, ":status");

  parsed = Parse({"send", "-"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.CommandText, "-");
  EXPECT_EQ(parsed.Options.TimeoutSeconds, 30u);
  EXPECT_EQ(parsed.Options.Wait, ReplyWait::ByPrefix);

  parsed = Parse({"send", "--wait", "--", "-x"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.CommandText, "-x");
  EXPECT_EQ(parsed.Options.Wait, ReplyWait::Always);

  parsed = Parse({"list", "--format", "json"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.Command, Subcommand::List);
  EXPECT_EQ(parsed.Options.Format, OutputFormat::Json);

  parsed = Parse({"check"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.Command, Subcommand::Check);
  EXPECT_EQ(parsed.Options.Format, OutputFormat::Text);

  parsed = Parse({"stat", "--format", "prometheus", "--output", "b.prom",
                  "--watch", "0.5", "--cell-labels"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.Format, OutputFormat::Prometheus);
  EXPECT_EQ(parsed.Options.OutputPath, "b.prom");
  EXPECT_EQ(parsed.Options.WatchTenths, 5u);
  EXPECT_TRUE(parsed.Options.CellLabels);

  parsed = Parse({"serve"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.Command, Subcommand::Serve);
  EXPECT_EQ(parsed.Options.Listen, DefaultListenAddress);
  EXPECT_TRUE(parsed.Options.Instances.empty());

  parsed = Parse({"serve", "-i", "7", "-i", "", "--listen", "[::1]:9"});
  ASSERT_TRUE(parsed.Run) << parsed.Err;
  EXPECT_EQ(parsed.Options.Instances, (std::vector<std::string>{"7", ""}));
  EXPECT_EQ(parsed.Options.Listen, "[::1]:9");
}

TEST(CliTest, WatchTakesSecondsInTenths) {
  const struct {
    const char* text;
    std::optional<unsigned> tenths;
  } cases[] = {
      {"1", 10u},
      {"0.1", 1u},
      {"2.5", 25u},
      {"86400", 864000u},
      {"0", 0u},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"1.", std::nullopt},
      {"1.25", std::nullopt},
      {"1,5", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseTenths(c.text), c.tenths) << c.text;
  }
}

TEST(CliTest, UsageErrorsExitWithTwoAndSayWhy) {
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"frobnicate"},
      {"stat", "--count", "3"},  // --count needs --watch
      {"stat", "--watch", "0"},
      {"stat", "--watch", "0.0"},
      {"stat", "--watch", "0.05"},
      {"stat", "--watch", "86400.1"},
      {"list", "--format", "prometheus"},
      {"serve", "--format", "json"},
      {"serve", "extra"},
      {"stat", "--format", "xml"},
      {"list", "--format", "openmetrics"},  // stat only
      {"check", "-i"},
      {"send"},  // COMMAND missing
      {"send", "--wait", "--no-wait", ":x"},
      {"send", "--timeout", "-1", ":x"},
      {"send", "--timeout", "1.5", ":x"},
      {"send", "a", "b"},
      {"stat", "extra"},
      {"stat", "--format", "1"},  // by name only, not the enum's number
      {"--bogus"},
      // One exposition after another on a pipe: no reader takes that.
      {"stat", "--format", "openmetrics", "--watch", "5"},
      {"stat", "list"},     // one subcommand only
      {"-i", "x", "stat"},  // a subcommand's option before it
  };
  for (const auto& args : cases) {
    const ParsedCommandLine parsed = Parse(args);
    std::string joined;
    for (const char* arg : args) joined += std::string(arg) + " ";
    EXPECT_FALSE(parsed.Run) << joined;
    EXPECT_EQ(parsed.ExitCodeValue, ExitUsage) << joined;
    EXPECT_FALSE(parsed.Err.empty()) << joined;
    EXPECT_TRUE(parsed.Out.empty()) << joined;
  }
  EXPECT_EQ(Parse({"--bogus"})
                .Err.rfind("The following argument was not "
                           "expected: --bogus\n",
                           0),
            0u);
  EXPECT_EQ(Parse({}).Err.rfind("A subcommand is required\n", 0), 0u);
  // Arguments echoed in an error show their control characters as escapes.
  EXPECT_NE(Parse({"stat", "--x\x1b[2J"}).Err.find("--x\\x1b[2J\n"),
            std::string::npos);
}

TEST(CliTest, EveryHelpStandsOnItsOwnWithTheExitCodes) {
  const std::vector<std::vector<const char*>> cases = {
      {"--help"},         {"list", "--help"},  {"stat", "-h"},
      {"send", "--help"}, {"check", "--help"}, {"serve", "--help"}};
  for (const auto& args : cases) {
    const ParsedCommandLine parsed = Parse(args);
    EXPECT_FALSE(parsed.Run);
    EXPECT_EQ(parsed.ExitCodeValue, ExitSuccess);
    EXPECT_TRUE(parsed.Err.empty());
    for (const char* line :
         {"\n  0    success\n", "\n  2    usage error\n",
          "\n  3    no such instance\n", "\n  4    access denied",
          "\n  5    the block is unusable", "\n  6    timeout",
          "\n  130  interrupted by Ctrl+C"}) {
      EXPECT_NE(parsed.Out.find(line), std::string::npos) << args[0] << line;
    }
    for (std::size_t at = 0, end; at < parsed.Out.size(); at = end + 1) {
      end = parsed.Out.find('\n', at);
      if (end == std::string::npos) end = parsed.Out.size();
      // Option lines are CLI11's; the texts of our own are wrapped.
      if (parsed.Out.compare(at, 2, "  ") != 0) {
        EXPECT_LE(end - at, 78u) << parsed.Out.substr(at, end - at);
      }
    }
  }
  // Only the subcommand named first is built; the overview still has all.
  const ParsedCommandLine overview = Parse({"--help"});
  for (const char* line :
       {"\n  list ", "\n  stat ", "\n  send ", "\n  check "}) {
    EXPECT_NE(overview.Out.find(line), std::string::npos) << line;
  }
  const ParsedCommandLine send = Parse({"send", "--help"});
  for (const char* part : {"--timeout", "--wait", "--no-wait", "COMMAND", "'-'",
                           "100 bytes", "Ctrl+C"}) {
    EXPECT_NE(send.Out.find(part), std::string::npos) << part;
  }
}

TEST(CliTest, VersionAnswers) {
  const ParsedCommandLine parsed = Parse({"--version"});
  EXPECT_FALSE(parsed.Run);
  EXPECT_EQ(parsed.ExitCodeValue, ExitSuccess);
  EXPECT_EQ(parsed.Out.rfind("kovrelctl ", 0), 0u);
}

}  // namespace
}  // namespace kovrel
