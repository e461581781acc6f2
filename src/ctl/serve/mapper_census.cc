#include "ctl/serve/mapper_census.h"

#include <algorithm>
#include <tuple>

namespace kovrel {
namespace {

/// After the last scrape, looks go on for as long as the next scrape may
/// take to come: twice the last gap, at least one interval (a burst of
/// scrapes keeps nothing running long after it), and not for ever for a
/// collector that comes once an hour.
constexpr std::chrono::minutes LongestWait{10};

bool Before(const ObjectId& a, const ObjectId& b) {
  return std::tie(a.Major, a.Minor, a.Inode) <
         std::tie(b.Major, b.Minor, b.Inode);
}

}  // namespace

constexpr int MapperCensus::MissedPasses;

std::vector<std::optional<MapperCensus::Count>> MapperCensus::Scraped(
    const std::vector<ObjectId>& ids, Clock::time_point now) {
  if (last_scrape_) scrape_gap_ = now - *last_scrape_;
  last_scrape_ = now;
  wanted_.clear();
  for (const ObjectId& id : ids) {
    if (id.Known) wanted_.push_back(id);
  }
  std::vector<std::optional<Count>> counts(ids.size());
  if (!passed_) return counts;
  // A look that began after `now` was taken counts as current.
  const Clock::duration age = std::max(now - *passed_, Clock::duration{0});
  if (age > MissedPasses * interval_) return counts;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Found* found = ids[i].Known ? Lookup(ids[i]) : nullptr;
    if (found != nullptr && found->Mappers) {
      counts[i] =
          Count{*found->Mappers, std::chrono::duration<double>(age).count()};
    }
  }
  return counts;
}

std::optional<MapperCensus::Clock::time_point> MapperCensus::NextPass() const {
  if (!last_scrape_) return std::nullopt;
  const Clock::duration expected = std::min<Clock::duration>(
      std::max<Clock::duration>(2 * scrape_gap_, interval_), LongestWait);
  const Clock::time_point due = passed_ ? *passed_ + interval_ : *last_scrape_;
  // Past the time the next scrape is expected by, the looks stop: the
  // scrape that comes after all asks for one again.
  if (due > *last_scrape_ + expected) return std::nullopt;
  return due;
}

void MapperCensus::Passed(const std::vector<ObjectId>& ids,
                          const std::vector<std::optional<int>>& counts,
                          Clock::time_point started) {
  passed_ = started;
  found_.clear();
  for (std::size_t i = 0; i < ids.size() && i < counts.size(); ++i) {
    if (ids[i].Known) found_.push_back({ids[i], counts[i]});
  }
  std::sort(found_.begin(), found_.end(),
            [](const Found& a, const Found& b) { return Before(a.Id, b.Id); });
}

const MapperCensus::Found* MapperCensus::Lookup(const ObjectId& id) const {
  const auto at = std::lower_bound(found_.begin(), found_.end(), id,
                                   [](const Found& found, const ObjectId& key) {
                                     return Before(found.Id, key);
                                   });
  return at != found_.end() && at->Id == id ? &*at : nullptr;
}

}  // namespace kovrel
