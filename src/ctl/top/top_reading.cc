/*
 * Turns what an InstanceFollower reads into the TopFrame that TopModel observes. ReadFrame and
 * ReadHeldFrame differ only in how they ask the follower; both hand the record to FrameOf, which
 * fills in the values through ReadingOf when the host is up. The time passed in serves both the
 * follower's read and the frame.
 */
#include "ctl/top/top_reading.h"

#include <cstddef>
#include <cstdint>

#include "io/code_page.h"
#include "io/control_escapes.h"

namespace kovrel {
namespace {

// Decodes first and escapes second, so the escaping sees the text in the encoding the view uses.
std::string BlockText(const Snapshot& snapshot, std::size_t offset) {
  return EscapeControls(AnsiToUtf8(snapshot.Text(offset)));
}

}  // namespace

TopReading ReadingOf(const Snapshot& s) {
  using B = InterfaceBlock;
  const auto number = [&s](std::size_t offset) { return s.Number(offset); };
  TopReading r;
  // The casts bring each number to the width TopReading declares; SignalDbm is the only signed
  // one.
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

TopFrame FrameOf(const StatRecord& record, Heartbeat::Clock::time_point now,
                 std::string* access) {
  TopFrame frame;
  frame.Now = now;
  frame.State = record.State;
  // Cleared before the state is looked at, so a right from an earlier frame can't linger once the
  // host is not up.
  access->clear();
  // For any other record the reading keeps its defaults, and the age stays empty.
  if (record.Up()) {
    frame.HeartbeatAgeSeconds = record.HeartbeatAgeSeconds;
    frame.Reading = ReadingOf(record.Fields);
    *access = record.Access;
  }
  return frame;
}

}  // namespace

TopFrame ReadFrame(InstanceFollower& follower, Heartbeat::Clock::time_point now,
                   std::string* access) {
  return FrameOf(follower.Read(now), now, access);
}

std::optional<TopFrame> ReadHeldFrame(InstanceFollower& follower,
                                      Heartbeat::Clock::time_point now,
                                      std::string* access) {
  const std::optional<StatRecord> record = follower.ReadHeld(now);
  // FrameOf is not reached here, so `access` keeps what the caller had in it.
  if (!record) return std::nullopt;
  return FrameOf(*record, now, access);
}

}  // namespace kovrel
