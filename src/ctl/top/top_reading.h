// One frame's look at the followed instance: attached anew when its host was
// replaced, every field the view shows read until two reads agree.
#ifndef KOVREL_CTL_TOP_TOP_READING_H_
#define KOVREL_CTL_TOP_TOP_READING_H_

#include <optional>
#include <string>

#include "ctl/instance_follower.h"
#include "ctl/snapshot.h"
#include "ctl/top/top_model.h"

namespace kovrel {

/// The fields the view shows, block texts decoded and escaped.
TopReading ReadingOf(const Snapshot& snapshot);

/// Looks at the instance through its follower, the one path every view
/// takes; `access` is the right held, empty while not up.
TopFrame ReadFrame(InstanceFollower& follower, Heartbeat::Clock::time_point now,
                   std::string* access);

/// The frames of a reply wait: the object the exchange holds, read through
/// the same follower without letting go of it. Nothing once that object is
/// no longer the instance's; a ReadFrame after the wait tells what is there.
std::optional<TopFrame> ReadHeldFrame(InstanceFollower& follower,
                                      Heartbeat::Clock::time_point now,
                                      std::string* access);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_READING_H_
