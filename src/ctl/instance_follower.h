// One instance followed across the looks of a watch, an exporter or the live
// view: the block attached anew when its host was replaced, the heartbeat's
// age, and the instance's state decided once for every view.
#ifndef KOVREL_CTL_INSTANCE_FOLLOWER_H_
#define KOVREL_CTL_INSTANCE_FOLLOWER_H_

#include <optional>
#include <string>
#include <vector>

#include "ctl/heartbeat.h"
#include "ctl/instances.h"
#include "ctl/stat_record.h"
#include "host/followed_block.h"

namespace kovrel {

class InstanceFollower {
 public:
  /// `suffix` as InstanceSuffix gives it: trimmed, the system's bytes.
  InstanceFollower(MappingApi& api, const std::string& suffix,
                   ViewRights view_rights = ViewRights::ReadOnly);

  /// Looks at the instance now: attached afresh when needed, every field read
  /// until two reads agree. The mappers are left to the caller, which counts
  /// them for many instances at once.
  StatRecord Read(Heartbeat::Clock::time_point now);

  /// The instance's object now, for a command: the object behind the view,
  /// so that the command takes the exchange lock. Nothing while not up.
  const Attachment& Hold();

  /// Reads the object Hold() gave without looking at the name again or
  /// letting go, so that an exchange using it stays valid meanwhile.
  /// Nothing when that object is no longer the instance's (its name removed
  /// or leading elsewhere, or it shrank): a Read tells what is there now.
  std::optional<StatRecord> ReadHeld(Heartbeat::Clock::time_point now);

  /// What the last look left: the tries' suffix; nothing held while not up,
  /// nor between looks where holding would keep a name alive.
  const Attachment& attachment() const { return block_.attachment(); }

  /// Every try of the last attach, for a report of why it failed.
  const std::vector<AttachTry>& tries() const { return block_.tries(); }

  /// The object read at the last look that found it up, for a census of
  /// its mappers without another look at the name.
  const ObjectId& object_id() const { return id_; }

 private:
  StatRecord Look(Heartbeat::Clock::time_point now);
  StatRecord ReadAttached(FollowedBlock::Status status,
                          Heartbeat::Clock::time_point now);
  StatRecord NotUp(InstanceState state, bool faulted);

  std::string suffix_;
  std::string shown_suffix_;  // as every reading names it: NameToUtf8
  FollowedBlock block_;
  Heartbeat heartbeat_;
  bool seen_ = false;             // up at some look before
  bool hold_reattached_ = false;  // Hold found another object: not yet told
  ObjectId id_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_INSTANCE_FOLLOWER_H_
