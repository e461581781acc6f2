#include "ctl/top/top_reading.h"

#include <cstddef>
#include <cstdint>

#include "host/block_view.h"
#include "io/code_page.h"
#include "io/control_escapes.h"

namespace kovrel {
namespace {

std::string BlockText(const Snapshot& snapshot, std::size_t offset) {
  return EscapeControls(AnsiToUtf8(snapshot.Text(offset)));
}

}  // namespace

TopReading ReadingOf(const Snapshot& s) {
  using B = InterfaceBlock;
  const auto number = [&s](std::size_t offset) { return s.Number(offset); };
  TopReading r;
  r.ProcessCounter =
      static_cast<std::uint32_t>(number(offsetof(B, ProcessCounter)));
  r.TotalVolumeKB =
      static_cast<std::uint32_t>(number(offsetof(B, TotalVolumeKB)));
  r.OnlineSeconds =
      static_cast<std::uint32_t>(number(offsetof(B, OnlineSeconds)));
  r.OfflineSeconds =
      static_cast<std::uint32_t>(number(offsetof(B, OfflineSeconds)));
  r.UpSpeed = static_cast<std::uint32_t>(number(offsetof(B, UpSpeed)));
  r.DownSpeed = static_cast<std::uint32_t>(number(offsetof(B, DownSpeed)));
  r.NetworkMode = static_cast<std::uint8_t>(number(offsetof(B, NetworkMode)));
  r.SignalPercent =
      static_cast<std::uint8_t>(number(offsetof(B, SignalPercent)));
  r.SignalDbm = static_cast<std::int16_t>(number(offsetof(B, SignalDbm)));
  r.NetworkName = BlockText(s, offsetof(B, NetworkName));
  r.Plmn = BlockText(s, offsetof(B, Plmn));
  r.Lac = BlockText(s, offsetof(B, Lac));
  r.CellId = BlockText(s, offsetof(B, CellId));
  r.Message = BlockText(s, offsetof(B, Message));
  return r;
}

namespace {

/// Reads `attachment` into `frame` as `link`, or as Gone when absent or
/// faulted while read.
void ReadInto(const Attachment& attachment, bool absent, HostLink link,
              TopFrame* frame, std::string* access) {
  Snapshot snapshot;
  const auto read = [&attachment](Snapshot* s) {
    return ReadFields(BlockView(attachment.view()), s);
  };
  if (absent || ReadSnapshot(read, &snapshot) == SnapshotOutcome::Faulted) {
    frame->Link = HostLink::Gone;
    access->clear();
  } else {
    frame->Link = link;
    frame->Reading = ReadingOf(snapshot);
    *access = AccessModeName(attachment.mode());
  }
}

}  // namespace

TopFrame ReadFrame(FollowedBlock& block, Heartbeat::Clock::time_point now,
                   std::string* access) {
  TopFrame frame;
  frame.Now = now;
  const FollowedBlock::Status status = block.Refresh();
  ReadInto(block.attachment(), status == FollowedBlock::Status::Gone,
           status == FollowedBlock::Status::Reattached ? HostLink::New
                                                       : HostLink::Same,
           &frame, access);
  return frame;
}

TopFrame ReadHeldFrame(const Attachment& attachment,
                       Heartbeat::Clock::time_point now, std::string* access) {
  TopFrame frame;
  frame.Now = now;
  const bool absent = !attachment.held() || !attachment.HoldsBlock() ||
                      !attachment.StillNamed();
  ReadInto(attachment, absent, HostLink::Same, &frame, access);
  return frame;
}

}  // namespace kovrel
