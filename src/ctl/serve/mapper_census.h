// When serve looks at every process for the host mappers, and what a scrape
// may report of the last look. The look itself (a read of every process's
// mappings) happens away from the scrapes, at most once an interval and only
// while serve is being scraped; a scrape reports its counts with their age.
#ifndef KOVREL_CTL_SERVE_MAPPER_CENSUS_H_
#define KOVREL_CTL_SERVE_MAPPER_CENSUS_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "ctl/instances.h"

namespace kovrel {

class MapperCensus {
 public:
  using Clock = std::chrono::steady_clock;

  /// A count this many intervals old is dropped: the looks have stopped
  /// coming (one is stuck), and an old count must not pass for a current one.
  static constexpr int MissedPasses = 3;

  /// One count as a scrape reports it.
  struct Count {
    int Mappers = 0;
    double AgeSeconds = 0;  // since the look it comes from began
  };

  explicit MapperCensus(Clock::duration interval) : interval_(interval) {}

  /// A scrape at `now` of the instances up, each object as its follower
  /// knows it: what the last look found for each. Nothing for an object it
  /// did not look at (new since), for every object when it could not see
  /// every process, and once it is too old.
  std::vector<std::optional<Count>> Scraped(const std::vector<ObjectId>& ids,
                                            Clock::time_point now);

  /// When the next look is due (maybe already); nothing when no scrape is
  /// expected by then (none yet, or none for a while), so that an idle serve
  /// reads nothing and sleeps.
  std::optional<Clock::time_point> NextPass() const;

  /// The objects the next look is for: those of the last scrape.
  const std::vector<ObjectId>& Objects() const { return wanted_; }

  /// What a look begun at `started` found for `ids` (a count each, or
  /// nothing where it could not tell).
  void Passed(const std::vector<ObjectId>& ids,
              const std::vector<std::optional<int>>& counts,
              Clock::time_point started);

 private:
  struct Found {
    ObjectId Id;
    std::optional<int> Mappers;
  };

  const Found* Lookup(const ObjectId& id) const;

  Clock::duration interval_;
  std::optional<Clock::time_point> last_scrape_;
  Clock::duration scrape_gap_{};  // between the last two scrapes
  std::vector<ObjectId> wanted_;
  std::optional<Clock::time_point> passed_;  // when the last look began
  std::vector<Found> found_;                 // sorted by object
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_MAPPER_CENSUS_H_
