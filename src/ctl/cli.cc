/*
 * Turns argv into the options of one subcommand, or into help, version or usage-error text with an
 * exit code. ParseCommandLine first refuses an unknown first word, then builds CLI11 parsers from
 * the Subcommands table and the recorder's own list, and lets CLI11 fill one shared BoundOptions
 * through the pointers the Add functions handed it. After the parse, the part that belongs to the
 * parsed subcommand is copied into the result. Usage errors go through UsageError, so they share
 * one prefix, one escaping and one closing hint.
 */
#include "ctl/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "ctl/closest_name.h"
#include "ctl/formats.h"
#include "ctl/instances.h"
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
    "  7    the recording's database is in use (another recorder, or "
    "locked)\n"
    "  8    the recording's database cannot be written (read-only, disk "
    "full)\n"
    "  9    the recording's database cannot be used (missing, damaged, or "
    "from a newer kovrelctl)\n"
    "  130  interrupted by Ctrl+C (ended by the signal, as a shell shows)";

constexpr const char* InstanceHelp =
    "Instance suffix, as the console's argument: blanks at either end are "
    "trimmed; none means the instance without a suffix. A full object name "
    "as list shows it (Global\\BRAMLINK_IO7, BRAMLINK_IO7) stands for its "
    "suffix";

/// -i of every subcommand: a full object name is taken for its suffix.
template <typename Target>
CLI::Option* AddInstance(CLI::App* sub, Target* target,
                         const std::string& help = InstanceHelp) {
  // Target is a std::string for one instance, or a vector of them for serve. The transform
  // rewrites each value in place before it is stored; the empty string it returns is CLI11's sign
  // for accepted, so no instance text is refused here. "BRAMLINK_IO7" becomes "7", while " 7 "
  // keeps its blanks.
  return sub->add_option("-i,--instance", *target, help)
      ->transform(CLI::Validator(
          [](std::string& given) {
            given = SuffixOfArgument(given);
            return std::string();
          },
          ""));
}

const std::map<std::string, OutputFormat> FormatNames = {
    {"text", OutputFormat::Text},
    {"json", OutputFormat::Json},
    {"openmetrics", OutputFormat::OpenMetrics},
    {"prometheus", OutputFormat::Prometheus}};

/// Breaks each paragraph into lines of at most 78 columns at blanks; CLI11
/// prints footers as they are.
std::string Wrapped(const std::string& text) {
  std::string out, line;
  std::size_t at = 0;
  // One round per paragraph, from at to its line end. An empty paragraph still adds a line end, so
  // blank lines survive.
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line.clear();
    for (std::size_t word = at; word < end;) {
      word = text.find_first_not_of(" \t\r\f\v", word);
      if (word == std::string::npos || word >= end) break;
      // The search for the next blank does not stop at a line end, so without the limit a
      // paragraph's last word would run into the next paragraph.
      std::size_t stop = std::min(text.find_first_of(" \t\r\f\v", word), end);
      const std::size_t size = stop - word;
      // The blank before the word counts too: at 70 columns a word of 7 makes 70 + 1 + 7 = 78 and
      // fits, one of 8 makes 79 and starts a new line. A word longer than 78 gets a line to itself
      // and is not cut. Sizes are bytes, which equal columns only for ASCII text.
      if (!line.empty() && line.size() + 1 + size > 78) {
        out += line + "\n";
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line.append(text, word, size);
      word = stop;
    }
    out += line + "\n";
    at = end + 1;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

/// `details` above the exit codes as `app`'s help footer, wrapped only when
/// help is shown: CLI11 joins the callback's text, a line end and the fixed
/// text. `details` outlives the parser (a literal).
void SetFooter(CLI::App* app, const char* details) {
  app->footer([details] { return Wrapped(details) + "\n"; });
  app->footer(std::string(ExitCodesText));
}

CLI::Option* AddFormat(CLI::App* sub, OutputFormat* format, bool metrics) {
  // A copy, since the shorter choice without metrics must not change the shared names. The
  // callback captures it by value too, because it runs after this function has returned.
  std::map<std::string, OutputFormat> names = FormatNames;
  if (!metrics) {
    names.erase("openmetrics");
    names.erase("prometheus");
  }
  std::vector<std::string> words;
  // These words feed the IsMember check, which CLI11 runs before the callback, so names.at() there
  // does not meet an unknown name.
  for (const auto& name : names) words.push_back(name.first);
  // By name only: a transformer from the names would take the enum's
  // numbers too ("--format 1" as json).
  return sub
      ->add_option_function<std::string>(
          "--format",
          [format, names](const std::string& name) {
            *format = names.at(name);
          },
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
  // CLI11 runs the check before the callback, and only for that reason may the callback
  // dereference ParseSeconds without a test of its own. The target is written during the parse and
  // must outlive it.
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
            // Both ends of the range are allowed. With --watch, 0.1 passes as exactly 100 ms, 0.05
            // is refused, and so is 86400.1, a tenth over the 24 hours.
            return seconds && *seconds >= least && *seconds <= most
                       ? std::string()
                       : "SECONDS must be " + SecondsText(least) + " to " +
                             SecondsText(most) + ", in tenths at most: " + text;
          },
          "SECONDS"));
}

/// A usage error as kovrelctl writes it: prefixed like every error of the
/// program, the arguments it quotes shown with control bytes as escapes
/// like every other text, and where to read more.
ParsedCommandLine UsageError(const std::string& message,
                             const std::string& subcommand = "") {
  ParsedCommandLine result;
  result.ExitCodeValue = ExitUsage;
  std::string line;
  // Only the first line gets the program's prefix. The message is split at its line ends before
  // escaping, so that breaks put in on purpose, such as the one before the list of subcommands,
  // stay breaks.
  std::istringstream lines("kovrelctl: " + message);
  while (std::getline(lines, line)) {
    result.Err += EscapeControls(NameToUtf8(line)) + "\n";
  }
  result.Err += "Run 'kovrelctl " +
                (subcommand.empty() ? std::string() : subcommand + " ") +
                "--help' for more information.\n";
  return result;
}

/// " did you mean 'x'?" when one of `known` is near `typed`, else "".
std::string DidYouMean(const std::string& typed,
                       const std::vector<std::string>& known) {
  const std::string near = ClosestName(typed, known);
  return near.empty() ? "" : "; did you mean '" + near + "'?";
}

/// Every name an option of `app` answers to, with its dashes.
std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  // A positional such as send's COMMAND has neither long nor short names, so it is not offered as
  // a suggestion.
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      names.push_back("--" + name);
    }
    for (const std::string& name : option->get_snames()) {
      names.push_back("-" + name);
    }
  }
  return names;
}

/// Every subcommand's options, each bound to its own parser; the one parsed
/// becomes the result.
struct BoundOptions {
  // The parsers hold pointers into these members, so the object has to stay where it is until
  // CLI11 has finished. The members start with their defaults, some of which the help texts read
  // and show.
  ListOptions List;
  StatOptions Stat;
  SendOptions Send;
  CheckOptions Check;
  TopOptions Top;
  ServeOptions Serve;
  RecordOptions Record;
};

void AddListOptions(CLI::App* sub, BoundOptions* bound) {
  AddFormat(sub, &bound->List.Format, false);
}

void AddStatOptions(CLI::App* sub, BoundOptions* bound) {
  StatOptions& options = bound->Stat;
  AddInstance(sub, &options.Instance);
  CLI::Option* format = AddFormat(sub, &options.Format, true);
  CLI::Option* watch = AddSeconds(
      sub, "--watch", &options.Watch, std::chrono::milliseconds(100),
      std::chrono::hours(24),
      "Print a snapshot every SECONDS (tenths allowed: 0.5) until Ctrl+C or "
      "--count; with --output, rewrite the file",
      "SECONDS");
  // needs() makes --count without --watch a usage error. The range starts at 1, so 0 cannot be
  // given to mean no limit, and it ends at the largest 32-bit unsigned value.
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
  // The option may be repeated and each value may hold several keys: "-g
  // signal_percent,NetworkName --get instance" ends as SignalPercent, NetworkName, instance. CLI11
  // splits at the commas and checks each key by itself, so the callback sees only keys that
  // StatKeyOf knows, and stores the spelling it returns. excludes() refuses --get together with
  // --format.
  sub->add_option_function<std::vector<std::string>>(
         "-g,--get",
         [&options](const std::vector<std::string>& names) {
           for (const std::string& name : names) {
             options.Picked.push_back(StatKeyOf(name));
           }
         },
         "Print only the values of these keys of the text (or JSON) "
         "snapshot, one line each in the order given, for scripts: -g "
         "SignalPercent,NetworkName; an absent value is an empty line")
      ->option_text("KEY[,KEY...]")
      ->delimiter(',')
      ->check(CLI::Validator(
          [](std::string& name) {
            if (!StatKeyOf(name).empty()) return std::string();
            const std::string near = ClosestName(name, StatKeys());
            return "no key '" + name + "'" +
                   (near.empty() ? std::string()
                                 : "; did you mean '" + near + "'?");
          },
          "KEY"))
      ->excludes(format);
  sub->add_flag("--mappers", options.Mappers,
                "Also count the processes other than Kovrel's own that map "
                "the block (its host): a look at every process; unknown "
                "where some process may not be looked at");
}

void AddServeOptions(CLI::App* sub, BoundOptions* bound) {
  ServeOptions& options = bound->Serve;
  // The target is a vector, so each -i adds one entry. allow_extra_args(false) holds each -i to a
  // single value; otherwise a vector option would also take the bare words after it as instances.
  AddInstance(sub, &options.Instances,
              "Serve this instance (repeatable); " + std::string(InstanceHelp))
      ->allow_extra_args(false);
  sub->add_option("--listen", options.Listen,
                  "Address to listen on, HOST:PORT (an IPv6 host in "
                  "brackets)")
      ->option_text(std::string("HOST:PORT (") + DefaultListenAddress + ")");
  sub->add_flag("--cell-labels", options.CellLabels, CellLabelsHelp);
  sub->add_option("--web.config.file", options.WebConfigFile,
                  "TLS and basic authentication from this file in the "
                  "Prometheus web configuration format (tls_server_config, "
                  "basic_auth_users); read once at start-up; the Windows "
                  "build has neither")
      ->option_text("FILE");
  // The default in parentheses is read from the options themselves, so the help follows when it
  // changes. This has to happen before the parse, while the field still holds the default.
  sub->add_option("--max-connections", options.Limits.Connections,
                  "Connections held at once; a newcomer beyond them closes "
                  "the one that has waited longest for a request")
      ->option_text("N (" + std::to_string(options.Limits.Connections) + ")")
      ->check(CLI::Range(1, 100000));
  AddSeconds(sub, "--idle-timeout", &options.Limits.IdleTime,
             std::chrono::milliseconds(100), std::chrono::hours(1),
             "Close a connection that has not sent its next whole request "
             "within SECONDS",
             "SECONDS (" + SecondsText(options.Limits.IdleTime) + ")");
  AddRecordingOptions(
      sub, &options.Database, &options.CycleDay, &options.QuotaKB,
      "Add the series of the recording that kovrelctl record keeps in "
      "PATH (read only, afresh at each scrape): the billing cycle's "
      "volume, the quota used, and cell, network and radio mode changes");
}

void AddSendOptions(CLI::App* sub, BoundOptions* bound) {
  SendOptions& options = bound->Send;
  AddInstance(sub, &options.Instance);
  // Zero is within the range here, since it stands for no limit; --watch, --interval and
  // --idle-timeout start at 100 ms instead.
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
  // CLI11 makes an exclusion mutual, so one call refuses the pair in either order. With neither
  // flag, Wait keeps its default.
  wait->excludes(no_wait);
  // Without dashes in its name the option is positional. ExtraArgument looks for such an option to
  // tell that send does take an argument.
  sub->add_option("COMMAND", options.CommandText,
                  "The command line, or '-' to read command lines from "
                  "standard input")
      ->required();
}

void AddCheckOptions(CLI::App* sub, BoundOptions* bound) {
  AddInstance(sub, &bound->Check.Instance);
  AddFormat(sub, &bound->Check.Format, false);
}

void AddTopOptions(CLI::App* sub, BoundOptions* bound) {
  TopOptions& options = bound->Top;
  AddInstance(sub, &options.Instance);
  AddSeconds(sub, "--interval", &options.Interval,
             std::chrono::milliseconds(100), std::chrono::hours(1),
             "Seconds between two frames, tenths allowed",
             "SECONDS (" + SecondsText(TopOptions().Interval) + ")");
  sub->add_flag("--bits", options.Bits,
                "Rates in bit/s from the start (the b key switches)");
  AddRecordingOptions(
      sub, &options.Database, &options.CycleDay, &options.QuotaKB,
      "Show the billing cycle's usage that kovrelctl record keeps in PATH "
      "(read only, every 10 s), with --quota the share used, and start the "
      "graphs with what it recorded of their window");
}

/// One subcommand: its line in the overview, the text below its options,
/// and what it adds to its parser. A new subcommand is one more entry.
struct SubcommandEntry {
  // Name is what the user types and what NamedFirst compares. AddOptions and Parsed have to deal
  // with the same member of BoundOptions: one has it filled by the parser, the other copies it out
  // afterwards, and a mismatch would hand back untouched defaults.
  const char* Name;
  const char* Summary;
  const char* Details;
  void (*AddOptions)(CLI::App* sub, BoundOptions* bound);
  SubcommandOptions (*Parsed)(const BoundOptions& bound);
};

// The order here is the order in the help and in the list that usage errors show. Entries are kept
// by address, which works because the table is static. The lambdas capture nothing, so they
// convert to plain function pointers.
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
  // Only argv[1] is looked at. An option in front, as in "kovrelctl --help", matches no entry, and
  // so the overview gets every subcommand.
  for (const SubcommandEntry& entry : Subcommands) {
    if (std::strcmp(argv[1], entry.Name) == 0) return &entry;
  }
  return nullptr;
}

std::vector<std::string> SubcommandNames() {
  std::vector<std::string> names;
  for (const SubcommandEntry& entry : Subcommands) names.push_back(entry.Name);
  // RecordSubcommands needs an object to bind its options to; only the names are taken here, so
  // nothing is parsed into this one.
  RecordOptions unused;
  for (const RecordSubcommand& entry : RecordSubcommands(&unused)) {
    names.push_back(entry.Name);
  }
  return names;
}

std::string SubcommandList() {
  std::string list;
  for (const std::string& name : SubcommandNames()) {
    list += (list.empty() ? "" : ", ") + name;
  }
  return "Subcommands: " + list;
}

/// The first argument nothing took, told as a person would want to hear it:
/// an option that is not one (and the one probably meant), or a bare
/// argument where an instance was probably meant.
ParsedCommandLine ExtraArgument(const CLI::App& app, const CLI::App* sub) {
  // Before the subcommand, or after it.
  if (!app.remaining().empty()) sub = nullptr;
  const CLI::App& where = sub != nullptr ? *sub : app;
  const std::vector<std::string> extras =
      sub != nullptr ? sub->remaining() : app.remaining();
  // The caller comes here only after CLI11 reported leftovers, so there is a first one; on an
  // empty list front() would be undefined.
  const std::string& extra = extras.front();
  const std::string name = sub != nullptr ? sub->get_name() : "";
  if (!extra.empty() && extra[0] == '-') {
    // Cuts off an attached value so that the names can be compared: "--fromat=json" gives
    // "--fromat". Without a '=' find returns npos and the whole text is kept.
    const std::string option = extra.substr(0, extra.find('='));
    std::string message = (sub != nullptr ? name + ": " : "") +
                          "unknown option '" + option + "'" +
                          DidYouMean(option, OptionNames(where));
    // The hint is for a short option before the subcommand, as in "-i x stat". "--bogus" is left
    // out by its second dash, a lone "-" by its length.
    if (sub == nullptr && option.size() > 1 && option[1] != '-') {
      message +=
          " (a subcommand's options follow its name: kovrelctl "
          "SUBCOMMAND " +
          option + " ...)";
    }
    return UsageError(message, name);
  }
  if (sub == nullptr) return UsageError("unexpected argument '" + extra + "'");
  // Only where no argument is expected at all: send's COMMAND is one.
  bool names_instance = false, takes_arguments = false;
  // Finds out whether the subcommand has -i at all and whether it has a positional. stat has only
  // the first, send has both, list has neither.
  for (const CLI::Option* option : sub->get_options()) {
    if (option->check_lname("instance")) names_instance = true;
    if (!option->nonpositional()) takes_arguments = true;
  }
  const std::vector<std::string> subcommands = SubcommandNames();
  const bool is_subcommand = std::find(subcommands.begin(), subcommands.end(),
                                       extra) != subcommands.end();
  // All three have to hold for the suggestion. "stat 7" gets "-i 7" proposed; "send :a b" does
  // not, because COMMAND is a positional; "stat list" does not, because list is itself a
  // subcommand and the message then says that only one goes at a time.
  if (names_instance && !takes_arguments && !is_subcommand) {
    // "kovrelctl stat 7", as the console takes "kovrel 7".
    return UsageError(name + " takes no argument '" + extra +
                          "'; name the instance with -i: kovrelctl " + name +
                          " -i " + extra,
                      name);
  }
  return UsageError(name + ": unexpected argument '" + extra + "'" +
                        (is_subcommand ? " (one subcommand at a time)" : ""),
                    name);
}

}  // namespace

// Works in four steps: refuse an unknown first word, build the parsers, parse, and copy out the
// chosen options with a last check of their combination. Run is set only just before the final
// return, so each earlier return leaves it false and the caller prints Out and Err instead of
// running anything.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine result;
  BoundOptions bound;

  // A first word that names no subcommand is a typo, or an instance given as
  // to the console.
  const std::vector<std::string> names = SubcommandNames();
  // Words that begin with a dash are left to CLI11. "stats" ends here with 'stat' suggested, and
  // "7" ends here without a suggestion.
  if (argc >= 2 && argv[1][0] != '-' &&
      std::find(names.begin(), names.end(), argv[1]) == names.end()) {
    const std::string typed = argv[1];
    const std::string near = DidYouMean(typed, SubcommandNames());
    return UsageError("unknown subcommand '" + typed + "'" + near + "\n" +
                      SubcommandList());
  }

  CLI::App app(
      "kovrelctl: the Bramlink block's statistics, commands and instances,\n"
      "for scripts and monitoring.",
      "kovrelctl");
  // CLI11 reports --version and --help by throwing, so both come out in the ParseError branch
  // below with code 0.
  app.set_version_flag("--version", std::string("kovrelctl ") + KOVREL_VERSION);
  // At most one; none is told after parsing, so that an unknown option is
  // named as such rather than taken for a missing subcommand.
  app.require_subcommand(0, 1);
  SetFooter(&app,
            "Output is UTF-8 with LF line ends, written at every line end, "
            "the same in every locale. "
            "Block texts are decoded from the ANSI code page; "
            "text output shows control characters as escapes (\\n, \\xHH).\n"
            "Run 'kovrelctl SUBCOMMAND --help' "
            "for the options of one subcommand.");

  const SubcommandEntry* named = NamedFirst(argc, argv);
  // The recorder's subcommands come from its own room.
  const std::vector<RecordSubcommand> recorder =
      RecordSubcommands(&bound.Record);
  const RecordSubcommand* named_record = nullptr;
  for (const RecordSubcommand& entry : recorder) {
    if (argc >= 2 && std::strcmp(argv[1], entry.Name) == 0) {
      // Points into recorder, so that vector must not change while the pointer is in use.
      named_record = &entry;
    }
  }
  std::vector<std::pair<const SubcommandEntry*, CLI::App*>> built;
  for (const SubcommandEntry& entry : Subcommands) {
    // With "stat" first, only stat is built here and nothing in the loop for the recorder; with
    // "record" first, nothing is built here; with no known name first, both loops build all their
    // entries.
    if ((named != nullptr && named != &entry) || named_record != nullptr) {
      continue;
    }
    CLI::App* sub = app.add_subcommand(entry.Name, entry.Summary);
    SetFooter(sub, entry.Details);
    entry.AddOptions(sub, &bound);
    built.emplace_back(&entry, sub);
  }
  std::vector<std::pair<const RecordSubcommand*, CLI::App*>> built_record;
  for (const RecordSubcommand& entry : recorder) {
    if ((named != nullptr || named_record != nullptr) &&
        named_record != &entry) {
      continue;
    }
    CLI::App* sub = app.add_subcommand(entry.Name, entry.Summary);
    SetFooter(sub, entry.Details);
    // No BoundOptions is passed: these entries were made with the address of bound.Record, and all
    // of them share that one object.
    entry.AddOptions(sub);
    built_record.emplace_back(&entry, sub);
  }

  try {
    // The handler for ExtrasError has to come before the one for its base class ParseError, or it
    // would not be reached.
    app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    // What nothing took is still there to be told in words of our own.
    const CLI::App* chosen = nullptr;
    // At most one subcommand can have been parsed, so the two loops find one or none. None leaves
    // chosen null, and the leftovers are then the program's own.
    for (const auto& [entry, sub] : built) {
      if (sub->parsed()) chosen = sub;
    }
    for (const auto& [entry, sub] : built_record) {
      if (sub->parsed()) chosen = sub;
    }
    return ExtraArgument(app, chosen);
  } catch (const CLI::ParseError& error) {
    // exit() writes help or version text to out and returns 0 for them. For a real error the text
    // in err is dropped, since UsageError builds the message from error.what() in kovrelctl's own
    // form.
    std::ostringstream out, err;
    const int code = app.exit(error, out, err);
    if (code == 0) {
      result.Out = out.str();
      result.ExitCodeValue = ExitSuccess;
      return result;
    }
    // Looked up so that the closing hint names the help of the subcommand in which the error
    // arose.
    std::string subcommand;
    for (const auto& [entry, sub] : built) {
      if (sub->parsed()) subcommand = entry->Name;
    }
    for (const auto& [entry, sub] : built_record) {
      if (sub->parsed()) subcommand = entry->Name;
    }
    return UsageError(error.what(), subcommand);
  }
  // A bare "kovrelctl" gets here: nothing was left over and nothing failed, since
  // require_subcommand allows zero.
  if (app.get_subcommands().empty()) {
    return UsageError("a subcommand is required\n" + SubcommandList());
  }
  for (const auto& [entry, sub] : built) {
    // Parsed returns by value, so the result does not depend on bound, which ends with this
    // function.
    if (sub->parsed()) result.Options = entry->Parsed(bound);
  }
  for (const auto& [entry, sub] : built_record) {
    if (sub->parsed()) {
      // The recorder's subcommands share one options type, so the type alone does not tell which
      // was typed. Command has to be set before the copy on the next line, or the result would
      // lack it.
      bound.Record.Command = entry->Name;
      result.Options = bound.Record;
    }
  }
  // Expositions one after another are no exposition: a parser stops at the
  // first "# EOF" or refuses the rest.
  // (Into --output each exposition replaces the last.)
  const StatOptions* stat = std::get_if<StatOptions>(&result.Options);
  // A --watch that was given is at least 100 ms, so a count of zero means it was not. A single
  // OpenMetrics snapshot therefore passes, and so does a watch that writes to a file.
  if (stat != nullptr && stat->Format == OutputFormat::OpenMetrics &&
      stat->Watch.count() != 0 && stat->OutputPath.empty()) {
    return UsageError(
        "--format openmetrics cannot be combined with --watch on standard "
        "output: a reader takes one exposition per scrape",
        "stat");
  }
  result.Run = true;
  return result;
}

}  // namespace kovrel
