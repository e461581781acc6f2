/*
 * Follows each instance across rounds and turns what is found into a Sample. Suffixes says which
 * instances to visit; Look refreshes the attachment, reads the fields and judges the state,
 * leaving early when there is no readable block. What one look must know of the last, the
 * attachment, the heartbeat and whether an object was held, stays in followed_ under the suffix.
 */
#include "ctl/record/live_sampler.h"

#include <cstddef>

#include "ctl/block_access.h"
#include "ctl/exit_code.h"
#include "ctl/snapshot.h"
#include "host/block_view.h"
#include "io/blank_bytes.h"

namespace kovrel {
namespace {

// The exit code rule for failed attachments also decides the recorded state here, so a change to
// FailureExitCode changes what is recorded.
RecordedState NotAttached(const std::vector<AttachTry>& tries) {
  switch (FailureExitCode(tries)) {
    case ExitNoInstance:
      return RecordedState::Absent;
    case ExitAccessDenied:
      return RecordedState::Denied;
    default:
      // Too small, or a system failure that leaves the object unknown:
      // there is no block to read, and nothing says it is gone.
      return RecordedState::Unusable;
  }
}

}  // namespace

LiveSampler::LiveSampler(CtlSystem& system,
                         const std::vector<std::string>& suffixes,
                         double stall_seconds)
    : system_(system),
      listed_(suffixes.empty()),
      stall_seconds_(stall_seconds) {
  for (const std::string& suffix : suffixes) {
    // The set drops suffixes that become equal once trimmed, so no instance is looked at twice in
    // a round.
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
        // Suffixes are added and not removed, so a host missing from a later listing is still
        // looked at and can be recorded as gone.
        suffixes_.insert(object.Suffix);
      }
    }
  }
  return std::vector<std::string>(suffixes_.begin(), suffixes_.end());
}

Sample LiveSampler::Look(const std::string& suffix) {
  std::unique_ptr<Followed>& followed = followed_[suffix];
  if (!followed)
    followed = std::make_unique<Followed>(*system_.Mapping, suffix);
  Sample look;
  const FollowedBlock::Status status = followed->Block.Refresh();
  // Kept before the next line overwrites it; the Replaced test below needs the previous look's
  // value.
  const bool held_before = followed->HeldBefore;
  followed->HeldBefore = status != FollowedBlock::Status::Gone;
  // A counter from another attachment says nothing about this one's age, so the heartbeat starts
  // afresh.
  if (status != FollowedBlock::Status::Attached) followed->Beat.Reset();
  if (followed->Block.shrunk()) {
    look.State = RecordedState::Unusable;
    return look;
  }
  if (status == FollowedBlock::Status::Gone) {
    look.State = NotAttached(followed->Block.tries());
    return look;
  }
  const BlockView view = followed->Block.attachment().block();
  const auto read = [&view](Snapshot* s) { return ReadFields(view, s); };
  const SnapshotOutcome outcome = view.Intact()
                                      ? ReadSnapshot(read, &look.Fields)
                                      : SnapshotOutcome::Faulted;
  if (outcome == SnapshotOutcome::Faulted) {
    look.State = RecordedState::Unusable;
    // Forgets the object, so that attaching again after a fault is not taken for a replacement.
    followed->HeldBefore = false;
    return look;
  }
  look.Consistent = outcome == SnapshotOutcome::Steady;
  const Heartbeat::Clock::time_point now = Heartbeat::Clock::now();
  followed->Beat.Observe(static_cast<std::uint32_t>(look.Fields.Number(
                             offsetof(InterfaceBlock, ProcessCounter))),
                         now);
  // Replaced needs an object at the last look too. After an absence the same status gives Up or
  // Stalled, from which StateKind makes host_back. A heartbeat without an age yet counts as 0
  // seconds old.
  if (status == FollowedBlock::Status::Reattached && held_before) {
    look.State = RecordedState::Replaced;
  } else if (followed->Beat.AgeSeconds(now).value_or(0) >= stall_seconds_) {
    look.State = RecordedState::Stalled;
  } else {
    look.State = RecordedState::Up;
  }
  return look;
}

}  // namespace kovrel
