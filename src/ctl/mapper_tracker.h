// How many other processes map an instance's object, counted cheaply enough
// for every scrape. A full look through every process costs milliseconds, so
// between two full looks only the processes found last time are checked
// again, at most once a second (a look at one process's maps still costs
// more than the rest of a scrape): a host that died drops out within a
// second, a newcomer is counted at the next full look.
#ifndef KOVREL_CTL_MAPPER_TRACKER_H_
#define KOVREL_CTL_MAPPER_TRACKER_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ctl/instances.h"

namespace kovrel {

/// The system's answers, so the rule is tested without processes.
struct MapperLookup {
  bool Known = false;  // false: the system cannot tell (Windows)
  std::function<std::vector<Mapper>(const std::string& name)> FindAll;
  std::function<bool(int pid, const std::string& name)> Maps;
  int OwnPid = 0;  // never counted: we map the object ourselves
};

class MapperTracker {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds FullLookInterval{10};
  static constexpr std::chrono::seconds RecheckInterval{1};

  explicit MapperTracker(const MapperLookup& lookup) : lookup_(lookup) {}

  /// The count for the object `name`; `fresh` (another object than last
  /// time) forces a full look. Nothing where the system cannot tell.
  std::optional<int> Count(const std::string& name, bool fresh,
                           Clock::time_point now);

 private:
  const MapperLookup& lookup_;
  bool looked_ = false;
  Clock::time_point last_full_look_;
  Clock::time_point last_recheck_;
  std::vector<int> pids_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_MAPPER_TRACKER_H_
