// The events of a link, derived once, when a look is stored, from what
// changed since the last stored look: the host's state (gone, back, replaced,
// stalled, ...), the connection going on or off line, and changes of the
// network, the cell, the radio mode and the status message.
#ifndef KOVREL_CTL_RECORD_LINK_EVENTS_H_
#define KOVREL_CTL_RECORD_LINK_EVENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ctl/record/interval_usage.h"
#include "ctl/record/sample.h"

namespace kovrel {

struct LinkEvent {
  std::int64_t Time = 0;  // seconds since 1970, UTC
  /// host_gone, host_back, host_replaced, stalled, resumed, denied,
  /// unusable, online, offline, network, cell, radio_mode, message.
  std::string Kind;
  std::string Before, After;  // UTF-8; empty where the kind has none
};

/// What changed from `before` to `now`, in the order above. The block's
/// values are compared with the last look that carried them, so a host that
/// comes back on another cell says so.
std::vector<LinkEvent> DeriveEvents(const LastSeen& before, const Sample& now);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_LINK_EVENTS_H_
