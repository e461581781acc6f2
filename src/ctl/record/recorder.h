// The recorder's loop as pure logic over three seams: who looks at the
// instances, which time it is, and the database. Tests and the benchmark drive
// a month of a scripted link through it in seconds.
#ifndef KOVREL_CTL_RECORD_RECORDER_H_
#define KOVREL_CTL_RECORD_RECORDER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ctl/record/calendar.h"
#include "ctl/record/interval_usage.h"
#include "ctl/record/record_store.h"
#include "ctl/record/sample.h"

namespace kovrel {

/// Looks at instances: the live system in the program, a script in tests.
class InstanceSampler {
 public:
  virtual ~InstanceSampler() = default;
  /// The suffixes (as the system spells them) to look at this round.
  virtual std::vector<std::string> Suffixes() = 0;
  /// One look; the sampler sets everything but Time.
  virtual Sample Look(const std::string& suffix) = 0;
};

/// Wall-clock time and the pause between rounds.
class RecorderClock {
 public:
  virtual ~RecorderClock() = default;
  /// Seconds since 1970, UTC.
  virtual std::int64_t Now() = 0;
  /// Waits `seconds`; false when the wait was broken off (Ctrl+C).
  virtual bool Pause(unsigned seconds) = 0;
};

struct RecorderSettings {
  unsigned EverySeconds = 10;
  Retention Keep;
};

class Recorder {
 public:
  /// `note` gets each line worth telling the user (a clock that went back, a
  /// database locked for a round).
  Recorder(RecordStore& store, InstanceSampler& sampler,
           const Calendar& calendar, const RecorderSettings& settings,
           std::function<void(const std::string&)> note);

  /// One round at `now`: looks at every instance and stores what it found in
  /// one transaction. While the clock stands behind the last look stored,
  /// nothing is stored: what the counters move meanwhile is counted at the
  /// first look after. Throws DatabaseError for what a later round cannot
  /// mend (a full disk, a corrupt file).
  void Round(std::int64_t now);

  /// Rounds every EverySeconds until the pause is broken off.
  void Run(RecorderClock& clock);

 private:
  LastSeen& SeenOf(const std::string& suffix, std::int64_t* id);

  RecordStore& store_;
  InstanceSampler& sampler_;
  const Calendar& calendar_;
  RecorderSettings settings_;
  std::function<void(const std::string&)> note_;
  struct Followed {
    std::int64_t Id = 0;
    LastSeen Seen;
  };
  std::map<std::string, Followed> followed_;
  std::int64_t next_prune_ = 0;
  bool clock_behind_ = false;
  bool busy_ = false;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORDER_H_
