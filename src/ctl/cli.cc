#include "ctl/cli.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "ctl/seconds_text.h"
#include "io/code_page.h"
#include "io/control_escapes.h"

namespace kovrel {
namespace {

constexpr const char* ExitCodesText =
    "Exit codes:\n"
    "  0    success\n"
    "  1    an error on the standard streams or the system (its words on "
    "stderr)\n"
    "  2    usage error\n"
    "  3    no such instance\n"
    "  4    access denied (send needs WRITE)\n"
    "  5    the block is unusable "
    "(smaller than 984 bytes, or gone while being read)\n"
    "  6    timeout waiting for a reply\n"
    "  130  interrupted by Ctrl+C (ended by the signal, as a shell shows)";

constexpr const char* InstanceHelp =
    "Instance suffix, as the console's argument: blanks at either end are "
    "trimmed; none means the instance without a suffix";

const std::map<std::string, OutputFormat> FormatNames = {
    {"text", OutputFormat::Text},
    {"json", OutputFormat::Json},
    {"openmetrics", OutputFormat::OpenMetrics},
    {"prometheus", OutputFormat::Prometheus}};

/// Breaks each paragraph into lines of at most 78 columns at blanks; CLI11
/// prints footers as they are.
std::string Wrapped(const std::string& text) {
  std::string out, line;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    std::istringstream words(paragraph);
    std::string word;
    line.clear();
    while (words >> word) {
      if (!line.empty() && line.size() + 1 + word.size() > 78) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    out += line + "\n";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void AddFormat(CLI::App* sub, OutputFormat* format, bool metrics) {
  std::map<std::string, OutputFormat> names = FormatNames;
  if (!metrics) {
    names.erase("openmetrics");
    names.erase("prometheus");
  }
  std::vector<std::string> words;
  for (const auto& name : names) words.push_back(name.first);
  // By name only: a transformer from the names would take the enum's
  // numbers too ("--format 1" as json).
  sub->add_option_function<std::string>(
         "--format",
         [format, names](const std::string& name) { *format = names.at(name); },
         metrics ? "Output format: text, json, openmetrics or prometheus (the "
                   "text format that textfile collectors read)"
                 : "Output format: text or json")
      ->check(CLI::IsMember(words))
      ->option_text(metrics ? "text|json|openmetrics|prometheus" : "text|json");
}

constexpr const char* CellLabelsHelp =
    "Metrics: also bramlink_cell_info with the lac and cell_id labels (a "
    "new series at every cell change)";

/// An option that takes seconds, tenths allowed, from `least` to `most`:
/// every such option reads and refuses its text alike.
CLI::Option* AddSeconds(CLI::App* sub, const std::string& name,
                        std::chrono::milliseconds* target,
                        std::chrono::milliseconds least,
                        std::chrono::milliseconds most, const std::string& help,
                        const std::string& shown) {
  return sub
      ->add_option_function<std::string>(
          name,
          [target](const std::string& text) { *target = *ParseSeconds(text); },
          help)
      ->option_text(shown)
      ->check(CLI::Validator(
          [least, most](std::string& text) {
            const std::optional<std::chrono::milliseconds> seconds =
                ParseSeconds(text);
            return seconds && *seconds >= least && *seconds <= most
                       ? std::string()
                       : "SECONDS must be " + SecondsText(least) + " to " +
                             SecondsText(most) + ", in tenths at most: " + text;
          },
          "SECONDS"));
}

/// A usage error as kovrelctl writes it: the arguments it quotes may hold
/// control bytes, shown as escapes like every other text.
std::string ShownError(const std::string& message) {
  std::string shown, line;
  std::istringstream lines(message);
  while (std::getline(lines, line)) {
    shown += EscapeControls(NameToUtf8(line)) + "\n";
  }
  return shown;
}

ParsedCommandLine UsageError(const std::string& message) {
  ParsedCommandLine result;
  result.ExitCodeValue = ExitUsage;
  result.Err = message + "\nRun with --help for more information.\n";
  return result;
}

/// Every subcommand's options, each bound to its own parser; the one parsed
/// becomes the result.
struct BoundOptions {
  ListOptions List;
  StatOptions Stat;
  SendOptions Send;
  CheckOptions Check;
  TopOptions Top;
  ServeOptions Serve;
};

void AddListOptions(CLI::App* sub, BoundOptions* bound) {
  AddFormat(sub, &bound->List.Format, false);
}

void AddStatOptions(CLI::App* sub, BoundOptions* bound) {
  StatOptions& options = bound->Stat;
  sub->add_option("-i,--instance", options.Instance, InstanceHelp);
  AddFormat(sub, &options.Format, true);
  CLI::Option* watch = AddSeconds(
      sub, "--watch", &options.Watch, std::chrono::milliseconds(100),
      std::chrono::hours(24),
      "Print a snapshot every SECONDS (tenths allowed: 0.5) until Ctrl+C or "
      "--count; with --output, rewrite the file",
      "SECONDS");
  sub->add_option("--count", options.Count,
                  "With --watch: stop after N snapshots")
      ->option_text("N")
      ->check(CLI::Range(1u, 4294967295u))
      ->needs(watch);
  sub->add_option("--output", options.OutputPath,
                  "Replace FILE with each snapshot through a temporary file "
                  "and a rename, for a textfile collector; an absent "
                  "instance gives bramlink_up 0 (or \"up\": false)")
      ->option_text("FILE");
  sub->add_flag("--cell-labels", options.CellLabels, CellLabelsHelp);
}

void AddServeOptions(CLI::App* sub, BoundOptions* bound) {
  ServeOptions& options = bound->Serve;
  sub->add_option(
         "-i,--instance", options.Instances,
         "Serve this instance (repeatable); " + std::string(InstanceHelp))
      ->allow_extra_args(false);
  sub->add_option("--listen", options.Listen,
                  "Address to listen on, HOST:PORT (an IPv6 host in "
                  "brackets)")
      ->option_text(std::string("HOST:PORT (") + DefaultListenAddress + ")");
  sub->add_flag("--cell-labels", options.CellLabels, CellLabelsHelp);
}

void AddSendOptions(CLI::App* sub, BoundOptions* bound) {
  SendOptions& options = bound->Send;
  sub->add_option("-i,--instance", options.Instance, InstanceHelp);
  AddSeconds(sub, "--timeout", &options.Timeout, std::chrono::milliseconds(0),
             std::chrono::seconds(4000000),
             "Give up waiting for a reply after SECONDS; 0 waits without "
             "limit",
             "SECONDS (" + SecondsText(DefaultReplyLimit) + ")");
  CLI::Option* wait = sub->add_flag_callback(
      "--wait", [&options] { options.Wait = ReplyWait::Always; },
      "Wait for a reply even without a leading ':'");
  CLI::Option* no_wait = sub->add_flag_callback(
      "--no-wait", [&options] { options.Wait = ReplyWait::Never; },
      "Print whatever Reply holds at once, even after a leading ':'");
  wait->excludes(no_wait);
  sub->add_option("COMMAND", options.CommandText,
                  "The command line, or '-' to read command lines from "
                  "standard input")
      ->required();
}

void AddCheckOptions(CLI::App* sub, BoundOptions* bound) {
  sub->add_option("-i,--instance", bound->Check.Instance, InstanceHelp);
  AddFormat(sub, &bound->Check.Format, false);
}

void AddTopOptions(CLI::App* sub, BoundOptions* bound) {
  TopOptions& options = bound->Top;
  sub->add_option("-i,--instance", options.Instance, InstanceHelp);
  AddSeconds(sub, "--interval", &options.Interval,
             std::chrono::milliseconds(100), std::chrono::hours(1),
             "Seconds between two frames, tenths allowed",
             "SECONDS (" + SecondsText(TopOptions().Interval) + ")");
  sub->add_flag("--bits", options.Bits,
                "Rates in bit/s from the start (the b key switches)");
}

/// One subcommand: its line in the overview, the text below its options,
/// and what it adds to its parser. A new subcommand is one more entry.
struct SubcommandEntry {
  const char* Name;
  const char* Summary;
  const char* Details;
  void (*AddOptions)(CLI::App* sub, BoundOptions* bound);
  SubcommandOptions (*Parsed)(const BoundOptions& bound);
};

const SubcommandEntry Subcommands[] = {
    {"list", "List every instance this user can see",
     "Shows each instance's suffix, scope (global or local), the best access "
     "it grants, its size and its StructVersion and ProgramVersion when it "
     "can be read; on Linux also its owner and the processes that have it "
     "mapped.",
     AddListOptions,
     [](const BoundOptions& bound) -> SubcommandOptions { return bound.List; }},
    {"stat", "Print every header and statistics field of the block",
     "Attaches read-only and never writes the block. Fields are read until "
     "two reads in a row agree. --watch follows the instance: another host "
     "under the name is shown from its next snapshot on. text: one "
     "'Field: value' line per field in "
     "raw units (UpSpeed is bytes per second). json: one object per "
     "snapshot, snake_case keys from the block's field names plus "
     "schema_version, time, instance, up and consistent "
     "(docs/kovrelctl-stat.schema.json). prometheus: the text format that "
     "textfile collectors read; openmetrics: the same metrics with units, "
     "ending with '# EOF'. An absent instance gives up false or "
     "bramlink_up 0 (and exit code 3). A watch that has seen the instance "
     "goes on while it is gone ('block: gone', up false) and follows a new "
     "host under the name; with --output the file is rewritten from the "
     "start. A block that shrank ends a watch with exit code 5.",
     AddStatOptions,
     [](const BoundOptions& bound) -> SubcommandOptions { return bound.Stat; }},
    {"send", "Hand one command line to the manager and print its reply",
     "COMMAND is relayed as the console relays a line: refused when it has "
     "100 bytes or more, a NUL, a line end or Ctrl+Z, or nothing but "
     "blanks; Reply cleared first, Command written with its NUL, nothing "
     "else touched; needs WRITE access. Kovrel's programs take turns on an "
     "instance: a send waits for another one's exchange to end, within its "
     "--timeout. A COMMAND that begins with ':' waits for the reply, "
     "looking after 1, 2, 4, ... ms and then every 100 ms; the reply is "
     "printed as one line with control characters escaped. With '-' each "
     "line of standard input is one command (blank lines are skipped) and "
     "each reply is printed as soon as it arrives; each line goes to the "
     "host under the name at that moment. Ctrl+C ends a wait.",
     AddSendOptions,
     [](const BoundOptions& bound) -> SubcommandOptions { return bound.Send; }},
    {"check", "Explain which access the console would get, and why",
     "Shows each of the console's six tries (global name before local; "
     "ALL, WRITE, READ) with its outcome in words, the resulting access "
     "mode, and on Linux the processes that have the block mapped.",
     AddCheckOptions,
     [](const BoundOptions& bound) -> SubcommandOptions {
       return bound.Check;
     }},
    {"top", "A live view of the connection, in place, for a person",
     "Needs a terminal; for a pipe or a file use 'stat --watch'. Shows the "
     "connection, the signal with its range, both rates with their graphs "
     "and peaks, whether the host still counts, and a log of events; "
     "follows a host that goes and comes back. Keys: q or Ctrl+C quit, ':' "
     "types a command for the host (Enter sends it, Esc drops it), r resets "
     "the peaks, ? shows the keys. Colours unless NO_COLOR is set. SIGTERM, "
     "SIGHUP or a closed terminal end it with 128 plus the signal's "
     "number.",
     AddTopOptions,
     [](const BoundOptions& bound) -> SubcommandOptions { return bound.Top; }},
    {"serve", "Serve the metrics over HTTP for Prometheus to scrape",
     "GET /metrics reads every instance afresh at each scrape and answers in "
     "the Prometheus text format, or in OpenMetrics when the scraper asks for "
     "it; GET / links to it. Without -i every instance that list finds is "
     "served, looked up again at each scrape; each -i names one that is "
     "served with bramlink_up 0 while it is absent. "
     "bramlink_heartbeat_age_seconds is the time since the host's "
     "ProcessCounter was last seen to change; on Linux bramlink_mappers "
     "counts the other processes that map the block (a newcomer within "
     "10 s). SIGTERM or Ctrl+C ends it with 0. Default address: "
     "127.0.0.1:19984.",
     AddServeOptions,
     [](const BoundOptions& bound) -> SubcommandOptions {
       return bound.Serve;
     }},
};

/// The entry argv[1] names, or null: then every subcommand is built, for
/// the overview and for CLI11's own errors. Building only the one chosen
/// spares a run the parsers it never uses; CLI11 takes a subcommand only by
/// its exact name, so the choice is the same as its own.
const SubcommandEntry* NamedFirst(int argc, const char* const* argv) {
  if (argc < 2) return nullptr;
  for (const SubcommandEntry& entry : Subcommands) {
    if (std::strcmp(argv[1], entry.Name) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine result;
  BoundOptions bound;

  CLI::App app(
      "kovrelctl: the Bramlink block's statistics, commands and instances,\n"
      "for scripts and monitoring.",
      "kovrelctl");
  app.set_version_flag("--version", std::string("kovrelctl ") + KOVREL_VERSION);
  // At most one; none is told after parsing, so that an unknown option is
  // named as such rather than taken for a missing subcommand.
  app.require_subcommand(0, 1);
  app.footer(
      Wrapped("Output is UTF-8 with LF line ends, written at every line end, "
              "the same in every locale. "
              "Block texts are decoded from the ANSI code page; "
              "text output shows control characters as escapes (\\n, \\xHH).\n"
              "Run 'kovrelctl SUBCOMMAND --help' "
              "for the options of one subcommand.") +
      "\n\n" + ExitCodesText);

  const SubcommandEntry* named = NamedFirst(argc, argv);
  std::vector<std::pair<const SubcommandEntry*, CLI::App*>> built;
  for (const SubcommandEntry& entry : Subcommands) {
    if (named != nullptr && named != &entry) continue;
    CLI::App* sub = app.add_subcommand(entry.Name, entry.Summary);
    sub->footer(Wrapped(entry.Details) + "\n\n" + ExitCodesText);
    entry.AddOptions(sub, &bound);
    built.emplace_back(&entry, sub);
  }

  std::ostringstream out, err;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, out, err);
    result.Out = out.str();
    result.Err = ShownError(err.str());
    result.ExitCodeValue = code == 0 ? ExitSuccess : ExitUsage;
    return result;
  }
  if (app.get_subcommands().empty())
    return UsageError("A subcommand is required");
  for (const auto& [entry, sub] : built) {
    if (sub->parsed()) result.Options = entry->Parsed(bound);
  }
  // Expositions one after another are no exposition: a parser stops at the
  // first "# EOF" or refuses the rest.
  // (Into --output each exposition replaces the last.)
  const StatOptions* stat = std::get_if<StatOptions>(&result.Options);
  if (stat != nullptr && stat->Format == OutputFormat::OpenMetrics &&
      stat->Watch.count() != 0 && stat->OutputPath.empty()) {
    return UsageError(
        "--format openmetrics cannot be combined with --watch on standard "
        "output: a reader takes one exposition per scrape");
  }
  result.Run = true;
  return result;
}

}  // namespace kovrel
