/*
 * Exercises the store, and the recorder on top of it, against real SQLite files in a folder per
 * test. The first tests check what opening does with files it cannot use and how failures become
 * exit codes. The later ones feed scripted looks and chosen times through Recorder::Round, then
 * read the rows back through the store. Volume and online time are running counters, so the usage
 * expected is the last reading minus the first. The instance a new database meets first is read
 * back as number 1.
 */
#include "ctl/record/record_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ctl/exit_code.h"
#include "ctl/record/record_commands.h"
#include "ctl/record/record_test_support.h"
#include "ctl/record/recorder.h"
#include "ctl/record/writer_lock.h"

namespace kovrel {
namespace {

// Binary mode keeps each byte as it is on disk, so two results compare equal just when the file
// has not changed. The name is UTF-8, as TempFolder::File gives it.
std::string Contents(const std::string& file) {
  std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 0 stands for no DatabaseError at all. An exception of another type passes through and fails the
// test.
int FailureCode(const std::function<void()>& open) {
  try {
    open();
  } catch (const DatabaseError& error) {
    return error.code();
  }
  return 0;
}

// ForEachLook includes both bounds, so the widest pair yields all looks still kept of the
// instance, oldest first.
std::vector<std::int64_t> LookTimes(RecordStore& store, std::int64_t id) {
  std::vector<std::int64_t> times;
  store.ForEachLook(id, INT64_MIN, INT64_MAX,
                    [&](const Sample& look) { times.push_back(look.Time); });
  return times;
}

TEST(RecordStore, ANewerSchemaIsLeftAsItIs) {
  TempFolder folder;
  const std::string file = folder.File("newer.db");
  {
    // Version 7 lies above RecordSchemaVersion, which is 2. The block closes this connection
    // before the bytes are read for comparison.
    Database db(file, Database::Access::Create, 0);
    db.Execute("CREATE TABLE future(x); PRAGMA user_version=7");
  }
  const std::string before = Contents(file);
  EXPECT_EQ(FailureCode([&] { RecordStore::OpenForWriting(file); }),
            NewerSchemaCode);
  EXPECT_EQ(FailureCode([&] { RecordStore::OpenForReading(file); }),
            NewerSchemaCode);
  EXPECT_EQ(Contents(file), before);
}

TEST(RecordStore, AFileThatIsNoDatabaseIsLeftAsItIs) {
  TempFolder folder;
  const std::string file = folder.File("notes.db");
  {
    std::ofstream out(std::filesystem::u8path(file), std::ios::binary);
    // 200 lines of 27 bytes make 5400, well past SQLite's 100-byte header. An empty file would not
    // do here, as SQLite takes one for a new database.
    for (int i = 0; i < 200; ++i) out << "shopping list: milk, bread\n";
  }
  const std::string before = Contents(file);
  EXPECT_EQ(FailureCode([&] { RecordStore::OpenForWriting(file); }),
            SQLITE_NOTADB);
  EXPECT_EQ(FailureCode([&] { RecordStore::OpenForReading(file); }),
            SQLITE_NOTADB);
  EXPECT_EQ(Contents(file), before);
}

TEST(RecordStore, ReadersNeedARecording) {
  TempFolder folder;
  // Opening for reading does not create the file, so SQLite's own code for a missing one comes
  // through.
  EXPECT_EQ(FailureCode([&] {
              RecordStore::OpenForReading(folder.File("missing.db"));
            }),
            SQLITE_CANTOPEN);
  { Database empty(folder.File("empty.db"), Database::Access::Create, 0); }
  // This file opens without a fault, but it has no recording in it, which the store reports with a
  // code of its own.
  EXPECT_EQ(FailureCode(
                [&] { RecordStore::OpenForReading(folder.File("empty.db")); }),
            NoRecordingCode);
}

TEST(RecordStore, FaultsHaveExitCodesOfTheirOwn) {
  // Writing matters for SQLITE_CANTOPEN, listed twice: a recorder that cannot open its file has a
  // write fault, a reader has an unusable database.
  struct {
    int Code;
    bool Writing;
    int Exit;
  } const kCases[] = {
      {SQLITE_BUSY, true, ExitDatabaseBusy},
      {SQLITE_LOCKED, false, ExitDatabaseBusy},
      {SQLITE_READONLY, true, ExitDatabaseWrite},
      {SQLITE_FULL, true, ExitDatabaseWrite},
      {SQLITE_CANTOPEN, true, ExitDatabaseWrite},
      {SQLITE_CANTOPEN, false, ExitDatabaseUnusable},
      {SQLITE_CORRUPT, false, ExitDatabaseUnusable},
      {SQLITE_NOTADB, true, ExitDatabaseUnusable},
      {NewerSchemaCode, true, ExitDatabaseUnusable},
      {SQLITE_NOMEM, true, ExitSystemError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Code);
    std::string message;
    EXPECT_EQ(DatabaseFailure(DatabaseError(c.Code, "why"), "r.db", c.Writing,
                              &message),
              c.Exit);
    // Whatever the exit code, the message has to tell the user which file it is about.
    EXPECT_NE(message.find("r.db"), std::string::npos);
  }
}

TEST(RecordStore, ReopenedItGoesOnWhereItStopped) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  RecorderSettings settings;
  settings.EverySeconds = 10;
  {
    // The block ends the first recorder and closes its database, so the second one has just the
    // stored rows to go on from.
    auto store = RecordStore::OpenForWriting(file);
    Recorder recorder(*store, sampler, utc, settings,
                      [](const std::string&) {});
    sampler.Now[""] = LookBuilder(0).Volume(100).Online(10);
    recorder.Round(1000);
    sampler.Now[""] = LookBuilder(0).Volume(150).Online(20);
    recorder.Round(1010);
  }
  auto store = RecordStore::OpenForWriting(file);
  Recorder recorder(*store, sampler, utc, settings, [](const std::string&) {});
  sampler.Now[""] = LookBuilder(0).Volume(175).Online(30).Text(
      offsetof(InterfaceBlock, CellId), "BEEF");
  recorder.Round(1020);
  // The volumes 100, 150 and 175 add 50 + 25 = 75, and the online times 10, 20 and 30 add 20. The
  // last step of each crosses the restart and is counted from the look stored at 1010.
  const std::vector<UsageRow> days = store->Days(1, "1970-01-01", "1970-01-01");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].Usage.VolumeKB, 75);
  EXPECT_EQ(days[0].Usage.OnlineSeconds, 20);
  const std::vector<StoredEvent> events = store->Events(0, 0, std::nullopt);
  // The cell changes once, from the builder's 3C4D to BEEF. The very first look has none before it
  // to differ from and gives no event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Event.Kind, "cell");
}

TEST(RecordStore, OneRecorderPerDatabase) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  std::unique_ptr<WriterLock> first, second;
  std::string detail;
  ASSERT_EQ(WriterLock::Take(file, &first, &detail),
            WriterLock::Outcome::Taken);
  // The lock also holds against a second taker in the same process. The one refused learns the
  // holder's process number through detail, here the test's own.
  EXPECT_EQ(WriterLock::Take(file, &second, &detail),
            WriterLock::Outcome::HeldByOther);
  EXPECT_EQ(detail, std::to_string(CurrentProcessId()));
  // Letting go of the lock object is enough to free the database for the next taker.
  first.reset();
  EXPECT_EQ(WriterLock::Take(file, &second, &detail),
            WriterLock::Outcome::Taken);
}

TEST(RecordStore, ALockedDatabaseHoldsTheRoundForTheNext) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  // Waits 20 ms for a lock instead of the default 5000, so that the two rounds locked out below
  // give up quickly.
  auto store = RecordStore::OpenForWriting(file, 20);
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  std::vector<std::string> notes;
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [&](const std::string& line) { notes.push_back(line); });
  sampler.Now[""] = LookBuilder(0).Volume(100).Online(10);
  recorder.Round(100);
  {
    Database other(file, Database::Access::ReadWrite, 0);
    // An exclusive transaction on a second connection keeps the store from writing until the
    // rollback.
    other.Execute("BEGIN EXCLUSIVE");
    sampler.Now[""] = LookBuilder(0).Volume(130).Online(20);
    recorder.Round(110);
    sampler.Now[""] = LookBuilder(0).Volume(160).Online(30);
    recorder.Round(120);
    other.Execute("ROLLBACK");
  }
  // Two rounds failed but one line was noted: the recorder stays quiet until a round has got
  // through again.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("locked"), std::string::npos);
  sampler.Now[""] = LookBuilder(0).Volume(170).Online(40);
  recorder.Round(130);
  // The looks of 110 and 120 are gone for good, but their volume is not. The round at 130 counts
  // from the last look stored, 170 - 100 = 70.
  EXPECT_EQ(LookTimes(*store, 1), (std::vector<std::int64_t>{100, 130}));
  EXPECT_EQ(store->Days(1, "1970-01-01", "1970-01-01")[0].Usage.VolumeKB, 70);
}

TEST(RecordStore, AFullDiskKeepsWhatWasStored) {
  TempFolder folder;
  auto store = RecordStore::OpenForWriting(folder.File("r.db"));
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [](const std::string&) {});
  // SQLite's own limit on the file stands in for the disk.
  Statement pages(store->database(), "PRAGMA page_count");
  pages.Step();
  // The limit belongs to the connection, not to the file, so it has to be set on the store's own.
  // Eight pages leave room for some rounds before the file is full.
  store->database().Execute("PRAGMA max_page_count=" +
                            std::to_string(pages.Int(0) + 8));
  std::int64_t time = 0, stored = 0;
  int code = 0;
  try {
    // The count grows after Round returns, so a round that throws is not in it. The exception is
    // the way out of the loop.
    for (;; ++stored) {
      // Each look a message of its own, so the file grows.
      sampler.Now[""] = LookBuilder(0)
                            .Volume(10 * stored)
                            .Text(offsetof(InterfaceBlock, ErrorMessage),
                                  std::to_string(stored));
      recorder.Round(time += 10);
    }
  } catch (const DatabaseError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, SQLITE_FULL);
  ASSERT_GT(stored, 5);
  const std::vector<std::int64_t> times = LookTimes(*store, 1);
  // The round that failed leaves no look behind. Round n runs at 10 * n, so after 20 good rounds
  // the last time is 200, although 210 was tried.
  ASSERT_EQ(times.size(), static_cast<std::size_t>(stored));
  EXPECT_EQ(times.back(), stored * 10);
}

TEST(Recorder, AClockThatGoesBackChangesNothingStored) {
  TempFolder folder;
  auto store = RecordStore::OpenForWriting(folder.File("r.db"));
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  std::vector<std::string> notes;
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [&](const std::string& line) { notes.push_back(line); });
  // After 1010 is stored, the rounds at 400, 1005 and 1010 are all held back, the last because an
  // equal time is not later either. The one at 1011 is kept.
  const std::int64_t rounds[][3] = {
      // wall time, TotalVolumeKB, OnlineSeconds
      {1000, 100, 10}, {1010, 110, 20}, {400, 120, 30},
      {1005, 130, 40}, {1010, 140, 50}, {1011, 150, 60},
  };
  for (const auto& round : rounds) {
    sampler.Now[""] = LookBuilder(0)
                          .Volume(static_cast<std::uint32_t>(round[1]))
                          .Online(static_cast<std::uint32_t>(round[2]));
    recorder.Round(round[0]);
  }
  // The three rounds held back are one spell of a clock gone back, and it is noted once.
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_EQ(LookTimes(*store, 1),
            (std::vector<std::int64_t>{1000, 1010, 1011}));
  // The readings not stored are made up for at 1011: 10 from 1000 to 1010, then 150 - 110 = 40,
  // together 50. Online time adds up the same way, 10 + 40.
  const UsageRow day = store->Days(1, "1970-01-01", "1970-01-01")[0];
  EXPECT_EQ(day.Usage.VolumeKB, 50);
  EXPECT_EQ(day.Usage.OnlineSeconds, 50);
}

TEST(RecordStore, PruningKeepsTheDays) {
  TempFolder folder;
  auto store = RecordStore::OpenForWriting(folder.File("r.db"));
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  RecorderSettings settings;
  settings.Keep.SampleDays = 1;
  settings.Keep.HourDays = 2;
  settings.Keep.EventDays = 2;
  Recorder recorder(*store, sampler, utc, settings, [](const std::string&) {});
  // The rounds are a day apart, more than the hour the recorder leaves between prunings, so each
  // of them prunes. The cell differs each day, which gives an event from day 1 on.
  for (std::int64_t day = 0; day < 5; ++day) {
    sampler.Now[""] =
        LookBuilder(0)
            .Volume(static_cast<std::uint32_t>(100 * day))
            .Text(offsetof(InterfaceBlock, CellId), std::to_string(day));
    recorder.Round(day * 86400 + 3600);
  }
  // Older than a day goes; a day old exactly stays.
  EXPECT_EQ(LookTimes(*store, 1),
            (std::vector<std::int64_t>{3 * 86400 + 3600, 4 * 86400 + 3600}));
  // With EventDays at 2, the changes of days 2, 3 and 4 are left. That of day 2 is exactly two
  // days old and stays.
  EXPECT_EQ(store->Events(0, INT64_MIN, std::nullopt).size(), 3u);
  // The sums by day outlive the looks and hours they came from, day 0 included.
  EXPECT_EQ(store->Days(1, "1970-01-01", "1970-12-31").size(), 5u);
}

}  // namespace
}  // namespace kovrel
