#include "ctl/serve/scraper.h"

#include <set>

#include "io/blank_bytes.h"

namespace kovrel {

Scraper::Scraper(CtlSystem& system, const std::vector<std::string>& suffixes)
    : system_(system), listed_(suffixes.empty()) {
  for (const std::string& suffix : suffixes) {
    std::unique_ptr<InstanceFollower>& follower =
        followers_[TrimBlanks(suffix)];
    if (!follower) {
      follower = std::make_unique<InstanceFollower>(*system_.Mapping,
                                                    system_.Mappers, suffix);
    }
  }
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
  for (auto it = followers_.begin(); it != followers_.end();) {
    it = suffixes.count(it->first) ? std::next(it) : followers_.erase(it);
  }
  for (const std::string& suffix : suffixes) {
    std::unique_ptr<InstanceFollower>& follower = followers_[suffix];
    if (!follower) {
      follower = std::make_unique<InstanceFollower>(*system_.Mapping,
                                                    system_.Mappers, suffix);
    }
  }
  return true;
}

bool Scraper::ReadAll(std::vector<StatRecord>* records, std::string* error) {
  records->clear();
  if (listed_ && !FollowListed(error) && followers_.empty()) return false;
  const Heartbeat::Clock::time_point now = Heartbeat::Clock::now();
  for (auto& entry : followers_) {
    records->push_back(entry.second->Read(now));
    if (records->back().Faulted) ++errors_;
  }
  return true;
}

}  // namespace kovrel
