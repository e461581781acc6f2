// The recording on disk: one SQLite database holding the instances' looks
// (kept for a while), their usage rolled up by hour and by day (kept much
// longer), and their events. The schema carries a version; an older one is
// migrated when a recorder opens it, a newer one is left untouched.
#ifndef KOVREL_CTL_RECORD_RECORD_STORE_H_
#define KOVREL_CTL_RECORD_RECORD_STORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ctl/record/calendar.h"
#include "ctl/record/interval_usage.h"
#include "ctl/record/link_events.h"
#include "ctl/record/sample.h"
#include "ctl/record/sqlite_db.h"

namespace kovrel {

/// The schema this program writes and reads.
constexpr int RecordSchemaVersion = 2;
/// DatabaseError::code() of a database whose schema is newer than ours.
constexpr int NewerSchemaCode = 1001;
/// DatabaseError::code() of a file that holds no recording yet (readers).
constexpr int NoRecordingCode = 1002;

/// How long rows are kept, in days; 0 keeps them for good.
struct Retention {
  int SampleDays = 7;
  int HourDays = 400;
  int EventDays = 400;
  // Days are kept for good: a year of them is a few kilobytes.
};

/// One instance's look of one round, with what it adds.
struct StoredLook {
  std::int64_t Instance = 0;
  Sample Look;
  IntervalUsage Usage;
  std::vector<LinkEvent> Events;
  CivilDate Day;  // the local day the look's interval ends in
};

/// One day's or one hour's sums.
struct UsageRow {
  std::string Day;         // "YYYY-MM-DD" for a day
  std::int64_t Start = 0;  // the hour's first second, for an hour
  IntervalUsage Usage;
};

struct StoredEvent {
  std::int64_t Id = 0;   // grows with each event stored
  std::string Instance;  // the suffix, as the system spells it
  LinkEvent Event;
};

class RecordStore {
 public:
  /// For the one recorder: creates the file (and its folder), migrates an
  /// older schema. Throws DatabaseError.
  static std::unique_ptr<RecordStore> OpenForWriting(const std::string& file,
                                                     int busy_ms = 5000);
  /// For usage, events, history and serve, beside a running recorder; any
  /// schema up to ours. A lock is waited for `busy_ms` at most.
  static std::unique_ptr<RecordStore> OpenForReading(const std::string& file,
                                                     int busy_ms = 5000);

  /// The instance's number, made when new (writing only).
  std::int64_t InstanceId(const std::string& suffix);
  std::optional<std::int64_t> FindInstance(const std::string& suffix);
  /// Every recorded suffix, sorted.
  std::vector<std::string> Instances();

  /// What was last stored of the instance, to go on from after a restart.
  LastSeen LastOf(std::int64_t instance);

  /// One round, in one transaction: each look, its usage added to its hour
  /// and day, and its events. All or nothing.
  void Store(const std::vector<StoredLook>& looks);

  /// Deletes what `retention` no longer keeps, as of `now`.
  void Prune(std::int64_t now, const Retention& retention);

  /// The days from `first` to `last` (texts "YYYY-MM-DD") that have rows.
  std::vector<UsageRow> Days(std::int64_t instance, const std::string& first,
                             const std::string& last);
  /// The first and last look's times, if any.
  std::optional<std::pair<std::int64_t, std::int64_t>> TimeSpan(
      std::int64_t instance);

  /// Events with an id above `after_id` and a time of at least `since`, of
  /// every instance or of one.
  std::vector<StoredEvent> Events(std::int64_t after_id, std::int64_t since,
                                  std::optional<std::int64_t> instance);

  /// How many events of each kind were ever stored, pruned ones included
  /// (since the counts were kept).
  std::map<std::string, std::int64_t> EventCounts(std::int64_t instance);

  /// The looks from `since` up to `until` (both included), oldest first.
  void ForEachLook(std::int64_t instance, std::int64_t since,
                   std::int64_t until,
                   const std::function<void(const Sample&)>& each);
  /// Of the looks from `since` to `until`, only the last of each `step`
  /// seconds ending at `until`, oldest first: one query that seeks each
  /// step's last look instead of reading every look between.
  void ForEachLastLook(std::int64_t instance, std::int64_t since,
                       std::int64_t until, std::int64_t step,
                       const std::function<void(const Sample&)>& each);

  /// The connection itself, for tests and the benchmark.
  Database& database() { return *db_; }

 private:
  RecordStore(std::unique_ptr<Database> db, int schema);

 public:
  ~RecordStore();

 private:
  void Migrate();

  std::unique_ptr<Database> db_;
  int schema_;
  // Store's statements, prepared at its first call: a round is a handful
  // of rows, and preparing them again each time would cost as much.
  struct StoreStatements;
  std::unique_ptr<StoreStatements> store_statements_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORD_STORE_H_
