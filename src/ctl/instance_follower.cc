#include "ctl/instance_follower.h"

#include <cstddef>

#include "host/block_view.h"
#include "io/code_page.h"

namespace kovrel {

InstanceFollower::InstanceFollower(MappingApi& api, const std::string& suffix,
                                   ViewRights view_rights)
    : suffix_(suffix),
      shown_suffix_(NameToUtf8(suffix)),
      block_(api, suffix, view_rights) {}

const Attachment& InstanceFollower::Hold() {
  // Another object found here is news for the next look to tell.
  if (block_.Refresh() == FollowedBlock::Status::Reattached) {
    hold_reattached_ = true;
  }
  return block_.attachment();
}

StatRecord InstanceFollower::Read(Heartbeat::Clock::time_point now) {
  StatRecord reading = Look(now);
  // Never between looks keep a name alive that a host ended with.
  block_.LetGoIfItKeepsTheName();
  return reading;
}

std::optional<StatRecord> InstanceFollower::ReadHeld(
    Heartbeat::Clock::time_point now) {
  const Attachment& attachment = block_.attachment();
  if (attachment.LookAtName() != NamedObject::Held) return {};
  return ReadAttached(FollowedBlock::Status::Attached, now);
}

StatRecord InstanceFollower::NotUp(InstanceState state, bool faulted) {
  heartbeat_.Reset();
  StatRecord reading;
  reading.Instance = shown_suffix_;
  reading.State = state;
  reading.Faulted = faulted;
  return reading;
}

StatRecord InstanceFollower::Look(Heartbeat::Clock::time_point now) {
  const FollowedBlock::Status status = block_.Refresh();
  // A shrink that leaves the first page in place raises no fault: the view
  // reads zeros past the object's end, which must not pass for values.
  if (block_.shrunk()) return NotUp(InstanceState::Unusable, true);
  if (status == FollowedBlock::Status::Gone) {
    return NotUp(StateOfTries(block_.tries(), seen_), false);
  }
  return ReadAttached(status, now);
}

StatRecord InstanceFollower::ReadAttached(FollowedBlock::Status status,
                                          Heartbeat::Clock::time_point now) {
  if (hold_reattached_) status = FollowedBlock::Status::Reattached;
  hold_reattached_ = false;
  StatRecord reading;
  reading.Instance = shown_suffix_;
  const Attachment& attachment = block_.attachment();
  const BlockView view = attachment.block();
  // Refresh or ReadHeld has just looked at the object's size through its
  // name (or the attach at its open); the look after the read is the one
  // that counts.
  const auto read = [&view](Snapshot* s) { return ReadFields(view, s); };
  const SnapshotOutcome outcome = ReadSnapshot(read, &reading.Fields);
  // A fault means the object went from under us; the next Refresh finds
  // out what is there now.
  if (outcome == SnapshotOutcome::Faulted || !view.Intact()) {
    return NotUp(InstanceState::Unusable, true);
  }
  // A host sizes its object before it writes the block: zeros are no values.
  if (!BlockStarted(reading.Fields)) {
    return NotUp(InstanceState::Starting, false);
  }
  id_ = ObjectIdOf(attachment.device(), attachment.inode());
  reading.Name = NameToUtf8(attachment.object_name());
  reading.Access = AccessModeName(attachment.mode());
  reading.Consistent = outcome == SnapshotOutcome::Steady;
  if (status == FollowedBlock::Status::Reattached) heartbeat_.Reset();
  heartbeat_.Observe(static_cast<std::uint32_t>(reading.Fields.Number(
                         offsetof(InterfaceBlock, ProcessCounter))),
                     now);
  reading.HeartbeatAgeSeconds = heartbeat_.AgeSeconds(now);
  reading.State = status == FollowedBlock::Status::Reattached && seen_
                      ? InstanceState::Replaced
                  : *reading.HeartbeatAgeSeconds >= StallSeconds
                      ? InstanceState::Stalled
                      : InstanceState::Up;
  seen_ = true;
  return reading;
}

}  // namespace kovrel
