/*
 * Runs the four recorder subcommands, each picked by name in RunRecordSubcommand. Recording takes
 * a writer lock, opens the store for writing and lets a Recorder loop over a clock whose pauses
 * can be broken off. The three readers instead hand a callback to WithRecording, which opens the
 * store for reading and keeps it open while the callback prints. Where a reader works on one
 * instance, FindRecorded turns the name into the database id first. Both paths pass a
 * DatabaseError to DatabaseFailure, which picks the words and the exit code.
 */
#include "ctl/record/record_commands.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "ctl/exit_code.h"
#include "ctl/record/db_location.h"
#include "ctl/record/live_sampler.h"
#include "ctl/record/record_formats.h"
#include "ctl/record/recorder.h"
#include "ctl/record/usage_report.h"
#include "ctl/record/writer_lock.h"
#include "host/reply_waiter.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"
#include "io/control_escapes.h"

namespace kovrel {
namespace {

// Whole seconds since 1970, with the fraction cut off. This is the wall clock, so a later call can
// return an earlier time when the system clock is set back.
std::int64_t WallNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// The wall clock, and pauses that Ctrl+C breaks off.
class SystemRecorderClock : public RecorderClock {
 public:
  explicit SystemRecorderClock(ReplyWaiter& waiter) : waiter_(waiter) {}
  std::int64_t Now() override { return WallNow(); }
  // The predicate never reports success, so the wait ends only when the time is up or the waiter
  // is interrupted; a deadline that has not expired therefore means an interruption. The factor is
  // 1000ull so that the milliseconds are computed in 64 bits: from 4294968 seconds on, the product
  // no longer fits 32.
  bool Pause(unsigned seconds) override {
    DeadlineWaiter deadline(waiter_, 1000ull * seconds);
    WaitUntil(deadline, [] { return Look::NotYet; });
    interrupted_ = !deadline.expired();
    return !interrupted_;
  }
  // Holds the outcome of the latest pause, so RunRecord can read it once the recorder's loop has
  // returned.
  bool interrupted() const { return interrupted_; }

 private:
  ReplyWaiter& waiter_;
  bool interrupted_ = false;
};

// A path may hold control characters; they are escaped so that a message stays one readable line.
std::string Shown(const std::string& file) {
  return "\"" + EscapeControls(file) + "\"";
}

int RunRecord(const RecordOptions& options, CtlSystem& system) {
  const std::string file = RecordDatabase(options.Database);
  if (file.empty()) {
    Complain(system,
             "no home folder to keep the recording in; name a file "
             "with --db");
    return ExitUsage;
  }
  // Declared outside the try block, so the lock outlives the store and is still held while a
  // database fault is reported.
  std::unique_ptr<WriterLock> lock;
  std::string detail;
  std::error_code ignored;
  // An error here is dropped because a missing folder shows up again in the steps below, which
  // report it. The path is read as UTF-8, whatever the system's code page is.
  std::filesystem::create_directories(
      std::filesystem::u8path(file).parent_path(), ignored);
  // The lock comes before the database is opened for writing, so a second recorder is turned away
  // without touching the file. What `detail` holds depends on the outcome: the holder's process,
  // possibly empty, or the reason of the failure.
  switch (WriterLock::Take(file, &lock, &detail)) {
    case WriterLock::Outcome::Taken:
      break;
    case WriterLock::Outcome::HeldByOther:
      Complain(system, "another recorder writes " + Shown(file) +
                           (detail.empty()
                                ? ""
                                : " (process " + EscapeControls(detail) + ")") +
                           "; one recorder per database");
      return ExitDatabaseBusy;
    case WriterLock::Outcome::Failed:
      Complain(system, "cannot record into " + Shown(file) + ": " +
                           EscapeControls(detail));
      return ExitDatabaseWrite;
  }
  const std::unique_ptr<Calendar> calendar = LocalCalendar();
  try {
    std::unique_ptr<RecordStore> store = RecordStore::OpenForWriting(file);
    RecorderSettings settings;
    settings.EverySeconds = options.EverySeconds;
    settings.Keep = options.Keep;
    LiveSampler sampler(system, options.Instances);
    // The recorder works on the store, sampler and calendar made above, so they have to be
    // declared before it and be destroyed after it.
    Recorder recorder(
        *store, sampler, *calendar, settings,
        [&system](const std::string& line) { Complain(system, line); });
    Complain(system, "recording into " + Shown(file) + " every " +
                         std::to_string(options.EverySeconds) + " s");
    SystemRecorderClock clock(*system.Waiter);
    recorder.Run(clock);
    // Run returns nothing about why it ended; the clock knows whether a broken pause was the
    // cause.
    return clock.interrupted() ? ExitInterrupted : ExitSuccess;
  } catch (const DatabaseError& error) {
    std::string message;
    const int code = DatabaseFailure(error, file, true, &message);
    Complain(system, message);
    return code;
  }
}

/// Runs `read` over the database a reader opens; a database fault, then or
/// while reading, becomes its message and exit code.
int WithRecording(
    CtlSystem& system, const RecordOptions& options,
    const std::function<int(RecordStore&, const std::string&)>& read) {
  const std::string file = ReadDatabase(options.Database);
  try {
    std::unique_ptr<RecordStore> store = RecordStore::OpenForReading(file);
    // The store is closed when this function returns, so a callback must not keep a reference to
    // it.
    return read(*store, file);
  } catch (const DatabaseError& error) {
    std::string message;
    const int code = DatabaseFailure(error, file, false, &message);
    Complain(system, message);
    return code;
  }
}

// Instance names are converted to UTF-8 before escaping, a step that Shown does not take for
// paths.
std::string Quoted(const std::string& suffix) {
  return "\"" + EscapeControls(NameToUtf8(suffix)) + "\"";
}

/// The instance a reader asked for; without -i the only one recorded. An
/// exit code's message when it was never recorded, or when -i is needed to
/// choose.
bool FindRecorded(CtlSystem& system, RecordStore& store,
                  const std::optional<std::string>& given,
                  const std::string& file, std::string* suffix,
                  std::int64_t* id) {
  if (!given) {
    const std::vector<std::string> recorded = store.Instances();
    // Zero and several recorded instances both fail here, with different words. For two, the list
    // reads "a", "b", the comma being put before every name but the first.
    if (recorded.size() != 1) {
      std::string names;
      for (const std::string& name : recorded) {
        names += (names.empty() ? "" : ", ") + Quoted(name);
      }
      Complain(system, recorded.empty()
                           ? "no instance recorded in " + Shown(file) + " yet"
                           : Shown(file) + " holds the instances " + names +
                                 "; name one with -i");
      return false;
    }
    *suffix = recorded[0];
  } else {
    *suffix = TrimBlanks(*given);
  }
  // The name of the only recorded instance takes the same lookup as a given one. When nothing is
  // found, *suffix is already set but *id is untouched, so callers use the id only after true.
  const std::optional<std::int64_t> found = store.FindInstance(*suffix);
  if (!found) {
    Complain(system, "no recording of instance " + Quoted(*suffix) + " in " +
                         Shown(file));
    return false;
  }
  *id = *found;
  return true;
}

int RunEvents(const RecordOptions& options, CtlSystem& system) {
  return WithRecording(
      system, options, [&](RecordStore& store, const std::string& file) {
        const std::unique_ptr<Calendar> calendar = LocalCalendar();
        // Without -i every instance's events: they name their instance.
        std::optional<std::int64_t> instance;
        if (options.Instance) {
          std::string suffix;
          std::int64_t id = 0;
          if (!FindRecorded(system, store, options.Instance, file, &suffix,
                            &id)) {
            return ExitNoInstance;
          }
          instance = id;
        }
        // Worked out once, before the loop: with Follow, a span such as "30m" stays tied to the
        // start of the command and does not slide along. INT64_MIN leaves the start open.
        const std::int64_t since =
            options.Since.empty()
                ? INT64_MIN
                : *ParseTimePoint(options.Since, WallNow(), *calendar);
        const bool json = options.Format == RecordFormat::Json;
        // The id of the last printed event is the starting point of the next query, so a following
        // run prints only what was added since. This needs Events to yield ids in rising order.
        std::int64_t last_id = 0;
        for (;;) {
          for (const StoredEvent& event :
               store.Events(last_id, since, instance)) {
            Print(system,
                  json ? FormatEventJson(event) : FormatEventText(event));
            last_id = event.Id;
          }
          if (!options.Follow) return ExitSuccess;
          // One second between queries, waited out as in SystemRecorderClock::Pause. A following
          // run has no other regular end than the interruption below.
          DeadlineWaiter deadline(*system.Waiter, 1000);
          WaitUntil(deadline, [] { return Look::NotYet; });
          if (!deadline.expired()) return ExitInterrupted;
        }
      });
}

int RunUsage(const RecordOptions& options, CtlSystem& system) {
  return WithRecording(
      system, options, [&](RecordStore& store, const std::string& file) {
        std::string suffix;
        std::int64_t id = 0;
        if (!FindRecorded(system, store, options.Instance, file, &suffix,
                          &id)) {
          return ExitNoInstance;
        }
        const std::unique_ptr<Calendar> calendar = LocalCalendar();
        const std::string shown = NameToUtf8(suffix);
        const std::vector<CycleUsage> cycles =
            CyclesOf(store, id, *calendar, WallNow(), options.CycleDay,
                     options.Cycles, options.QuotaKB);
        // Text blocks are set apart by an empty line before each but the first; JSON objects
        // follow one another without one. Any format other than Json prints as text.
        for (std::size_t i = 0; i < cycles.size(); ++i) {
          if (options.Format == RecordFormat::Json) {
            Print(system, FormatUsageJson(shown, cycles[i]));
          } else {
            Print(system,
                  (i == 0 ? "" : "\n") + FormatUsageText(shown, cycles[i]));
          }
        }
        return ExitSuccess;
      });
}

int RunHistory(const RecordOptions& options, CtlSystem& system) {
  return WithRecording(
      system, options, [&](RecordStore& store, const std::string& file) {
        const std::unique_ptr<Calendar> calendar = LocalCalendar();
        // Read once, so that both defaults and both spans count from the same instant. Without
        // --since the range starts 86400 seconds, one day, earlier: a now of 1000000 gives 913600.
        const std::int64_t now = WallNow();
        const std::int64_t since =
            options.Since.empty()
                ? now - 86400
                : *ParseTimePoint(options.Since, now, *calendar);
        const std::int64_t until =
            options.Until.empty()
                ? now
                : *ParseTimePoint(options.Until, now, *calendar);
        std::string suffix;
        std::int64_t id = 0;
        if (!FindRecorded(system, store, options.Instance, file, &suffix,
                          &id)) {
          return ExitNoInstance;
        }
        const bool csv = options.Format == RecordFormat::Csv;
        // Printed only after the instance was found, so a failed lookup leaves the output empty,
        // while a range without looks still yields the header.
        if (csv) Print(system, HistoryCsvHeader());
        // Each look is printed as it arrives, so a long range is not gathered here first. Every
        // format but Csv comes out as JSON.
        store.ForEachLook(id, since, until, [&](const Sample& look) {
          Print(system, csv ? FormatLookCsv(suffix, look)
                            : FormatLookJson(suffix, look));
        });
        return ExitSuccess;
      });
}

}  // namespace

int DatabaseFailure(const DatabaseError& error, const std::string& file,
                    bool writing, std::string* message) {
  const std::string where = Shown(file);
  const std::string words = EscapeControls(error.what());
  // The SQLite cases are primary result codes; an extended one such as SQLITE_BUSY_SNAPSHOT (517,
  // where SQLITE_BUSY is 5) would reach the default.
  switch (error.code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      *message =
          "the database " + where + " is locked by another program: " + words;
      return ExitDatabaseBusy;
    case SQLITE_FULL:
      *message = "the disk of " + where +
                 " is full: the last round was not stored; everything "
                 "stored before it is kept";
      return ExitDatabaseWrite;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_IOERR:
      *message = "cannot write " + where + ": " + words;
      return writing ? ExitDatabaseWrite : ExitDatabaseUnusable;
    // Here `writing` chooses the words as well as the exit code: a reader is told that there is no
    // recording and how to make one.
    case SQLITE_CANTOPEN:
      *message = writing ? "cannot create or open " + where + ": " + words
                         : "no recording at " + where +
                               " (kovrelctl record makes one)";
      return writing ? ExitDatabaseWrite : ExitDatabaseUnusable;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      *message = where + " is damaged or no database (" + words +
                 "); it is left as it is";
      return ExitDatabaseUnusable;
    case SqliteMissingCode:
      // Nothing of the file is known yet: the words say what is missing.
      *message = words;
      return ExitDatabaseUnusable;
    case NewerSchemaCode:
    case NoRecordingCode:
      *message = where + ": " + words;
      return ExitDatabaseUnusable;
    default:
      *message = where + ": " + words;
      return ExitSystemError;
  }
}

int RunRecordSubcommand(const RecordOptions& options, CtlSystem& system) {
  const std::string& name = options.Command;
  if (name == "record") return RunRecord(options, system);
  if (name == "events") return RunEvents(options, system);
  if (name == "usage") return RunUsage(options, system);
  // History is also what any unmatched name runs, so a new subcommand needs its own test above
  // this line.
  return RunHistory(options, system);
}

}  // namespace kovrel
