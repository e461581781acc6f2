/*
 * Tests the command-line parser from the outside: word lists go into ParseCommandLine, and the
 * options, exit code and texts that come back are compared, without running a subcommand. Parse
 * adds the program name, and Parsed also unpacks one subcommand's options. Several tests walk a
 * table of cases, so a new case is often one more row. One test also compares the help output with
 * the shell completion scripts on disk, which have to be present when it runs.
 */
#include "ctl/cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <variant>
#include <vector>

#include "ctl/formats.h"

namespace kovrel {
namespace {

ParsedCommandLine Parse(std::vector<const char*> args) {
  // ParseCommandLine expects the program name in argv[0] and the subcommand in argv[1]. The
  // pointers are not owned, so the texts have to outlive the call.
  args.insert(args.begin(), "kovrelctl");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

/// The options of the subcommand parsed; fails the test for another one.
template <typename Options>
Options Parsed(std::vector<const char*> args) {
  const ParsedCommandLine parsed = Parse(std::move(args));
  EXPECT_TRUE(parsed.Run) << parsed.Err;
  // Both checks record a failure and go on. Returning defaults instead of following a null pointer
  // lets the rest of the test still report.
  const Options* options = std::get_if<Options>(&parsed.Options);
  EXPECT_NE(options, nullptr);
  return options != nullptr ? *options : Options();
}

TEST(CliTest, TakesEachSubcommandsOptions) {
  StatOptions stat =
      Parsed<StatOptions>({"stat", "-i", " 7 ", "--format", "json", "--watch",
                           "5", "--count", "3"});
  EXPECT_EQ(stat.Instance, " 7 ");  // trimmed where it is used
  EXPECT_EQ(stat.Format, OutputFormat::Json);
  EXPECT_EQ(stat.Watch, std::chrono::seconds(5));
  EXPECT_EQ(stat.Count, 3u);

  SendOptions send = Parsed<SendOptions>(
      {"send", "--instance=x", "--timeout", "0", "--no-wait", ":status"});
  EXPECT_EQ(send.Instance, "x");
  EXPECT_EQ(send.Timeout, std::chrono::seconds(0));
  EXPECT_EQ(send.Wait, ReplyWait::Never);
  EXPECT_EQ(send.CommandText, ":status");

  // A lone '-' is taken as the COMMAND and not as an option. The other two checks hold the
  // defaults: 30 s and waiting by prefix.
  send = Parsed<SendOptions>({"send", "-"});
  EXPECT_EQ(send.CommandText, "-");
  EXPECT_EQ(send.Timeout, std::chrono::seconds(30));
  EXPECT_EQ(send.Wait, ReplyWait::ByPrefix);

  // After '--' CLI11 reads no more options, so a command that begins with a dash can still be
  // given. 2.5 s becomes 2500 ms.
  send =
      Parsed<SendOptions>({"send", "--wait", "--timeout", "2.5", "--", "-x"});
  EXPECT_EQ(send.CommandText, "-x");
  EXPECT_EQ(send.Wait, ReplyWait::Always);
  EXPECT_EQ(send.Timeout, std::chrono::milliseconds(2500));

  EXPECT_EQ(Parsed<ListOptions>({"list", "--format", "json"}).Format,
            OutputFormat::Json);
  EXPECT_EQ(Parsed<CheckOptions>({"check"}).Format, OutputFormat::Text);

  stat = Parsed<StatOptions>({"stat", "--format", "prometheus", "--output",
                              "b.prom", "--watch", "0.5", "--cell-labels"});
  EXPECT_EQ(stat.Format, OutputFormat::Prometheus);
  EXPECT_EQ(stat.OutputPath, "b.prom");
  EXPECT_EQ(stat.Watch, std::chrono::milliseconds(500));
  EXPECT_TRUE(stat.CellLabels);

  TopOptions top = Parsed<TopOptions>({"top"});
  EXPECT_EQ(top.Interval, std::chrono::seconds(1));
  top = Parsed<TopOptions>({"top", "-i", "7", "--interval", "0.1"});
  EXPECT_EQ(top.Instance, "7");
  EXPECT_EQ(top.Interval, std::chrono::milliseconds(100));

  ServeOptions serve = Parsed<ServeOptions>({"serve"});
  EXPECT_EQ(serve.Listen, DefaultListenAddress);
  EXPECT_TRUE(serve.Instances.empty());
  EXPECT_EQ(serve.Limits.Connections, 64u);
  EXPECT_EQ(serve.Limits.IdleTime, std::chrono::seconds(10));
  serve = Parsed<ServeOptions>(
      {"serve", "--max-connections", "1000", "--idle-timeout", "2.5"});
  EXPECT_EQ(serve.Limits.Connections, 1000u);
  EXPECT_EQ(serve.Limits.IdleTime, std::chrono::milliseconds(2500));

  // An empty value after -i is kept as an entry of its own, for the instance without a suffix. It
  // must not be dropped or taken for no -i at all.
  serve = Parsed<ServeOptions>(
      {"serve", "-i", "7", "-i", "", "--listen", "[::1]:9"});
  EXPECT_EQ(serve.Instances, (std::vector<std::string>{"7", ""}));
  EXPECT_EQ(serve.Listen, "[::1]:9");
}

TEST(CliTest, EveryOptionInSecondsRefusesTheSameTexts) {
  const struct {
    const char* subcommand;
    const char* option;
  } options[] = {{"stat", "--watch"},
                 {"send", "--timeout"},
                 {"top", "--interval"},
                 {"serve", "--idle-timeout"}};
  for (const auto& [subcommand, option] : options) {
    // strtod would read nan, inf, 1e3 and 0x10 as numbers, so these rows hold the parser to plain
    // decimals. 1.25 is finer than tenths, and 99999999999 is beyond the upper limit of all four
    // options.
    for (const char* text :
         {"nan", "inf", "-1", "1e3", "1.25", "0x10", "", "99999999999"}) {
      // ":x" gives send the COMMAND it requires, so that its error is about the seconds. For the
      // other three it is one word too many, yet the seconds have to be reported first.
      const ParsedCommandLine parsed = Parse({subcommand, option, text, ":x"});
      EXPECT_EQ(parsed.ExitCodeValue, ExitUsage) << option << " " << text;
      EXPECT_NE(parsed.Err.find(std::string("in tenths at most: ") + text),
                std::string::npos)
          << parsed.Err;
    }
  }
}

TEST(CliTest, UsageErrorsExitWithTwoAndSayWhy) {
  // Several rows sit just outside a limit: 0.05 s is 50 ms against a least of 100 ms, 86400.1 s is
  // a tenth over 24 hours, and 3600.1 s is a tenth over one hour.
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
      {"serve", "--max-connections", "0"},
      {"serve", "--idle-timeout", "0"},
      {"stat", "--format", "xml"},
      {"list", "--format", "openmetrics"},  // stat only
      {"check", "-i"},
      {"send"},  // COMMAND missing
      {"send", "--wait", "--no-wait", ":x"},
      {"send", "--timeout", "-1", ":x"},
      {"send", "--timeout", "4000000.1", ":x"},
      {"top", "--interval", "0"},
      {"top", "--interval", "3600.1"},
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
    // A usage error has to fill Err alone: with Out empty, a script does not take the message for
    // output.
    EXPECT_FALSE(parsed.Run) << joined;
    EXPECT_EQ(parsed.ExitCodeValue, ExitUsage) << joined;
    EXPECT_FALSE(parsed.Err.empty()) << joined;
    EXPECT_TRUE(parsed.Out.empty()) << joined;
  }
  // Arguments echoed in an error show their control characters as escapes.
  EXPECT_NE(Parse({"stat", "--x\x1b[2J"}).Err.find("'--x\\x1b[2J'"),
            std::string::npos);
}

TEST(CliTest, ATypoIsAnsweredWithWhatWasProbablyMeant) {
  const struct {
    std::vector<const char*> args;
    const char* err;  // the whole first lines
  } cases[] = {
      {{"stats", "-i", "7"},
       "kovrelctl: unknown subcommand 'stats'; did you mean 'stat'?\n"
       "Subcommands: list, stat, send, check, top, serve, record, events, "
       "usage, "
       "history\n"
       "Run 'kovrelctl --help' for more information.\n"},
      {{"7"},
       "kovrelctl: unknown subcommand '7'\n"
       "Subcommands: list, stat, send, check, top, serve, record, events, "
       "usage, "
       "history\n"},
      {{}, "kovrelctl: a subcommand is required\nSubcommands: list, stat"},
      {{"stat", "--fromat", "json"},
       "kovrelctl: stat: unknown option '--fromat'; did you mean '--format'?\n"
       "Run 'kovrelctl stat --help' for more information.\n"},
      {{"stat", "--fromat=json"},
       "kovrelctl: stat: unknown option '--fromat'; did you mean '--format'?"},
      {{"stat", "7"},
       "kovrelctl: stat takes no argument '7'; name the instance with -i: "
       "kovrelctl stat -i 7\n"},
      {{"top", "7"}, "kovrelctl: top takes no argument '7'; name the instance"},
      {{"send", "-i", "7", ":a", "b"},
       "kovrelctl: send: unexpected argument 'b'\n"},
      {{"stat", "list"},
       "kovrelctl: stat: unexpected argument 'list' (one subcommand at a "
       "time)\n"},
      {{"--bogus"}, "kovrelctl: unknown option '--bogus'\n"},
      {{"-i", "x", "stat"},
       "kovrelctl: unknown option '-i' (a subcommand's options follow its "
       "name: kovrelctl SUBCOMMAND -i ...)\n"},
      {{"stat", "--format", "xml"}, "kovrelctl: --format: xml not in"},
      {{"stat", "-g", "SignalPercnt"},
       "kovrelctl: --get: no key 'SignalPercnt'; did you mean "
       "'SignalPercent'?"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    SCOPED_TRACE(parsed.Err);
    EXPECT_EQ(parsed.ExitCodeValue, ExitUsage);
    // rfind from position 0 can match only at the very start, so this is a starts-with test. A row
    // may therefore stop early, as the one for xml does before the rest of CLI11's own wording.
    EXPECT_EQ(parsed.Err.rfind(c.err, 0), 0u);
  }
}

TEST(CliTest, TakesAFullObjectNameForItsSuffix) {
  const struct {
    const char* given;
    const char* suffix;
  } cases[] = {
      {"Global\\BRAMLINK_IO7", "7"},
      {"BRAMLINK_IO7", "7"},
      {" BRAMLINK_IO7 ", "7"},  // trimmed first, as the console would
      {"BRAMLINK_IO", ""},
      {" 7 ", " 7 "},  // a suffix stays as given
      {"Global\\other", "Global\\other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // The rewriting is tested through both kinds of target, stat's single string and serve's list.
    // The second -i shows that the first value stays in front.
    EXPECT_EQ(Parsed<StatOptions>({"stat", "-i", c.given}).Instance, c.suffix);
    EXPECT_EQ(Parsed<ServeOptions>({"serve", "-i", c.given, "-i", "x"})
                  .Instances.front(),
              c.suffix);
  }
}

std::string FileText(const std::string& path) {
  // Binary mode keeps the bytes as they are on Windows too. A file that cannot be opened fails the
  // test and reads as empty text.
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

/// True when `text` holds `name` as a word of its own: between blanks,
/// quotes, commas, parentheses or line ends.
bool HoldsWord(const std::string& text, const std::string& name) {
  const std::string around = " '\",()=\n";
  // The search goes on after a hit inside a longer word: in "stats stat" the first "stat" is
  // followed by 's' and refused, while the second ends the text and counts.
  for (std::size_t at = text.find(name); at != std::string::npos;
       at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || around.find(text[at - 1]) != std::string::npos) &&
        (end == text.size() || around.find(text[end]) != std::string::npos)) {
      return true;
    }
  }
  return false;
}

TEST(CliTest, CompletionKnowsEverySubcommandOptionAndKey) {
  // The subcommands as the overview lists them, their options as each
  // one's help lists them: "  -i,--instance TEXT  ...".
  std::vector<std::string> names;
  // The names come from the help itself, so a new subcommand or option is demanded of the scripts
  // without a change here.
  std::istringstream overview(Parse({"--help"}).Out);
  std::string line;
  bool in_list = false;
  while (std::getline(overview, line)) {
    // The list runs from its heading to the next blank line. The heading has no indent, so the
    // third test skips it.
    if (line == "Subcommands:") in_list = true;
    if (in_list && line.empty()) break;
    if (!in_list || line.compare(0, 2, "  ") != 0) continue;
    const std::string subcommand = line.substr(2, line.find(' ', 2) - 2);
    names.push_back(subcommand);
    const char* args[] = {"kovrelctl", subcommand.c_str(), "--help"};
    std::istringstream help(ParseCommandLine(3, args).Out);
    while (std::getline(help, line)) {
      // Option lines are told by their indent and dash; positionals such as COMMAND and continued
      // descriptions fall through.
      if (line.compare(0, 3, "  -") != 0) continue;
      std::istringstream words(line.substr(2, line.find("  ", 2) - 2));
      std::string word;
      words >> word;  // "-i,--instance": the value's name follows apart
      // For "-i,--instance" the first round finds the comma at 2 and takes "-i"; the second starts
      // at 3, finds none and takes the rest. The body sets comma before the loop step reads it.
      for (std::size_t at = 0, comma; at < word.size(); at = comma + 1) {
        comma = word.find(',', at);
        if (comma == std::string::npos) comma = word.size();
        names.push_back(word.substr(at, comma - at));
      }
    }
  }
  // Guards against an empty pass: if the help's layout changed, the loops above could find
  // nothing, and the checks below would then hold for no names.
  EXPECT_GE(names.size(), 6u + 6u);
  for (const std::string& key : StatKeys()) names.push_back(key);
  for (const char* script : {"/kovrelctl.bash", "/kovrelctl.ps1"}) {
    const std::string text =
        FileText(KOVREL_COMPLETION_DIR + std::string(script));
    for (const std::string& name : names) {
      EXPECT_TRUE(HoldsWord(text, name)) << script << ": " << name;
    }
  }
}

TEST(CliTest, PicksKeysInEitherSpelling) {
  // Values of -g and --get add up in the order given. The snake_case signal_percent comes back as
  // SignalPercent, while instance stays as it is.
  EXPECT_EQ(
      Parsed<StatOptions>(
          {"stat", "-g", "signal_percent,NetworkName", "--get", "instance"})
          .Picked,
      (std::vector<std::string>{"SignalPercent", "NetworkName", "instance"}));
  EXPECT_FALSE(Parse({"stat", "-g", "Plmn", "--format", "json"}).Run);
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
        // Lines indented by two are passed over, the exit codes among them, so this holds the
        // remaining lines to the 78 columns that Wrapped keeps.
        EXPECT_LE(end - at, 78u) << parsed.Out.substr(at, end - at);
      }
    }
  }
  // Only the subcommand named first is built; the overview still has all.
  const ParsedCommandLine overview = Parse({"--help"});
  // Here argv[1] is an option, so no subcommand is singled out and all of them have to be built.
  for (const char* line :
       {"\n  list ", "\n  stat ", "\n  send ", "\n  check "}) {
    EXPECT_NE(overview.Out.find(line), std::string::npos) << line;
  }
  // These parts come from the option names, the option help and the paragraph below them.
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
  // Only the start is compared, since the version itself comes from the build.
  EXPECT_EQ(parsed.Out.rfind("kovrelctl ", 0), 0u);
}

}  // namespace
}  // namespace kovrel
