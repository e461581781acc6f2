#include "ctl/snapshot.h"

#include <cstddef>

#include "ctl/link_terms.h"

namespace kovrel {

int64_t Snapshot::Number(std::size_t offset) const {
  return Numbers[FieldIndex(*FieldAt(offset))];
}

const std::string& Snapshot::Text(std::size_t offset) const {
  return Texts[FieldIndex(*FieldAt(offset))];
}

bool ReadFields(const BlockView& view, Snapshot* snapshot) {
  return view.ReadFields(InSnapshot, snapshot->Numbers.data(),
                         snapshot->Texts.data());
}

SnapshotOutcome ReadSnapshot(const std::function<bool(Snapshot*)>& read,
                             Snapshot* snapshot, int tries) {
  Snapshot previous;
  if (!read(&previous)) return SnapshotOutcome::Faulted;
  for (int made = 1; made < tries; ++made) {
    Snapshot next;
    if (!read(&next)) return SnapshotOutcome::Faulted;
    if (next == previous) {
      *snapshot = std::move(next);
      return SnapshotOutcome::Steady;
    }
    previous = std::move(next);
  }
  *snapshot = std::move(previous);
  return SnapshotOutcome::Moving;
}

bool IsConnected(const Snapshot& snapshot) {
  return IsOnline(static_cast<std::uint64_t>(
                      snapshot.Number(offsetof(InterfaceBlock, NetworkMode))),
                  static_cast<std::uint64_t>(snapshot.Number(
                      offsetof(InterfaceBlock, OnlineSeconds))));
}

}  // namespace kovrel
