// The recorder's looks at the real instances: each one followed across
// rounds, its state told apart (absent, denied, unusable, stalled, replaced)
// and its fields read until two reads agree.
#ifndef KOVREL_CTL_RECORD_LIVE_SAMPLER_H_
#define KOVREL_CTL_RECORD_LIVE_SAMPLER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ctl/heartbeat.h"
#include "ctl/record/recorder.h"
#include "ctl/system.h"
#include "host/followed_block.h"

namespace kovrel {

class LiveSampler : public InstanceSampler {
 public:
  /// `suffixes` as given to -i; none means every instance listed, each kept
  /// once seen (a host that goes is recorded as gone). A counter that stands
  /// still for `stall_seconds` is a stalled host.
  LiveSampler(CtlSystem& system, const std::vector<std::string>& suffixes,
              double stall_seconds);

  std::vector<std::string> Suffixes() override;
  Sample Look(const std::string& suffix) override;

 private:
  struct Followed {
    explicit Followed(MappingApi& api, const std::string& suffix)
        : Block(api, suffix) {}
    FollowedBlock Block;
    Heartbeat Beat;
    bool HeldBefore = false;  // the last look had an object
  };

  CtlSystem& system_;
  bool listed_;
  double stall_seconds_;
  std::set<std::string> suffixes_;
  std::map<std::string, std::unique_ptr<Followed>> followed_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_LIVE_SAMPLER_H_
