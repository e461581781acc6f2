// What kovrelctl knows of an instance at one look, decided here alone: every
// subcommand renders this state and none works it out on its own.
#ifndef KOVREL_CTL_INSTANCE_STATE_H_
#define KOVREL_CTL_INSTANCE_STATE_H_

#include <vector>

#include "ctl/snapshot.h"
#include "host/attachment.h"

namespace kovrel {

enum class InstanceState {
  Up,            // attached and read
  Replaced,      // attached and read: another object than at the last look
  Stalled,       // attached and read, but its heartbeat stands still
  NeverSeen,     // nothing under the name, and nothing seen there before
  Gone,          // nothing under the name now, though there was before
  Starting,      // the host is still making the block: it is all zero
  AccessDenied,  // there, but this user may not open it
  Unusable,      // there, but too small or not shared memory
  Failed,        // the system failed a try: nothing can be said
};

/// Every state, in the order above, for tables and state sets.
constexpr InstanceState AllInstanceStates[] = {
    InstanceState::Up,           InstanceState::Replaced,
    InstanceState::Stalled,      InstanceState::NeverSeen,
    InstanceState::Gone,         InstanceState::Starting,
    InstanceState::AccessDenied, InstanceState::Unusable,
    InstanceState::Failed};

/// A heartbeat that stands still this long means a host that stopped.
constexpr double StallSeconds = 5;

/// True where the block's values were read and count.
bool IsUp(InstanceState state);

/// The state's name as every format writes it: "up", "replaced", "stalled",
/// "absent", "gone", "starting", "access_denied", "unusable", "failed".
const char* StateName(InstanceState state);

/// The state in words for a person: "up", "absent", "access denied", ...
const char* StateText(InstanceState state);

/// Why no try was granted: Failed when the system failed one, else Unusable
/// when some object is unusable, else AccessDenied when some refused us,
/// else NeverSeen (nothing there). `seen` turns NeverSeen into Gone.
InstanceState StateOfTries(const std::vector<AttachTry>& tries, bool seen);

/// The exit code of a look that found this state.
int StateExitCode(InstanceState state);

/// A host creating its object sizes it before writing anything: a header
/// that is all zero is a block not yet made, not a block of zeros.
bool BlockStarted(const Snapshot& snapshot);

}  // namespace kovrel

#endif  // KOVREL_CTL_INSTANCE_STATE_H_
