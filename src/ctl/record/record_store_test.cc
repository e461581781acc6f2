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
#include "ctl/record/recorded_totals_reader.h"
#include "ctl/record/recorder.h"
#include "ctl/record/writer_lock.h"
#include "testing/doubles.h"

namespace kovrel {
namespace {

std::string Contents(const std::string& file) {
  std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int FailureCode(const std::function<void()>& open) {
  try {
    open();
  } catch (const DatabaseError& error) {
    return error.code();
  }
  return 0;
}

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
  EXPECT_EQ(FailureCode([&] {
              RecordStore::OpenForReading(folder.File("missing.db"));
            }),
            SQLITE_CANTOPEN);
  { Database empty(folder.File("empty.db"), Database::Access::Create, 0); }
  EXPECT_EQ(FailureCode(
                [&] { RecordStore::OpenForReading(folder.File("empty.db")); }),
            NoRecordingCode);
}

TEST(RecordStore, FaultsHaveExitCodesOfTheirOwn) {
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
  const std::vector<UsageRow> days = store->Days(1, "1970-01-01", "1970-01-01");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].Usage.VolumeKB, 75);
  EXPECT_EQ(days[0].Usage.OnlineSeconds, 20);
  const std::vector<StoredEvent> events = store->Events(0, 0, std::nullopt);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Event.Kind, "cell");
}

TEST(Recorder, StatesKeepTheRecordingsWords) {
  TempFolder folder;
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  auto store = RecordStore::OpenForWriting(folder.File("r.db"));
  {
    Recorder recorder(*store, sampler, utc, RecorderSettings(),
                      [](const std::string&) {});
    sampler.Now[""] = LookBuilder(0).Volume(100);
    recorder.Round(1000);
  }
  // A recorder started afresh has never seen the host itself; the
  // recording has, so the host is gone, not absent.
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [](const std::string&) {});
  Sample look;
  look.State = InstanceState::NeverSeen;
  sampler.Now[""] = look;
  recorder.Round(1010);
  look.State = InstanceState::AccessDenied;
  sampler.Now[""] = look;
  recorder.Round(1020);
  std::vector<std::string> words;
  Statement rows(store->database(), "SELECT state FROM samples ORDER BY time");
  while (rows.Step()) words.push_back(rows.Text(0));
  EXPECT_EQ(words, (std::vector<std::string>{"up", "gone", "denied"}));
  const std::vector<StoredEvent> events = store->Events(0, 0, std::nullopt);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Event.Kind, "host_gone");
  EXPECT_EQ(events[0].Event.After, "gone");
  EXPECT_EQ(events[1].Event.Kind, "denied");
  EXPECT_EQ(events[1].Event.After, "denied");
  // Every state reads back as itself; "absent" from older recordings too.
  for (InstanceState state : AllInstanceStates) {
    EXPECT_EQ(StateOfRecordedWord(RecordedWord(state)), state)
        << StateName(state);
  }
  EXPECT_EQ(StateOfRecordedWord("absent"), InstanceState::NeverSeen);
}

TEST(RecordStore, EventCountsOutliveMigrationAndPruning) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  const auto cell = [](std::int64_t volume, const char* id) {
    return Sample(LookBuilder(0)
                      .Volume(static_cast<std::uint32_t>(volume))
                      .Text(offsetof(InterfaceBlock, CellId), id));
  };
  {
    auto store = RecordStore::OpenForWriting(file);
    Recorder recorder(*store, sampler, utc, RecorderSettings(),
                      [](const std::string&) {});
    for (int i = 0; i < 3; ++i) {
      sampler.Now["7"] = cell(100 * i, i % 2 ? "B" : "A");
      recorder.Round(1000 + 10 * i);
    }
    // Back to the schema before the counts were kept, as older recorders
    // left it.
    store->database().Execute("DROP TABLE event_counts; PRAGMA user_version=1");
  }
  const std::map<std::string, std::int64_t> two = {{"cell", 2}};
  EXPECT_EQ(RecordStore::OpenForReading(file)->EventCounts(1), two);
  auto store = RecordStore::OpenForWriting(file);
  EXPECT_EQ(store->EventCounts(1), two);
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [](const std::string&) {});
  sampler.Now["7"] = cell(300, "C");
  recorder.Round(1030);
  Retention short_lived;
  short_lived.EventDays = 1;
  store->Prune(1030 + 2 * 86400, short_lived);
  EXPECT_TRUE(store->Events(0, 0, std::nullopt).empty());
  EXPECT_EQ(store->EventCounts(1),
            (std::map<std::string, std::int64_t>{{"cell", 3}}));
}

TEST(RecordedTotalsReader, TheCycleAndTheCountsOrWhyNot) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  // 2026-12-18T12:00Z; cycles start on the 15th.
  constexpr std::int64_t Noon = 20805ll * 86400 + 43200;
  auto reader = [&](std::optional<std::int64_t> quota) {
    return RecordedTotalsReader(file, 15, quota,
                                std::make_unique<FixedOffsetCalendar>());
  };
  std::vector<RecordedTotals> totals;
  std::string error;
  EXPECT_FALSE(reader(std::nullopt).Read(Noon, &totals, &error));
  EXPECT_NE(error.find("r.db"), std::string::npos) << error;
  {
    const FixedOffsetCalendar utc;
    ScriptSampler sampler;
    auto store = RecordStore::OpenForWriting(file);
    Recorder recorder(*store, sampler, utc, RecorderSettings(),
                      [](const std::string&) {});
    // Before the cycle, 500 kB; in it, 250 more and a change of mode.
    sampler.Now["7"] = LookBuilder(0).Volume(1000);
    recorder.Round(Noon - 5 * 86400);
    sampler.Now["7"] = LookBuilder(0).Volume(1500);
    recorder.Round(Noon - 4 * 86400);
    sampler.Now["7"] = LookBuilder(0).Volume(1750).Number(
        offsetof(InterfaceBlock, NetworkMode), 1);
    recorder.Round(Noon);
  }
  ASSERT_TRUE(reader(4000).Read(Noon, &totals, &error)) << error;
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].Instance, "7");
  EXPECT_EQ(totals[0].CycleStart, 20802ll * 86400);
  EXPECT_EQ(totals[0].CycleVolumeKB, 250);
  EXPECT_EQ(totals[0].QuotaKB, 4000);
  EXPECT_EQ(totals[0].RadioModeChanges, 1);
  EXPECT_EQ(totals[0].CellChanges, 0);

  {
    std::ofstream damage(std::filesystem::u8path(file),
                         std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 200; ++i) damage << "no database here\n";
  }
  EXPECT_FALSE(reader(4000).Read(Noon, &totals, &error));
  EXPECT_TRUE(totals.empty());
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST(RecordCommands, WithoutDashIReadersTakeTheOnlyInstanceOrNameThem) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  auto store = RecordStore::OpenForWriting(file);
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [](const std::string&) {});
  StringSink output;
  std::vector<std::string> errors;
  CtlSystem system;
  system.Output = &output;
  system.Error = [&errors](const std::string& line) { errors.push_back(line); };
  const auto run = [&](const char* command) {
    output.text.clear();
    errors.clear();
    RecordOptions options;
    options.Command = command;
    options.Database = file;
    options.Since = "1970-01-01T00:00:00Z";
    return RunRecordSubcommand(options, system);
  };

  EXPECT_EQ(run("usage"), ExitNoInstance);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no instance recorded"), std::string::npos);

  sampler.Now["7"] = LookBuilder(0).Volume(100);
  recorder.Round(1000);
  for (const char* command : {"usage", "history"}) {
    EXPECT_EQ(run(command), ExitSuccess) << command;
    EXPECT_NE(output.text.find('7'), std::string::npos) << output.text;
    EXPECT_TRUE(errors.empty()) << command;
  }

  sampler.Now["8"] = LookBuilder(0).Volume(100);
  recorder.Round(1010);
  EXPECT_EQ(run("history"), ExitNoInstance);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"7\", \"8\"; name one with -i"), std::string::npos)
      << errors[0];
  EXPECT_TRUE(output.text.empty());
}

TEST(RecordStore, OneRecorderPerDatabase) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
  std::unique_ptr<WriterLock> first, second;
  std::string detail;
  ASSERT_EQ(WriterLock::Take(file, &first, &detail),
            WriterLock::Outcome::Taken);
  EXPECT_EQ(WriterLock::Take(file, &second, &detail),
            WriterLock::Outcome::HeldByOther);
  EXPECT_EQ(detail, std::to_string(CurrentProcessId()));
  first.reset();
  EXPECT_EQ(WriterLock::Take(file, &second, &detail),
            WriterLock::Outcome::Taken);
}

TEST(RecordStore, ALockedDatabaseHoldsTheRoundForTheNext) {
  TempFolder folder;
  const std::string file = folder.File("r.db");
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
    other.Execute("BEGIN EXCLUSIVE");
    sampler.Now[""] = LookBuilder(0).Volume(130).Online(20);
    recorder.Round(110);
    sampler.Now[""] = LookBuilder(0).Volume(160).Online(30);
    recorder.Round(120);
    other.Execute("ROLLBACK");
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("locked"), std::string::npos);
  sampler.Now[""] = LookBuilder(0).Volume(170).Online(40);
  recorder.Round(130);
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
  store->database().Execute("PRAGMA max_page_count=" +
                            std::to_string(pages.Int(0) + 8));
  std::int64_t time = 0, stored = 0;
  int code = 0;
  try {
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
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_EQ(LookTimes(*store, 1),
            (std::vector<std::int64_t>{1000, 1010, 1011}));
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
  EXPECT_EQ(store->Events(0, INT64_MIN, std::nullopt).size(), 3u);
  EXPECT_EQ(store->Days(1, "1970-01-01", "1970-12-31").size(), 5u);
}

}  // namespace
}  // namespace kovrel
