// The census of host mappers on a thread of its own, so that no scrape ever
// waits for a read of every process's mappings, and no other client waits
// behind one either.
#ifndef KOVREL_CTL_SERVE_BACKGROUND_CENSUS_H_
#define KOVREL_CTL_SERVE_BACKGROUND_CENSUS_H_

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ctl/host_mappers.h"
#include "ctl/serve/mapper_census.h"

namespace kovrel {

class BackgroundCensus {
 public:
  using Clock = MapperCensus::Clock;

  /// Looks through `lookup` at most once an `interval`; where the system
  /// cannot tell the mappers, never.
  BackgroundCensus(const MapperLookup& lookup, Clock::duration interval);
  ~BackgroundCensus();
  BackgroundCensus(const BackgroundCensus&) = delete;
  BackgroundCensus& operator=(const BackgroundCensus&) = delete;

  /// What the last look found for each object of this scrape (see
  /// MapperCensus::Scraped); starts the looks, or wakes them after a pause.
  std::vector<std::optional<MapperCensus::Count>> Scraped(
      const std::vector<ObjectId>& ids);

 private:
  void Run();

  const MapperLookup& lookup_;
  std::mutex mutex_;
  std::condition_variable wake_;
  MapperCensus census_;
  bool parked_ = false;  // waiting for a scrape, with no look due
  bool stopping_ = false;
  std::thread worker_;  // started by the first scrape
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_BACKGROUND_CENSUS_H_
