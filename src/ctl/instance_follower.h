// One instance followed across the reads of a watch or an exporter: the block
// attached anew when its host was replaced, the heartbeat's age, the mappers.
#ifndef KOVREL_CTL_INSTANCE_FOLLOWER_H_
#define KOVREL_CTL_INSTANCE_FOLLOWER_H_

#include <string>

#include "ctl/heartbeat.h"
#include "ctl/mapper_tracker.h"
#include "ctl/stat_record.h"
#include "host/followed_block.h"

namespace kovrel {

class InstanceFollower {
 public:
  InstanceFollower(MappingApi& api, const MapperLookup& mappers,
                   const std::string& suffix);

  /// Looks at the instance now: attached afresh when needed, every field read
  /// until two reads agree. Not up when absent or when the block faulted.
  StatRecord Read(Heartbeat::Clock::time_point now);

 private:
  std::string suffix_;  // trimmed, as the system spells it
  FollowedBlock block_;
  Heartbeat heartbeat_;
  MapperTracker mappers_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_INSTANCE_FOLLOWER_H_
