#include "ctl/record/live_sampler.h"

#include "ctl/heartbeat.h"
#include "io/blank_bytes.h"

namespace kovrel {

LiveSampler::LiveSampler(CtlSystem& system,
                         const std::vector<std::string>& suffixes)
    : system_(system), listed_(suffixes.empty()) {
  for (const std::string& suffix : suffixes) {
    suffixes_.insert(TrimBlanks(suffix));
  }
}

std::vector<std::string> LiveSampler::Suffixes() {
  if (listed_) {
    std::vector<InstanceObject> objects;
    std::string error;
    // A listing that fails this round leaves the known ones to look at.
    if (system_.Instances(&objects, &error)) {
      for (const InstanceObject& object : objects) {
        suffixes_.insert(object.Suffix);
      }
    }
  }
  return std::vector<std::string>(suffixes_.begin(), suffixes_.end());
}

Sample LiveSampler::Look(const std::string& suffix) {
  std::unique_ptr<InstanceFollower>& follower = followed_[suffix];
  if (!follower) {
    follower = std::make_unique<InstanceFollower>(*system_.Mapping, suffix);
  }
  StatRecord reading = follower->Read(Heartbeat::Clock::now());
  Sample look;
  look.State = reading.State;
  if (reading.Up()) {
    look.Consistent = reading.Consistent;
    look.Fields = std::move(reading.Fields);
  }
  return look;
}

}  // namespace kovrel
