#include "ctl/cli.h"

#include <CLI/CLI.hpp>
#include <map>
#include <sstream>

namespace kovrel {
namespace {

constexpr const char* ExitCodesText =
    "Exit codes:\n"
    "  0    success\n"
    "  1    an error on the standard streams or the system\n"
    "  2    usage error\n"
    "  3    no such instance\n"
    "  4    access denied (send needs WRITE)\n"
    "  5    the block is unusable "
    "(smaller than 984 bytes, or gone while being read)\n"
    "  6    timeout waiting for a reply\n"
    "  130  interrupted by Ctrl+C";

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

CLI::App* AddSubcommand(CLI::App& app, const char* name,
                        const std::string& description,
                        const std::string& details) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->footer(Wrapped(details) + "\n\n" + ExitCodesText);
  return sub;
}

void AddFormat(CLI::App* sub, OutputFormat* format, bool metrics) {
  std::map<std::string, OutputFormat> names = FormatNames;
  if (!metrics) {
    names.erase("openmetrics");
    names.erase("prometheus");
  }
  sub->add_option("--format", *format,
                  metrics ? "Output format: text, json, openmetrics or "
                            "prometheus (the text format that textfile "
                            "collectors read)"
                          : "Output format: text or json")
      ->transform(CLI::CheckedTransformer(names))
      ->option_text(metrics ? "text|json|openmetrics|prometheus" : "text|json");
}

constexpr const char* CellLabelsHelp =
    "Metrics: also bramlink_cell_info with the lac and cell_id labels (a "
    "new series at every cell change)";

}  // namespace

std::optional<unsigned> ParseTenths(const std::string& text) {
  unsigned long long tenths = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    tenths = tenths * 10 + static_cast<unsigned>(text[i] - '0');
    if (tenths > 100000000ull) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  tenths *= 10;
  if (i < text.size()) {
    if (text[i] != '.' || i + 2 != text.size() || text[i + 1] < '0' ||
        text[i + 1] > '9') {
      return std::nullopt;
    }
    tenths += static_cast<unsigned>(text[i + 1] - '0');
  }
  return static_cast<unsigned>(tenths);
}

namespace {

/// --watch: 0.1 to 86400 seconds in tenths.
void AddWatch(CLI::App* stat, CtlOptions& options) {
  CLI::Option* watch =
      stat->add_option_function<std::string>(
              "--watch",
              [&options](const std::string& text) {
                options.WatchTenths = *ParseTenths(text);
              },
              "Print a snapshot every SECONDS (tenths allowed: 0.5) until "
              "Ctrl+C or --count; with --output, rewrite the file")
          ->option_text("SECONDS")
          ->check(CLI::Validator(
              [](std::string& text) {
                const std::optional<unsigned> tenths = ParseTenths(text);
                return tenths && *tenths >= 1 && *tenths <= 864000
                           ? std::string()
                           : "SECONDS must be 0.1 to 86400, in tenths at "
                             "most: " +
                                 text;
              },
              "SECONDS"));
  stat->add_option("--count", options.Count,
                   "With --watch: stop after N snapshots")
      ->option_text("N")
      ->check(CLI::Range(1u, 4294967295u))
      ->needs(watch);
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine result;
  CtlOptions& options = result.Options;

  CLI::App app(
      "kovrelctl: the Bramlink block's statistics, commands and instances,\n"
      "for scripts and monitoring.",
      "kovrelctl");
  app.set_version_flag("--version", std::string("kovrelctl ") + KOVREL_VERSION);
  app.require_subcommand(1);
  app.footer(
      Wrapped("Output is UTF-8 with LF line ends, written at every line end, "
              "the same in every locale. "
              "Block texts are decoded from the ANSI code page; "
              "text output shows control characters as escapes (\\n, \\xHH).\n"
              "Run 'kovrelctl SUBCOMMAND --help' "
              "for the options of one subcommand.") +
      "\n\n" + ExitCodesText);

  CLI::App* list = AddSubcommand(
      app, "list", "List every instance this user can see",
      "Shows each instance's suffix, scope (global or local), the best access "
      "it grants, its size and its StructVersion and ProgramVersion when it "
      "can be read; on Linux also its owner and the processes that have it "
      "mapped.");
  AddFormat(list, &options.Format, false);

  CLI::App* stat = AddSubcommand(
      app, "stat", "Print every header and statistics field of the block",
      "Attaches read-only and never writes the block. Fields are read until "
      "two reads in a row agree. text: one 'Field: value' line per field in "
      "raw units (UpSpeed is bytes per second). json: one object per "
      "snapshot, snake_case keys from the block's field names plus "
      "schema_version, time, instance, up and consistent "
      "(docs/kovrelctl-stat.schema.json). prometheus: the text format that "
      "textfile collectors read; openmetrics: the same metrics with units, "
      "ending with '# EOF'. An absent instance gives up false or "
      "bramlink_up 0 (and exit code 3); with --output and --watch the file "
      "is rewritten until Ctrl+C, following a replaced host.");
  stat->add_option("-i,--instance", options.Instance, InstanceHelp);
  AddFormat(stat, &options.Format, true);
  AddWatch(stat, options);
  stat->add_option("--output", options.OutputPath,
                   "Replace FILE with each snapshot through a temporary file "
                   "and a rename, for a textfile collector; an absent "
                   "instance gives bramlink_up 0 (or \"up\": false)")
      ->option_text("FILE");
  stat->add_flag("--cell-labels", options.CellLabels, CellLabelsHelp);

  CLI::App* serve = AddSubcommand(
      app, "serve", "Serve the metrics over HTTP for Prometheus to scrape",
      std::string("GET /metrics reads every instance afresh at each scrape "
                  "and answers in the Prometheus text format, or in "
                  "OpenMetrics when the scraper asks for it; GET / links to "
                  "it. Without -i every instance that list finds is served, "
                  "looked up again at each scrape; each -i names one that is "
                  "served with bramlink_up 0 while it is absent. "
                  "bramlink_heartbeat_age_seconds is the time since the "
                  "host's ProcessCounter was last seen to change; on Linux "
                  "bramlink_mappers counts the other processes that map the "
                  "block (a newcomer within 10 s). SIGTERM or Ctrl+C ends it "
                  "with 0. Default address: ") +
          DefaultListenAddress + ".");
  serve
      ->add_option(
          "-i,--instance", options.Instances,
          "Serve this instance (repeatable); " + std::string(InstanceHelp))
      ->allow_extra_args(false);
  serve
      ->add_option("--listen", options.Listen,
                   "Address to listen on, HOST:PORT (an IPv6 host in "
                   "brackets)")
      ->option_text(std::string("HOST:PORT (") + DefaultListenAddress + ")");
  serve->add_flag("--cell-labels", options.CellLabels, CellLabelsHelp);

  CLI::App* send = AddSubcommand(
      app, "send", "Hand one command line to the manager and print its reply",
      "COMMAND is relayed as the console relays a line: refused when it has "
      "100 bytes or more or a NUL, Reply cleared first, Command written with "
      "its NUL, nothing else touched; needs WRITE access. A COMMAND that "
      "begins with ':' waits for the reply, polling every 100 ms; the reply "
      "is printed as one line with control characters escaped. With '-' each "
      "line of standard input is one command (blank lines are skipped) and "
      "each reply is printed as soon as it arrives. Ctrl+C ends a wait.");
  send->add_option("-i,--instance", options.Instance, InstanceHelp);
  send->add_option("--timeout", options.TimeoutSeconds,
                   "Give up waiting for a reply after SECONDS; 0 waits "
                   "without limit")
      ->option_text("SECONDS (30)")
      ->check(CLI::Range(0u, 4000000u));
  CLI::Option* wait = send->add_flag_callback(
      "--wait", [&options] { options.Wait = ReplyWait::Always; },
      "Wait for a reply even without a leading ':'");
  CLI::Option* no_wait = send->add_flag_callback(
      "--no-wait", [&options] { options.Wait = ReplyWait::Never; },
      "Print whatever Reply holds at once, even after a leading ':'");
  wait->excludes(no_wait);
  send->add_option("COMMAND", options.CommandText,
                   "The command line, or '-' to read command lines from "
                   "standard input")
      ->required();

  CLI::App* check = AddSubcommand(
      app, "check", "Explain which access the console would get, and why",
      "Shows each of the console's six tries (global name before local; "
      "ALL, WRITE, READ) with its outcome in words, the resulting access "
      "mode, and on Linux the processes that have the block mapped.");
  check->add_option("-i,--instance", options.Instance, InstanceHelp);
  AddFormat(check, &options.Format, false);

  std::ostringstream out, err;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, out, err);
    result.Out = out.str();
    result.Err = err.str();
    result.ExitCodeValue = code == 0 ? ExitSuccess : ExitUsage;
    return result;
  }
  if (list->parsed()) options.Command = Subcommand::List;
  if (stat->parsed()) options.Command = Subcommand::Stat;
  if (send->parsed()) options.Command = Subcommand::Send;
  if (check->parsed()) options.Command = Subcommand::Check;
  if (serve->parsed()) options.Command = Subcommand::Serve;
  result.Run = true;
  return result;
}

}  // namespace kovrel
