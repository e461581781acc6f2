/*
 * Declares the command line of the recording subcommands and parses the sizes and times they take.
 * RecordSubcommands hands out names, help texts and setup functions; a setup function ties options
 * to fields of one shared RecordOptions, which are filled when the command line is parsed. That
 * object must therefore outlive the parsing. Times are only checked here and stay text, since
 * their meaning depends on the clock and calendar at the run, while a quota is stored as a number
 * of KB.
 */
#include "ctl/record/record_cli.h"

#include <CLI/CLI.hpp>
#include <map>

#include "io/rounding.h"

namespace kovrel {
namespace {

constexpr const char* InstanceHelp =
    "Instance suffix, as the console's argument: blanks at either end are "
    "trimmed";

constexpr const char* DatabaseHelp =
    "The recording's database; default: ~/.local/state/kovrel/record.db "
    "($XDG_STATE_HOME), /var/lib/kovrel/record.db for root, "
    "%LOCALAPPDATA%\\Kovrel\\record.db on Windows";

void AddDatabase(CLI::App* sub, RecordOptions* options) {
  sub->add_option("--db", options->Database, DatabaseHelp)->option_text("PATH");
}

// The map supplies both the accepted words and the help's choice list, so the two cannot differ. A
// map is sorted, so text and json are shown as json|text.
void AddFormat(CLI::App* sub, RecordFormat* format,
               const std::map<std::string, RecordFormat>& names,
               const std::string& help) {
  std::vector<std::string> words;
  std::string shown;
  for (const auto& name : names) {
    words.push_back(name.first);
    shown += (shown.empty() ? "" : "|") + name.first;
  }
  sub->add_option_function<std::string>(
         "--format",
         [format, names](const std::string& name) { *format = names.at(name); },
         help)
      ->check(CLI::IsMember(words))
      ->option_text(shown);
}

void AddOneInstance(CLI::App* sub, RecordOptions* options) {
  sub->add_option_function<std::string>(
      "-i,--instance",
      [options](const std::string& suffix) { options->Instance = suffix; },
      InstanceHelp);
}

// Returns the option so that the caller can attach its check; AddSince itself accepts any text.
CLI::Option* AddSince(CLI::App* sub, RecordOptions* options, const char* help) {
  return sub->add_option("--since", options->Since, help)->option_text("TIME");
}

// A CLI11 validator answers with an empty string to accept and with the message to refuse.
CLI::Validator TimeCheck() {
  return CLI::Validator(
      [](std::string& text) {
        // Only the form matters here, so the instant 0 and plain UTC stand in for the real clock
        // and calendar and the parsed value is dropped. The text has to go through ParseTimePoint
        // again to get the true instant.
        const FixedOffsetCalendar utc;
        return ParseTimePoint(text, 0, utc)
                   ? std::string()
                   : "not a time (2026-12-17, 2026-12-17 10:00, "
                     "2026-12-17T10:00:00Z, or a span back such as 12h or "
                     "7d): " +
                         text;
      },
      "TIME");
}

void AddRecordOptions(CLI::App* sub, RecordOptions* options) {
  // An option bound to a vector would otherwise take every word that follows it. With extra
  // arguments off each -i takes one suffix, and several are given as -i A -i B.
  sub->add_option("-i,--instance", options->Instances,
                  std::string("Record this instance (repeatable); without "
                              "-i every instance listed, each kept once "
                              "seen. ") +
                      InstanceHelp)
      ->allow_extra_args(false);
  AddDatabase(sub, options);
  // The 10 in the option text is only shown in the help; the value used without --every is the one
  // EverySeconds already holds, so a new default must be changed in both places.
  sub->add_option("--every", options->EverySeconds, "Seconds between two looks")
      ->option_text("SECONDS (10)")
      ->check(CLI::Range(1u, 86400u));
  sub->add_option("--keep-samples", options->Keep.SampleDays,
                  "Days each look is kept; 0 keeps them for good")
      ->option_text("DAYS (7)")
      ->check(CLI::Range(0, 100000));
  sub->add_option("--keep-hours", options->Keep.HourDays,
                  "Days the hourly sums and the events are kept; 0 keeps "
                  "them for good (daily sums are always kept)")
      ->option_text("DAYS (400)")
      ->check(CLI::Range(0, 100000))
      ->each([options](const std::string&) {
        options->Keep.EventDays = options->Keep.HourDays;
      });
}

void AddEventsOptions(CLI::App* sub, RecordOptions* options) {
  sub->add_option_function<std::string>(
      "-i,--instance",
      [options](const std::string& suffix) { options->Instance = suffix; },
      std::string("Only this instance's events; without -i every "
                  "instance's. ") +
          InstanceHelp);
  AddDatabase(sub, options);
  AddSince(sub, options, "Only events from TIME on (default: all kept)")
      ->check(TimeCheck());
  sub->add_flag("--follow", options->Follow,
                "Go on printing events as the recorder stores them, until "
                "Ctrl+C");
  AddFormat(sub, &options->Format,
            {{"text", RecordFormat::Text}, {"json", RecordFormat::Json}},
            "Output format: text, or json (one object a line)");
}

void AddUsageOptions(CLI::App* sub, RecordOptions* options) {
  AddOneInstance(sub, options);
  AddDatabase(sub, options);
  // The cycle options are the same ones AddRecordingOptions offers, but here they do not depend on
  // --db, since usage has a default database.
  AddCycleOptions(sub, &options->CycleDay, &options->QuotaKB);
  sub->add_option("--cycles", options->Cycles,
                  "Show this many cycles, the current one last")
      ->option_text("N (1)")
      ->check(CLI::Range(1u, 1200u));
  AddFormat(sub, &options->Format,
            {{"text", RecordFormat::Text}, {"json", RecordFormat::Json}},
            "Output format: text, or json (one object a cycle, a line each)");
}

void AddHistoryOptions(CLI::App* sub, RecordOptions* options) {
  AddOneInstance(sub, options);
  AddDatabase(sub, options);
  AddSince(sub, options, "From TIME on (default: 24 hours back)")
      ->check(TimeCheck());
  sub->add_option("--until", options->Until, "Up to TIME (default: now)")
      ->option_text("TIME")
      ->check(TimeCheck());
  AddFormat(sub, &options->Format,
            {{"csv", RecordFormat::Csv}, {"json", RecordFormat::Json}},
            "Output format: csv (a header line, then a look a line), or json "
            "(one object a line)");
  // Runs when the options are declared, before any parsing, so a --format on the command line
  // still overrides it.
  options->Format = RecordFormat::Csv;
}

}  // namespace

// Each entry holds a name, a one-line summary, the long help and a setup function. The functions
// capture the pointer, not the options, and nothing is added to a CLI::App until the caller runs
// them.
std::vector<RecordSubcommand> RecordSubcommands(RecordOptions* options) {
  return {
      {"record", "Keep a record of the link in a database, until stopped",
       "Looks at each instance every --every seconds and keeps what it "
       "finds in an SQLite database: the state (as stat and serve name it, "
       "but \"denied\" for access_denied) and every field, for --keep-samples "
       "days; "
       "the volume moved, the time online and the signal summed by hour "
       "(--keep-hours) and by local day (kept for good); and the events. A "
       "counter that goes back (the host started again) or wraps is counted "
       "so that usage never goes backwards or counts twice. One recorder "
       "per database (exit code 7 for a second one). A clock that goes back "
       "pauses the record until it passes the last look again; nothing "
       "stored is changed. Ctrl+C ends it; a kill loses at most the round "
       "being written.",
       [options](CLI::App* sub) { AddRecordOptions(sub, options); }},
      {"events", "Print the link's events from the recording",
       "Events: host_gone, host_back, host_replaced, stalled, resumed, "
       "denied, unusable, starting, failed, online, offline, network (name or "
       "PLMN), cell "
       "(LAC/cell id), radio_mode and message, each with what it was before "
       "and after. text: one line each, local time; json: one object a "
       "line (docs/kovrelctl-stat.schema.json).",
       [options](CLI::App* sub) { AddEventsOptions(sub, options); }},
      {"usage", "Volume, time online and signal per day and billing cycle",
       "From the recording: per local day and per billing cycle the volume "
       "moved, the time online, the signal's average and its time in the "
       "bands (excellent >= -70 dBm, good to -85, fair to -100, poor "
       "below); for the current cycle the projection to its end at the "
       "pace so far and, with --quota, the share used. Without -i the "
       "only instance recorded (with several, the message names them).",
       [options](CLI::App* sub) { AddUsageOptions(sub, options); }},
      {"history", "Export recorded looks as CSV or JSON",
       "Every look kept from --since to --until, oldest first: time, "
       "instance, state, consistent and every field (texts decoded from the "
       "ANSI code page), for a bug report, a spreadsheet or bramlink-sim "
       "--replay. Without -i the only instance recorded (with several, the "
       "message names them).",
       [options](CLI::App* sub) { AddHistoryOptions(sub, options); }},
  };
}

// Splits the text into a number and a unit and returns units of 1000 bytes; nullopt means it is no
// size. 10G gives 10 * 1e9 / 1000 = 10000000, and a bare 2000 is bytes and gives 2. Zero is a
// valid result here; the --quota check refuses it.
std::optional<std::int64_t> ParseSizeKB(const std::string& given) {
  std::string text;
  for (char c : given) {
    // Spaces are dropped wherever they stand, so "10 GB" reads as "10GB".
    if (c != ' ') text.push_back(c);
  }
  std::size_t digits = 0;
  // Takes digits and points only. A sign ends the scan at once, so "-5G" has no digits and is
  // refused below.
  while (
      digits < text.size() &&
      ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) {
    ++digits;
  }
  // The limit of 20 characters also keeps std::stod far from a range error, which it would report
  // by throwing.
  if (digits == 0 || digits > 20) return std::nullopt;
  const std::string number = text.substr(0, digits);
  // With two points std::stod would quietly read "1.2.3" as 1.2, and on a lone point it would
  // throw.
  if (number.find('.') != number.rfind('.') || number == ".") {
    return std::nullopt;
  }
  const double value = std::stod(number);
  // Units are matched by exact case, so "g" or "mb" is refused. Plain letters are decimal and the
  // "iB" forms binary: 1.5GiB is 1610612.736 KB before rounding, 1.5GB is 1500000.
  static const std::map<std::string, double> Units = {{"", 1},
                                                      {"B", 1},
                                                      {"k", 1e3},
                                                      {"K", 1e3},
                                                      {"kB", 1e3},
                                                      {"KB", 1e3},
                                                      {"M", 1e6},
                                                      {"MB", 1e6},
                                                      {"G", 1e9},
                                                      {"GB", 1e9},
                                                      {"T", 1e12},
                                                      {"TB", 1e12},
                                                      {"KiB", 1024.0},
                                                      {"MiB", 1048576.0},
                                                      {"GiB", 1073741824.0},
                                                      {"TiB", 1099511627776.0}};
  const auto unit = Units.find(text.substr(digits));
  if (unit == Units.end()) return std::nullopt;
  // From 2^52 on every double is whole, so the bound holds before rounding
  // as after it, and keeps the rounding within its range.
  const double kb = value * unit->second / 1000.0;
  // Twenty nines followed by T would come to about 1e29, far beyond an int64, and are refused here
  // rather than converted.
  if (!(kb < 9e15)) return std::nullopt;
  return RoundToInt64(kb);
}

namespace {

// Reads exactly count digits starting at a position. On failure the value is left as it was. There
// is no overflow check, so callers keep count small: two for clock fields and at most seven for a
// span.
bool Digits(const std::string& text, std::size_t at, std::size_t count,
            int* value) {
  // Makes the function usable on text of any length; callers rely on it instead of measuring the
  // text first.
  if (at + count > text.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

// Takes a span back from now, a day, or a day with a time, and returns seconds since 1970 in UTC.
// The calendar is used only where no zone is given. With now at 1000000, "12h" gives 1000000 -
// 43200 = 956800. Anything left over after a complete form makes the text invalid.
std::optional<std::int64_t> ParseTimePoint(const std::string& text,
                                           std::int64_t now,
                                           const Calendar& calendar) {
  // A span back: digits and one unit.
  static const std::map<char, std::int64_t> Spans = {
      {'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
  // A date form does not end in one of these letters, so a text that fails as a span falls through
  // to the date check and is refused there.
  if (text.size() >= 2 && Spans.count(text.back()) != 0) {
    int count = 0;
    // Eight characters leave at most seven digits, which fit an int; the product is 64 bits wide
    // because the span lengths are.
    if (text.size() <= 8 && Digits(text, 0, text.size() - 1, &count)) {
      return now - count * Spans.at(text.back());
    }
  }
  CivilDate date;
  if (text.size() < 10 || !ParseDate(text.substr(0, 10), &date)) {
    return std::nullopt;
  }
  // A day alone means its first second on the given calendar, for --until as well as for --since,
  // so --until 2026-12-17 does not reach into that day's hours.
  if (text.size() == 10) return calendar.StartOf(date);
  int hour = 0, minute = 0, second = 0;
  // The length is tested before the character at 13 is read. The shortest text that passes is 16
  // long, as "2026-12-17 10:00"; seconds are optional, hours and minutes are not.
  if ((text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, &hour) ||
      text.size() < 16 || text[13] != ':' || !Digits(text, 14, 2, &minute) ||
      hour > 23 || minute > 59) {
    return std::nullopt;
  }
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    // 60 is let through for a leap second and runs on into the next minute: 23:59:60 gives the
    // same instant as 00:00:00 of the following day.
    if (!Digits(text, at + 1, 2, &second) || second > 60) return std::nullopt;
    at += 3;
  }
  const std::int64_t clock = hour * 3600 + minute * 60 + second;
  // What follows the clock decides how it is read: nothing for the calendar's time, Z for UTC, or
  // an offset such as +02:00. The position is 16 without seconds and 19 with them, so substr stays
  // within the text.
  const std::string zone = text.substr(at);
  if (zone.empty()) {
    // Local: the day's start plus the clock, which is off by the summer
    // time shift only on the night it happens.
    return calendar.StartOf(date) + clock;
  }
  // With a zone given the day is counted in UTC directly; going through the calendar would apply
  // the local offset as well.
  const std::int64_t utc = date.DayNumber() * 86400 + clock;
  if (zone == "Z" || zone == "z") return utc;
  int zone_hours = 0, zone_minutes = 0;
  // The length must be exactly 6, which also makes reading zone[3] valid and refuses trailing
  // text.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
      !Digits(zone, 1, 2, &zone_hours) || zone[3] != ':' ||
      !Digits(zone, 4, 2, &zone_minutes)) {
    return std::nullopt;
  }
  const std::int64_t offset = zone_hours * 3600 + zone_minutes * 60;
  // A clock ahead of UTC shows a later time, so its offset is taken off: 10:00 at +02:00 is 10:00
  // - 7200 seconds, which is 08:00 UTC.
  return zone[0] == '+' ? utc - offset : utc + offset;
}

// Serves both usage and the views that read a recording. The pointers are written during parsing,
// so what they point to must live until then; without --quota the optional keeps its value.
void AddCycleOptions(CLI::App* sub, int* cycle_day,
                     std::optional<std::int64_t>* quota_kb) {
  sub->add_option("--cycle-day", *cycle_day,
                  "Day of the month a billing cycle starts on; a shorter "
                  "month starts it on its last day")
      ->option_text("N (1)")
      ->check(CLI::Range(1, 31));
  sub->add_option_function<std::string>(
         "--quota",
         [quota_kb](const std::string& text) { *quota_kb = ParseSizeKB(text); },
         "Volume allowed per cycle, such as 10G or 500MB (decimal; KiB to "
         "TiB binary)")
      ->option_text("SIZE")
      ->check(CLI::Validator(
          [](std::string& text) {
            // A quota of zero is refused along with unreadable text, so code that divides by a
            // quota from the command line does not meet a zero.
            const std::optional<std::int64_t> kb = ParseSizeKB(text);
            return kb && *kb > 0 ? std::string()
                                 : "not a size (10G, 500MB, 1.5GiB): " + text;
          },
          "SIZE"));
}

// For commands where the recording is an extra: --db has no default here, and the help text for it
// comes from the caller.
void AddRecordingOptions(CLI::App* sub, std::string* database, int* cycle_day,
                         std::optional<std::int64_t>* quota_kb,
                         const std::string& db_help) {
  CLI::Option* db = sub->add_option("--db", *database, db_help);
  db->option_text("PATH");
  AddCycleOptions(sub, cycle_day, quota_kb);
  // Looked up by name, so AddCycleOptions must have run first; get_option throws for an option
  // that is not there. With needs, --cycle-day or --quota without --db is an error in the command
  // line instead of being silently ignored.
  sub->get_option("--cycle-day")->needs(db);
  sub->get_option("--quota")->needs(db);
}

}  // namespace kovrel
