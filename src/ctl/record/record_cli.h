// The command lines of record, events, usage and history: their options and
// help texts, handed to kovrelctl's parser as subcommands of their own.
#ifndef KOVREL_CTL_RECORD_RECORD_CLI_H_
#define KOVREL_CTL_RECORD_RECORD_CLI_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ctl/record/record_store.h"

namespace CLI {
class App;
}

namespace kovrel {

enum class RecordFormat { Text, Json, Csv };

struct RecordOptions {
  std::string Command;                  // record, events, usage or history
  std::vector<std::string> Instances;   // record: none means every listed
  std::optional<std::string> Instance;  // the others: one, as given
  std::string Database;                 // --db, as given; empty: the default
  unsigned EverySeconds = 10;
  Retention Keep;
  std::string Since, Until;  // as given; empty: the default
  bool Follow = false;
  RecordFormat Format = RecordFormat::Text;
  int CycleDay = 1;
  unsigned Cycles = 1;
  std::optional<std::int64_t> QuotaKB;
};

/// One subcommand of the recorder: its line in the overview, the text below
/// its options, and what it adds to its parser.
struct RecordSubcommand {
  const char* Name;
  const char* Summary;
  const char* Details;
  std::function<void(CLI::App*)> AddOptions;
};

/// record, events, usage and history, for kovrelctl's command line; each
/// binds its options to `options`.
std::vector<RecordSubcommand> RecordSubcommands(RecordOptions* options);

/// --cycle-day and --quota, for usage and for serve's recorded series.
void AddCycleOptions(CLI::App* sub, int* cycle_day,
                     std::optional<std::int64_t>* quota_kb);

/// --db PATH (described by `db_help`), then --cycle-day and --quota, which
/// need it: how a view (serve, top) is pointed at a recording.
void AddRecordingOptions(CLI::App* sub, std::string* database, int* cycle_day,
                         std::optional<std::int64_t>* quota_kb,
                         const std::string& db_help);

/// "10G", "500 MB", "1.5GiB", "800k": kB (1000 bytes, as the block counts);
/// the k, M, G and T prefixes are decimal, KiB to TiB binary; a bare number
/// is bytes. Nothing for any other text.
std::optional<std::int64_t> ParseSizeKB(const std::string& text);

/// A point in time for --since and --until, in seconds since 1970: an RFC
/// 3339 time ("2026-12-17T10:00:00Z", or with an offset), a local time
/// ("2026-12-17 10:00" or with seconds), a local day ("2026-12-17", its
/// start), or a span back from `now` ("90s", "30m", "12h", "7d").
std::optional<std::int64_t> ParseTimePoint(const std::string& text,
                                           std::int64_t now,
                                           const Calendar& calendar);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORD_CLI_H_
