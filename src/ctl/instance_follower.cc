#include "ctl/instance_follower.h"

#include <cstddef>

#include "host/block_view.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"

namespace kovrel {

InstanceFollower::InstanceFollower(MappingApi& api, const MapperLookup& mappers,
                                   const std::string& suffix)
    : suffix_(TrimBlanks(suffix)), block_(api, suffix), mappers_(mappers) {}

StatRecord InstanceFollower::Read(Heartbeat::Clock::time_point now) {
  StatRecord reading;
  reading.Instance = NameToUtf8(suffix_);
  const FollowedBlock::Status status = block_.Refresh();
  if (status != FollowedBlock::Status::Attached) heartbeat_.Reset();
  // A shrink that leaves the first page in place raises no fault: the view
  // reads zeros past the object's end, which must not pass for values.
  if (block_.shrunk()) {
    reading.Faulted = true;
    return reading;
  }
  if (status == FollowedBlock::Status::Gone) return reading;
  const Attachment& attachment = block_.attachment();
  const BlockView view = attachment.block();
  if (!view.Intact()) {
    reading.Faulted = true;
    return reading;
  }
  const auto read = [&view](Snapshot* s) { return ReadFields(view, s); };
  const SnapshotOutcome outcome = ReadSnapshot(read, &reading.Fields);
  // A fault means the object went from under us; the next Refresh finds
  // out what is there now.
  if (outcome == SnapshotOutcome::Faulted) {
    reading.Faulted = true;
    return reading;
  }
  reading.Up = true;
  reading.Name = NameToUtf8(attachment.object_name());
  reading.Access = AccessModeName(attachment.mode());
  reading.Consistent = outcome == SnapshotOutcome::Steady;
  heartbeat_.Observe(static_cast<std::uint32_t>(reading.Fields.Number(
                         offsetof(InterfaceBlock, ProcessCounter))),
                     now);
  reading.HeartbeatAgeSeconds = heartbeat_.AgeSeconds(now);
  reading.Mappers =
      mappers_.Count(attachment.object_name(),
                     status == FollowedBlock::Status::Reattached, now);
  return reading;
}

}  // namespace kovrel
