/*
 * Takes one look per instance and round, works out usage and events against the last look stored,
 * and hands the whole round to the store at once. What was last seen is held in memory per
 * instance and moves on only after the store has taken the round, so a round that fails is made up
 * for by the next.
 */
#include "ctl/record/recorder.h"

#include <sqlite3.h>

#include <utility>

#include "ctl/record/link_events.h"
#include "ctl/utc_time.h"

namespace kovrel {

Recorder::Recorder(RecordStore& store, InstanceSampler& sampler,
                   const Calendar& calendar, const RecorderSettings& settings,
                   std::function<void(const std::string&)> note)
    : store_(store),
      sampler_(sampler),
      calendar_(calendar),
      settings_(settings),
      note_(std::move(note)) {}

// The reference stays good while other instances are added, as a std::map does not move its
// entries; Round keeps pointers to them.
LastSeen& Recorder::SeenOf(const std::string& suffix, std::int64_t* id) {
  auto found = followed_.find(suffix);
  if (found == followed_.end()) {
    Followed followed;
    followed.Id = store_.InstanceId(suffix);
    // Goes on from what an earlier recorder stored: no event twice, no
    // volume lost or counted again.
    followed.Seen = store_.LastOf(followed.Id);
    found = followed_.emplace(suffix, std::move(followed)).first;
  }
  *id = found->second.Id;
  return found->second.Seen;
}

void Recorder::Round(std::int64_t now) {
  // A gap longer than a few rounds is no recording: its signal is unknown.
  const std::int64_t gap_limit = 3 * std::int64_t{settings_.EverySeconds};
  std::vector<StoredLook> looks;
  // Runs in step with looks: entry i is the state that look i will advance.
  std::vector<LastSeen*> advanced;
  bool behind = false;
  for (const std::string& suffix : sampler_.Suffixes()) {
    std::int64_t id = 0;
    LastSeen& seen = SeenOf(suffix, &id);
    // An equal time is held back too, hence the + 1 in the note: with 1010 stored and 400 now,
    // looks resume in 611 s, at 1011.
    if (seen.Stored && now <= seen.Stored->Time) {
      behind = true;
      if (!clock_behind_) {
        note_("the clock went back by " +
              std::to_string(seen.Stored->Time - now + 1) +
              " s; looks are kept again once it passes " +
              Rfc3339Utc(std::chrono::system_clock::time_point(
                  std::chrono::seconds(seen.Stored->Time))) +
              ", and nothing stored is changed");
      }
      continue;
    }
    StoredLook stored;
    stored.Instance = id;
    stored.Look = sampler_.Look(suffix);
    // The sampler leaves Time open, so it is set before the look is compared with the last one.
    stored.Look.Time = now;
    stored.Usage = AccountInterval(seen, stored.Look, gap_limit);
    stored.Events = DeriveEvents(seen, stored.Look);
    stored.Day = calendar_.DateOf(now);
    looks.push_back(std::move(stored));
    advanced.push_back(&seen);
  }
  clock_behind_ = behind;
  // With no instance, or all of them behind, the database is not touched.
  if (looks.empty()) return;
  try {
    store_.Store(looks);
  } catch (const DatabaseError& error) {
    if (error.code() != SQLITE_BUSY && error.code() != SQLITE_LOCKED) throw;
    // Another program holds the database for now; the counters' progress
    // is counted at the next round that gets through.
    if (!busy_) {
      note_(
          "the database is locked by another program; trying again at "
          "the next round");
    }
    busy_ = true;
    return;
  }
  busy_ = false;
  // Advancing before the store succeeded would lose the usage of a round locked out.
  for (std::size_t i = 0; i < looks.size(); ++i) {
    Advance(advanced[i], looks[i].Look);
  }
  // Starts at 0, so the first round stored prunes, and later ones at most once an hour.
  if (now >= next_prune_) {
    store_.Prune(now, settings_.Keep);
    next_prune_ = now + 3600;
  }
}

void Recorder::Run(RecorderClock& clock) {
  // The first round comes at once, without a pause before it.
  do {
    Round(clock.Now());
  } while (clock.Pause(settings_.EverySeconds));
}

}  // namespace kovrel
