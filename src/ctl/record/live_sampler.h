// The recorder's looks at the real instances: each one followed across
// rounds by the core's follower, so that the recording names a state just as
// stat, serve and top do.
#ifndef KOVREL_CTL_RECORD_LIVE_SAMPLER_H_
#define KOVREL_CTL_RECORD_LIVE_SAMPLER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ctl/instance_follower.h"
#include "ctl/record/recorder.h"
#include "ctl/system.h"

namespace kovrel {

class LiveSampler : public InstanceSampler {
 public:
  /// `suffixes` as given to -i; none means every instance listed, each kept
  /// once seen (a host that goes is recorded as gone).
  LiveSampler(CtlSystem& system, const std::vector<std::string>& suffixes);

  std::vector<std::string> Suffixes() override;
  Sample Look(const std::string& suffix) override;

 private:
  CtlSystem& system_;
  bool listed_;
  std::set<std::string> suffixes_;
  std::map<std::string, std::unique_ptr<InstanceFollower>> followed_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_LIVE_SAMPLER_H_
