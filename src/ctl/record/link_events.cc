/*
 * Compares a new look with what was last seen and lists the differences as events stamped with the
 * new look's time. The state is compared with the last stored look, the block's values with the
 * last look that had fields. One look can therefore yield several events, the state's first. The
 * values are compared as the text a reader would see, except the message, which is compared before
 * decoding.
 */
#include "ctl/record/link_events.h"

#include <cstddef>

#include "ctl/link_terms.h"
#include "io/code_page.h"

namespace kovrel {
namespace {

std::string TextOf(const Sample& sample, std::size_t offset) {
  return AnsiToUtf8(sample.Fields.Text(offset));
}

std::string NetworkText(const Sample& sample) {
  return TextOf(sample, offsetof(InterfaceBlock, NetworkName)) + " (" +
         TextOf(sample, offsetof(InterfaceBlock, Plmn)) + ")";
}

std::string CellText(const Sample& sample) {
  return TextOf(sample, offsetof(InterfaceBlock, Lac)) + "/" +
         TextOf(sample, offsetof(InterfaceBlock, CellId));
}

std::string ModeText(const Sample& sample) {
  // ModeText is also what DeriveEvents compares, so two mode numbers that share a name make no
  // radio_mode event.
  return RadioModeName(static_cast<std::uint8_t>(
      sample.Fields.Number(offsetof(InterfaceBlock, NetworkMode))));
}

/// The event that the state `now` starts, or an empty kind.
std::string StateKind(const LastSeen& before, RecordedState now) {
  const RecordedState was =
      before.Stored ? before.Stored->State : RecordedState::Absent;
  // Tested before the equality below, because two replacements in a row are two events.
  if (now == RecordedState::Replaced) return "host_replaced";
  if (now == was) return "";
  switch (now) {
    case RecordedState::Absent:
      return before.Stored ? "host_gone" : "";
    case RecordedState::Denied:
      return "denied";
    case RecordedState::Unusable:
      return "unusable";
    case RecordedState::Stalled:
      // A host found stalled after a look without fields has come back first of all, so that is
      // what gets reported.
      return HasFields(was) ? "stalled" : "host_back";
    case RecordedState::Up:
      if (was == RecordedState::Stalled) return "resumed";
      // After a replacement the new host simply goes on.
      return HasFields(was) ? "" : "host_back";
    case RecordedState::Replaced:
      break;
  }
  return "";
}

}  // namespace

std::vector<LinkEvent> DeriveEvents(const LastSeen& before, const Sample& now) {
  std::vector<LinkEvent> events;
  auto add = [&](const std::string& kind, const std::string& was,
                 const std::string& is) {
    events.push_back({now.Time, kind, was, is});
  };
  // The first look of all is where the record starts, not a change.
  if (!before.Stored) return events;
  const std::string state = StateKind(before, now.State);
  if (!state.empty())
    add(state, StateName(before.Stored->State), StateName(now.State));
  if (!HasFields(now.State) || !before.WithFields) return events;

  // These values may be older than the stored state: a host that left on one cell and returns on
  // another gives host_back and then cell.
  const Sample& was = *before.WithFields;
  const bool was_online = LinkOnline(was.Fields),
             is_online = LinkOnline(now.Fields);
  if (was_online != is_online) add(is_online ? "online" : "offline", "", "");
  if (NetworkText(was) != NetworkText(now)) {
    add("network", NetworkText(was), NetworkText(now));
  }
  if (CellText(was) != CellText(now)) add("cell", CellText(was), CellText(now));
  if (ModeText(was) != ModeText(now)) {
    add("radio_mode", ModeText(was), ModeText(now));
  }
  constexpr std::size_t Message = offsetof(InterfaceBlock, Message);
  // The raw texts are compared, and decoding is done only for a message that changed.
  if (was.Fields.Text(Message) != now.Fields.Text(Message)) {
    add("message", TextOf(was, Message), TextOf(now, Message));
  }
  return events;
}

}  // namespace kovrel
