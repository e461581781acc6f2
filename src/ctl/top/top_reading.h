// One frame's look at the followed instance: attached anew when its host was
// replaced, every field the view shows read until two reads agree.
#ifndef KOVREL_CTL_TOP_TOP_READING_H_
#define KOVREL_CTL_TOP_TOP_READING_H_

#include <string>

#include "ctl/snapshot.h"
#include "ctl/top/top_model.h"
#include "host/followed_block.h"

namespace kovrel {

/// The fields the view shows, block texts decoded and escaped.
TopReading ReadingOf(const Snapshot& snapshot);

/// Refreshes `block` and reads it into a frame (Gone when it is absent or
/// faulted while read); `access` is the right held, empty while gone.
TopFrame ReadFrame(FollowedBlock& block, Heartbeat::Clock::time_point now,
                   std::string* access);

/// Reads the object held now into a frame, never attaching anew: the
/// frames of a reply wait, which must not let go of the object the
/// exchange uses. Gone once it no longer holds the block or its name.
TopFrame ReadHeldFrame(const Attachment& attachment,
                       Heartbeat::Clock::time_point now, std::string* access);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_READING_H_
