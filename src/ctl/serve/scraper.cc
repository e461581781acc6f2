#include "ctl/serve/scraper.h"

#include <algorithm>
#include <set>

namespace kovrel {

constexpr std::size_t Scraper::RememberedLimit;
constexpr std::chrono::seconds Scraper::CensusInterval;

Scraper::Scraper(CtlSystem& system, const std::vector<std::string>& suffixes,
                 std::chrono::steady_clock::duration census_interval)
    : system_(system),
      listed_(suffixes.empty()),
      census_(system.Mappers, census_interval) {
  for (const std::string& suffix : suffixes) Follow(suffix);
}

void Scraper::Follow(const std::string& suffix) {
  Followed& followed = followers_[suffix];
  if (!followed.Follower) {
    followed.Follower =
        std::make_unique<InstanceFollower>(*system_.Mapping, suffix);
  }
  followed.LastListed = scrape_;
}

void Scraper::ForgetOldest() {
  auto oldest = std::min_element(
      followers_.begin(), followers_.end(), [](const auto& a, const auto& b) {
        return a.second.LastListed < b.second.LastListed;
      });
  followers_.erase(oldest);
}

bool Scraper::FollowListed(std::string* error) {
  std::vector<InstanceObject> objects;
  // When the system will not list them this once, the known ones stay.
  if (!system_.Instances(&objects, error)) {
    ++errors_;
    return false;
  }
  // A global and a local object under one suffix are one instance: the
  // console attaches the global one.
  std::set<std::string> suffixes;
  for (const InstanceObject& object : objects) suffixes.insert(object.Suffix);
  // A vanished instance stays, so that its series say up 0 rather than end.
  for (const std::string& suffix : suffixes) Follow(suffix);
  while (followers_.size() > std::max(RememberedLimit, suffixes.size())) {
    ForgetOldest();
  }
  return true;
}

bool Scraper::ReadAll(std::vector<StatRecord>* records, std::string* error) {
  records->clear();
  ++scrape_;
  if (listed_ && !FollowListed(error) && followers_.empty()) return false;
  std::vector<ObjectId> ids;  // of the instances up, for the census
  std::vector<std::size_t> up;
  records->reserve(followers_.size());
  const Heartbeat::Clock::time_point now = Heartbeat::Clock::now();
  for (auto& entry : followers_) {
    InstanceFollower& follower = *entry.second.Follower;
    records->push_back(follower.Read(now));
    if (records->back().Faulted) ++errors_;
    if (records->back().Up()) {
      ids.push_back(follower.object_id());
      up.push_back(records->size() - 1);
    }
  }
  const std::vector<std::optional<MapperCensus::Count>> counts =
      census_.Scraped(ids);
  for (std::size_t i = 0; i < up.size(); ++i) {
    StatRecord& record = (*records)[up[i]];
    record.MappersLooked = true;
    if (counts[i]) {
      record.Mappers = counts[i]->Mappers;
      record.MappersAgeSeconds = counts[i]->AgeSeconds;
    }
  }
  return true;
}

}  // namespace kovrel
