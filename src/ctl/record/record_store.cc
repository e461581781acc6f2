/*
 * Keeps the recording in an SQLite database: single looks, usage summed by hour and by day, link
 * events and their counts. The writer opens the file, checks its schema version, switches to a
 * write-ahead log and migrates, while a reader takes older schemas as they are. Store writes a
 * batch of looks with their sums and events in one transaction, so the tables agree with each
 * other. The columns for block fields and usage sums come from two tables, BlockFields and
 * UsageColumns, and the SQL text, the binding and the reading walk them in the same order.
 */
#include "ctl/record/record_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <utility>

#include "ctl/formats.h"
#include "host/field_table.h"

namespace kovrel {
namespace {

/// The usage sums, as columns of the hours and the days.
struct UsageColumn {
  const char* Name;
  // Plain function pointers; the lambdas in the macro capture nothing and so convert to them.
  std::int64_t (*Get)(const IntervalUsage&);
  void (*Set)(IntervalUsage*, std::int64_t);
};

// Accessors are used instead of a pointer to member, because a member here may be an array element
// such as BandSeconds[BandGood], which a pointer to member cannot name.
#define KOVREL_USAGE_COLUMN(name, member)                       \
  UsageColumn {                                                 \
    name, [](const IntervalUsage& u) { return u.member; },      \
        [](IntervalUsage* u, std::int64_t v) { u->member = v; } \
  }

// The names are part of the stored schema. The first migration builds its tables from this list,
// so an entry changed here shows up in new databases but not in existing ones, which need a
// migration step of their own.
const UsageColumn UsageColumns[] = {
    KOVREL_USAGE_COLUMN("volume_kb", VolumeKB),
    KOVREL_USAGE_COLUMN("online_seconds", OnlineSeconds),
    KOVREL_USAGE_COLUMN("covered_seconds", CoveredSeconds),
    KOVREL_USAGE_COLUMN("signal_seconds", SignalSeconds),
    KOVREL_USAGE_COLUMN("signal_dbm_seconds", SignalDbmSeconds),
    KOVREL_USAGE_COLUMN("excellent_seconds", BandSeconds[BandExcellent]),
    KOVREL_USAGE_COLUMN("good_seconds", BandSeconds[BandGood]),
    KOVREL_USAGE_COLUMN("fair_seconds", BandSeconds[BandFair]),
    KOVREL_USAGE_COLUMN("poor_seconds", BandSeconds[BandPoor]),
};

#undef KOVREL_USAGE_COLUMN

std::string UsageColumnsDefinition() {
  std::string sql;
  for (const UsageColumn& column : UsageColumns) {
    // The comma comes first, since the text is appended after the key columns. There is no
    // default, so an insert has to supply every sum, as AddUsageSql does.
    sql += std::string(", ") + column.Name + " INTEGER NOT NULL";
  }
  return sql;
}

/// The block's fields as the samples' columns, walked from the field table.
std::string FieldColumnsDefinition() {
  std::string sql;
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) continue;
    // Text fields get BLOB columns, whose affinity leaves values unconverted. The columns may be
    // NULL, unlike the others in samples, for looks that had no block to read.
    sql += ", " + JsonKey(field.Name) +
           (field.Kind == FieldKind::Text ? " BLOB" : " INTEGER");
  }
  return sql;
}

// Must keep the same filter and order as Store and LookFromRow, which count columns by position
// and not by name.
std::string FieldColumnNames() {
  std::string sql;
  for (const BlockField& field : BlockFields) {
    if (InSnapshot(field)) sql += ", " + JsonKey(field.Name);
  }
  return sql;
}

/// Each schema version's step from the one before; [0] makes version 1.
std::vector<std::string> Migrations() {
  // steps[v] leads from version v to v + 1, so the list needs as many entries as
  // RecordSchemaVersion says. A step that databases have already taken is not run on them again; a
  // change to the schema belongs in a new entry at the end. The key (instance, time) also rules
  // out two looks of one instance at the same second, and WITHOUT ROWID keeps the rows in key
  // order, which the time range queries rely on for speed.
  return {
      "CREATE TABLE instances(id INTEGER PRIMARY KEY,"
      " suffix BLOB NOT NULL UNIQUE);"
      "CREATE TABLE samples(instance INTEGER NOT NULL REFERENCES instances,"
      " time INTEGER NOT NULL, state TEXT NOT NULL,"
      " consistent INTEGER NOT NULL, usage_volume_kb INTEGER NOT NULL,"
      " usage_online_seconds INTEGER NOT NULL" +
          FieldColumnsDefinition() +
          ", PRIMARY KEY(instance, time)) WITHOUT ROWID;"
          "CREATE TABLE hours(instance INTEGER NOT NULL REFERENCES instances,"
          " start INTEGER NOT NULL" +
          UsageColumnsDefinition() +
          ", PRIMARY KEY(instance, start)) WITHOUT ROWID;"
          "CREATE TABLE days(instance INTEGER NOT NULL REFERENCES instances,"
          " day TEXT NOT NULL" +
          UsageColumnsDefinition() +
          ", PRIMARY KEY(instance, day)) WITHOUT ROWID;"
          "CREATE TABLE events(id INTEGER PRIMARY KEY,"
          " instance INTEGER NOT NULL REFERENCES instances,"
          " time INTEGER NOT NULL, kind TEXT NOT NULL, before TEXT NOT NULL,"
          " after TEXT NOT NULL);"
          "CREATE INDEX events_by_time ON events(time);",
      // Counts of each kind that pruning never lowers, for counters.
      "CREATE TABLE event_counts(instance INTEGER NOT NULL REFERENCES"
      " instances, kind TEXT NOT NULL, count INTEGER NOT NULL,"
      " PRIMARY KEY(instance, kind)) WITHOUT ROWID;"
      "INSERT INTO event_counts SELECT instance, kind, count(*) FROM events"
      " GROUP BY instance, kind;",
  };
}

int UserVersion(Database& db) {
  // SQLite keeps this number in the file header and reports 0 for a new database, which here means
  // that no tables have been made.
  Statement query(db, "PRAGMA user_version");
  query.Step();
  return static_cast<int>(query.Int(0));
}

void RefuseNewer(int version) {
  if (version > RecordSchemaVersion) {
    throw DatabaseError(
        NewerSchemaCode,
        "it was written by a newer kovrelctl (schema " +
            std::to_string(version) + "; this one knows up to " +
            std::to_string(RecordSchemaVersion) + ") and is left as it is");
  }
}

/// "INSERT ... ON CONFLICT DO UPDATE" adding a look's usage to a row.
std::string AddUsageSql(const char* table, const char* key) {
  // The parameters are the instance, the key and then the sums in table order. In the update, a
  // bare column name is the row already there and "excluded" is the one that was to be inserted:
  // 100 stored and 20 new give 120. Table and key names become part of the SQL text, so they must
  // be constants and not input.
  std::string names, values, sums;
  for (const UsageColumn& column : UsageColumns) {
    names += std::string(", ") + column.Name;
    values += ", ?";
    sums += std::string(sums.empty() ? "" : ", ") + column.Name + " = " +
            column.Name + " + excluded." + column.Name;
  }
  return std::string("INSERT INTO ") + table + "(instance, " + key + names +
         ") VALUES(?, ?" + values + ") ON CONFLICT(instance, " + key +
         ") DO UPDATE SET " + sums;
}

// Takes as many parameters as UsageColumns has entries, starting at first; the statements from
// AddUsageSql need 3, after instance and key.
void BindUsage(Statement& statement, int first, const IntervalUsage& usage) {
  int index = first;
  for (const UsageColumn& column : UsageColumns) {
    statement.Bind(index++, column.Get(usage));
  }
}

/// A look from a row whose columns start with time, state, consistent and
/// then every field.
Sample LookFromRow(const Statement& row) {
  Sample look;
  look.Time = row.Int(0);
  // A state word this program does not know reads as NeverSeen, so one odd row does not stop the
  // reading of the rest.
  look.State =
      StateOfRecordedWord(row.Text(1)).value_or(InstanceState::NeverSeen);
  look.Consistent = row.Int(2) != 0;
  // Columns 0 to 2 are time, state and consistent. The counter moves only for fields in the
  // snapshot; moving it for a skipped one would shift all later values by a column.
  int column = 3;
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) continue;
    const std::size_t i = FieldIndex(field);
    if (field.Kind == FieldKind::Text) {
      look.Fields.Texts[i] = row.Text(column++);
    } else {
      look.Fields.Numbers[i] = row.Int(column++);
    }
  }
  return look;
}

// One list serves both the insert and the selects, so a look is read back in the order it was
// written.
const std::string LookColumns = "time, state, consistent" + FieldColumnNames();

}  // namespace

// Holds the prepared statements of Store, so that a recorder writing round after round does not
// have SQLite parse the same SQL each time.
struct RecordStore::StoreStatements {
  explicit StoreStatements(Database& db);
  Statement Sample, Hour, Day, Event, Count;
};

namespace {

std::string InsertLookSql() {
  std::string marks;
  for (const BlockField& field : BlockFields) {
    if (InSnapshot(field)) marks += ", ?";
  }
  // The six fixed marks are instance, the two usage values, time, state and consistent; the fields
  // follow from parameter 7. Store binds by these numbers, so both must change together.
  return "INSERT INTO samples(instance, usage_volume_kb,"
         " usage_online_seconds, " +
         LookColumns + ") VALUES(?, ?, ?, ?, ?, ?" + marks + ")";
}

}  // namespace

// Preparing fails unless the tables exist, event_counts of version 2 among them, so this must run
// after Migrate. The count starts at 1 with the first event of a kind and grows by 1 with each
// later one.
RecordStore::StoreStatements::StoreStatements(Database& db)
    : Sample(db, InsertLookSql()),
      Hour(db, AddUsageSql("hours", "start")),
      Day(db, AddUsageSql("days", "day")),
      Event(db,
            "INSERT INTO events(instance, time, kind, before, after)"
            " VALUES(?, ?, ?, ?, ?)"),
      Count(db,
            "INSERT INTO event_counts(instance, kind, count) VALUES(?, ?, 1)"
            " ON CONFLICT(instance, kind) DO UPDATE SET count = count + 1") {}

RecordStore::RecordStore(std::unique_ptr<Database> db, int schema)
    : db_(std::move(db)), schema_(schema) {}

// Defined here because deleting the statements needs StoreStatements as a complete type.
RecordStore::~RecordStore() = default;

std::unique_ptr<RecordStore> RecordStore::OpenForWriting(
    const std::string& file, int busy_ms) {
  std::error_code ignored;
  const std::filesystem::path folder =
      std::filesystem::u8path(file).parent_path();
  // A bare file name has no parent folder to make. A failure is ignored at this point, since
  // opening the database in a folder that is not there fails next with an error of its own.
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  auto db = std::make_unique<Database>(file, Database::Access::Create, busy_ms);
  // Before anything writes to the file: a newer schema is left untouched,
  // and a file that is no database is found out by this first read.
  RefuseNewer(UserVersion(*db));
  // WAL: readers beside the recorder, and a killed recorder loses at most
  // the round it was writing. NORMAL syncs at checkpoints, not each commit.
  std::string mode;
  {
    Statement wal(*db, "PRAGMA journal_mode=WAL");
    wal.Step();
    mode = wal.Text(0);
  }
  if (mode != "wal") {
    throw DatabaseError(SQLITE_CANTOPEN,
                        "the database cannot use a write-ahead log here");
  }
  // Both settings belong to the connection and are not stored in the file. SQLite ignores a change
  // of foreign_keys inside a transaction, so this has to come before Migrate begins one.
  db->Execute("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  std::unique_ptr<RecordStore> store(
      new RecordStore(std::move(db), RecordSchemaVersion));
  store->Migrate();
  return store;
}

std::unique_ptr<RecordStore> RecordStore::OpenForReading(
    const std::string& file, int busy_ms) {
  auto db =
      std::make_unique<Database>(file, Database::Access::ReadOnly, busy_ms);
  int version = 0;
  try {
    version = UserVersion(*db);
  } catch (const DatabaseError& error) {
    // A database in WAL mode needs a shared-memory file beside it, which a
    // reader cannot make in a folder it may not write (the system's, when
    // no recorder runs). Without a log left over, nothing can change under
    // us, and the file alone is the whole of it.
    std::error_code ignored;
    // Other errors, such as a file that is no database, are passed on; opening in another way
    // would not help with them.
    if (error.code() != SQLITE_READONLY && error.code() != SQLITE_CANTOPEN) {
      throw;
    }
    // A leftover log may hold commits that are not yet in the main file. An immutable open would
    // not look at it and would show an outdated recording without a word.
    if (std::filesystem::exists(std::filesystem::u8path(file + "-wal"),
                                ignored)) {
      throw;
    }
    // An immutable open takes no locks and looks for no changes, so there is nothing to wait for
    // and the busy time is 0.
    db = std::make_unique<Database>(file, Database::Access::Immutable, 0);
    version = UserVersion(*db);
  }
  RefuseNewer(version);
  // Every older schema reads as it is: a reader never waits for a recorder.
  if (version == 0) {
    // Version 0 means that no migration has been committed, for example when a recorder has only
    // just created the file.
    throw DatabaseError(NoRecordingCode, "it holds no recording yet");
  }
  return std::unique_ptr<RecordStore>(new RecordStore(std::move(db), version));
}

// Brings the database up to RecordSchemaVersion in one transaction. Version 0 runs both steps,
// version 1 only the second, and the current version none. SQLite puts table changes and
// user_version under the transaction too, so a migration cut short leaves the old schema with its
// old number.
void RecordStore::Migrate() {
  const std::vector<std::string> steps = Migrations();
  Transaction transaction(*db_);
  // Read again inside the transaction: a second opener cannot slip in.
  const int version = UserVersion(*db_);
  RefuseNewer(version);
  for (int v = version; v < RecordSchemaVersion; ++v) db_->Execute(steps[v]);
  db_->Execute("PRAGMA user_version=" + std::to_string(RecordSchemaVersion));
  transaction.Commit();
}

// Looks the suffix up and adds a row at first use, so one suffix keeps its id across restarts. The
// new id is read straight after the insert, before another insert on this connection can replace
// it.
std::int64_t RecordStore::InstanceId(const std::string& suffix) {
  if (std::optional<std::int64_t> id = FindInstance(suffix)) return *id;
  Statement insert(*db_, "INSERT INTO instances(suffix) VALUES(?)");
  insert.Bind(1, suffix).Step();
  return db_->LastInsertId();
}

std::optional<std::int64_t> RecordStore::FindInstance(
    const std::string& suffix) {
  Statement query(*db_, "SELECT id FROM instances WHERE suffix = ?");
  query.Bind(1, suffix);
  if (!query.Step()) return std::nullopt;
  return query.Int(0);
}

std::vector<std::string> RecordStore::Instances() {
  std::vector<std::string> suffixes;
  Statement query(*db_, "SELECT suffix FROM instances ORDER BY suffix");
  while (query.Step()) suffixes.push_back(query.Text(0));
  return suffixes;
}

// Restores what a recorder must know to go on after a restart. With an up look at 10 and an absent
// one at 20, Stored is the look at 20 and WithFields the one at 10, whose counters the next usage
// is measured from. Without any rows both stay unset, and the next look is a baseline.
LastSeen RecordStore::LastOf(std::int64_t instance) {
  LastSeen seen;
  Statement last(*db_, "SELECT " + LookColumns +
                           " FROM samples WHERE instance = ?"
                           " ORDER BY time DESC LIMIT 1");
  if (last.Bind(1, instance).Step()) seen.Stored = LookFromRow(last);
  // The words listed are the stored names of the states whose looks carry block fields; a new
  // state of that kind has to be added here too.
  Statement with_fields(
      *db_, "SELECT " + LookColumns +
                " FROM samples WHERE instance = ? AND state IN ('up',"
                " 'stalled', 'replaced') ORDER BY time DESC LIMIT 1");
  if (with_fields.Bind(1, instance).Step()) {
    seen.WithFields = LookFromRow(with_fields);
  }
  return seen;
}

void RecordStore::Store(const std::vector<StoredLook>& looks) {
  // Prepared at the first write and not in the constructor, which runs before Migrate has made the
  // tables.
  if (!store_statements_) {
    store_statements_ = std::make_unique<StoreStatements>(*db_);
  }
  Statement& sample = store_statements_->Sample;
  Statement& hour = store_statements_->Hour;
  Statement& day = store_statements_->Day;
  Statement& event = store_statements_->Event;
  Statement& count = store_statements_->Count;
  // Looks, sums, events and counts of the whole batch are committed together. If the sums were
  // committed apart from their look, a recorder killed in between would count that usage twice or
  // lose it after a restart.
  Transaction transaction(*db_);
  for (const StoredLook& stored : looks) {
    const Sample& look = stored.Look;
    // A statement that has been stepped must be reset before it takes new values; SQLite refuses
    // to bind otherwise. The same goes for the other four below.
    sample.Reset();
    sample.Bind(1, stored.Instance)
        .Bind(2, stored.Usage.VolumeKB)
        .Bind(3, stored.Usage.OnlineSeconds)
        .Bind(4, look.Time)
        .Bind(5, std::string(RecordedWord(look.State)))
        .Bind(6, std::int64_t{look.Consistent});
    int index = 7;
    for (const BlockField& field : BlockFields) {
      if (!InSnapshot(field)) continue;
      const std::size_t i = FieldIndex(field);
      if (!IsUp(look.State)) {
        sample.BindNull(index++);
      } else if (field.Kind == FieldKind::Text) {
        sample.Bind(index++, look.Fields.Texts[i]);
      } else {
        sample.Bind(index++, look.Fields.Numbers[i]);
      }
    }
    sample.Step();
    // Rounds down to the full hour, also before 1970, where % gives a negative rest. Time 7300
    // leaves 100 and gives 7200; time -1 leaves -1, which becomes 3599, and gives -3600.
    const std::int64_t hour_start =
        look.Time - ((look.Time % 3600) + 3600) % 3600;
    hour.Reset();
    hour.Bind(1, stored.Instance).Bind(2, hour_start);
    BindUsage(hour, 3, stored.Usage);
    hour.Step();
    day.Reset();
    // The day comes from the caller, because it depends on the local calendar, while the hours are
    // cut in UTC. An interval's usage goes wholly to the hour of its look and to this day, without
    // being split at the border.
    day.Bind(1, stored.Instance).Bind(2, DateText(stored.Day));
    BindUsage(day, 3, stored.Usage);
    day.Step();
    for (const LinkEvent& e : stored.Events) {
      event.Reset();
      event.Bind(1, stored.Instance)
          .Bind(2, e.Time)
          .Bind(3, e.Kind)
          .Bind(4, e.Before)
          .Bind(5, e.After);
      event.Step();
      count.Reset();
      // Counted in the same transaction as the event, so that the count keeps matching after Prune
      // has deleted the event itself.
      count.Bind(1, stored.Instance).Bind(2, e.Kind).Step();
    }
  }
  transaction.Commit();
}

// Deletes old looks, hours and events, each with its own limit. Days and event counts are kept, so
// long-term usage and totals outlive the details.
void RecordStore::Prune(std::int64_t now, const Retention& retention) {
  Transaction transaction(*db_);
  auto prune = [&](const char* sql, int days) {
    // Zero or a negative number of days keeps that table without limit.
    if (days <= 0) return;
    Statement statement(*db_, sql);
    // With now at 864000 and 7 days the limit is 259200, and a row exactly at it stays. The days
    // are widened first because the product passes the range of a 32-bit int from 24856 days on.
    statement.Bind(1, now - std::int64_t{days} * 86400).Step();
  };
  prune("DELETE FROM samples WHERE time < ?", retention.SampleDays);
  // Hours are compared by their start, so an hour that the limit cuts through is deleted whole.
  prune("DELETE FROM hours WHERE start < ?", retention.HourDays);
  prune("DELETE FROM events WHERE time < ?", retention.EventDays);
  transaction.Commit();
}

// Both ends are included. Days are stored as year-month-day text with leading zeros, so comparing
// the text puts them in date order. A day without any look has no row and is missing from the
// result, not returned as zeros.
std::vector<UsageRow> RecordStore::Days(std::int64_t instance,
                                        const std::string& first,
                                        const std::string& last) {
  std::string names;
  for (const UsageColumn& column : UsageColumns) {
    names += std::string(", ") + column.Name;
  }
  Statement query(*db_, "SELECT day" + names +
                            " FROM days WHERE instance = ? AND day >= ? AND"
                            " day <= ? ORDER BY day");
  query.Bind(1, instance).Bind(2, first).Bind(3, last);
  std::vector<UsageRow> rows;
  while (query.Step()) {
    UsageRow row;
    row.Day = query.Text(0);
    int index = 1;
    for (const UsageColumn& column : UsageColumns) {
      column.Set(&row.Usage, query.Int(index++));
    }
    rows.push_back(row);
  }
  return rows;
}

std::optional<std::pair<std::int64_t, std::int64_t>> RecordStore::TimeSpan(
    std::int64_t instance) {
  Statement query(
      *db_, "SELECT min(time), max(time) FROM samples WHERE instance = ?");
  query.Bind(1, instance).Step();
  // min and max give a row even when no look matches, with NULL in it, so the test is for NULL and
  // not for a missing row.
  if (query.IsNull(0)) return std::nullopt;
  return std::make_pair(query.Int(0), query.Int(1));
}

std::vector<StoredEvent> RecordStore::Events(
    std::int64_t after_id, std::int64_t since,
    std::optional<std::int64_t> instance) {
  // after_id is exclusive and since inclusive, so a caller can pass the last Id it got to receive
  // only newer events. The instance filter sits in the SQL as a test for NULL, which lets one
  // statement serve both cases.
  Statement query(*db_,
                  "SELECT events.id, instances.suffix, time, kind, before,"
                  " after FROM events JOIN instances ON instances.id ="
                  " events.instance WHERE events.id > ? AND time >= ? AND"
                  " (? IS NULL OR events.instance = ?) ORDER BY events.id");
  query.Bind(1, after_id).Bind(2, since);
  if (instance) {
    query.Bind(3, *instance).Bind(4, *instance);
  } else {
    // NULL in parameter 3 makes the filter true for all instances; parameter 4 is then without
    // effect but is bound as well.
    query.BindNull(3).BindNull(4);
  }
  std::vector<StoredEvent> events;
  while (query.Step()) {
    StoredEvent stored;
    stored.Id = query.Int(0);
    stored.Instance = query.Text(1);
    stored.Event = {query.Int(2), query.Text(3), query.Text(4), query.Text(5)};
    events.push_back(stored);
  }
  return events;
}

std::map<std::string, std::int64_t> RecordStore::EventCounts(
    std::int64_t instance) {
  // Before the counts were kept, the events themselves are the count.
  Statement query(*db_, schema_ >= 2 ? "SELECT kind, count FROM event_counts"
                                       " WHERE instance = ?"
                                     : "SELECT kind, count(*) FROM events"
                                       " WHERE instance = ? GROUP BY kind");
  query.Bind(1, instance);
  std::map<std::string, std::int64_t> counts;
  while (query.Step()) counts[query.Text(0)] = query.Int(1);
  return counts;
}

// Hands over looks in time order with both bounds included, one at a time, so a long recording is
// not held in memory at once. The query is still open while the callback runs.
void RecordStore::ForEachLook(std::int64_t instance, std::int64_t since,
                              std::int64_t until,
                              const std::function<void(const Sample&)>& each) {
  Statement query(*db_, "SELECT " + LookColumns +
                            " FROM samples WHERE instance = ? AND time >= ?"
                            " AND time <= ? ORDER BY time");
  query.Bind(1, instance).Bind(2, since).Bind(3, until);
  while (query.Step()) each(LookFromRow(query));
}

void RecordStore::ForEachLastLook(
    std::int64_t instance, std::int64_t since, std::int64_t until,
    std::int64_t step, const std::function<void(const Sample&)>& each) {
  // The steps' ends, newest first, and for each the one look it keeps,
  // found through the key (instance, time).
  Statement query(
      *db_,
      "WITH RECURSIVE ends(t) AS (SELECT ?3 UNION ALL SELECT t - ?4 FROM"
      " ends WHERE t - ?4 >= ?2) SELECT " +
          LookColumns +
          " FROM ends JOIN samples ON samples.instance = ?1 AND"
          " samples.time = (SELECT time FROM samples WHERE instance = ?1"
          " AND time > ends.t - ?4 AND time <= ends.t AND time >= ?2"
          " ORDER BY time DESC LIMIT 1)"
          " ORDER BY time");
  // A step of 0 would keep the recursion at the same t without end, so anything below 1 becomes 1.
  query.Bind(1, instance)
      .Bind(2, since)
      .Bind(3, until)
      .Bind(4, std::max<std::int64_t>(step, 1));
  while (query.Step()) each(LookFromRow(query));
}

}  // namespace kovrel
