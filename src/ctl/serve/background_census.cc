#include "ctl/serve/background_census.h"

#include <system_error>

namespace kovrel {

BackgroundCensus::BackgroundCensus(const MapperLookup& lookup,
                                   Clock::duration interval)
    : lookup_(lookup), census_(interval) {}

BackgroundCensus::~BackgroundCensus() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

std::vector<std::optional<MapperCensus::Count>> BackgroundCensus::Scraped(
    const std::vector<ObjectId>& ids) {
  if (!lookup_.Known)
    return std::vector<std::optional<MapperCensus::Count>>(ids.size());
  bool wake = false;
  std::vector<std::optional<MapperCensus::Count>> counts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    counts = census_.Scraped(ids, Clock::now());
    wake = parked_;
    parked_ = false;
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        // No thread to be had now (a limit on processes): the counts stay
        // unknown, and the next scrape tries again.
      }
    }
  }
  // Only a parked worker is told: one waiting for its next look needs no
  // call into the kernel at every scrape.
  if (wake) wake_.notify_one();
  return counts;
}

void BackgroundCensus::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> next = census_.NextPass();
    if (!next) {
      parked_ = true;
      wake_.wait(lock, [this] { return stopping_ || !parked_; });
      continue;
    }
    if (*next > now) {
      wake_.wait_until(lock, *next);
      continue;
    }
    const std::vector<ObjectId> ids = census_.Objects();
    lock.unlock();
    const std::vector<std::optional<int>> counts =
        CountHostMappers(lookup_, ids);
    lock.lock();
    census_.Passed(ids, counts, now);
  }
}

}  // namespace kovrel
