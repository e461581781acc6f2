// One reading of every header and statistics field of the block, taken so
// that it is not torn between two writes of the manager.
#ifndef KOVREL_CTL_SNAPSHOT_H_
#define KOVREL_CTL_SNAPSHOT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/block_view.h"
#include "host/field_table.h"

namespace kovrel {

/// Whether a snapshot holds the field: every field of the table but the
/// command exchange's.
inline bool InSnapshot(const BlockField& field) { return !field.Exchange; }

/// The values of the fields InSnapshot, by the table's index.
struct Snapshot {
  std::array<int64_t, BlockFieldCount> Numbers{};  // 0 for a text
  std::array<std::string, BlockFieldCount> Texts;  // raw bytes, undecoded

  bool operator==(const Snapshot& other) const {
    return Numbers == other.Numbers && Texts == other.Texts;
  }
  bool operator!=(const Snapshot& other) const { return !(*this == other); }

  /// The number field at `offset` (offsetof(InterfaceBlock, ...)).
  int64_t Number(std::size_t offset) const;
  /// The text field at `offset`.
  const std::string& Text(std::size_t offset) const;
};

/// Online: the host reports a radio mode or counts online time; it clears
/// both when the connection ends.
bool IsConnected(const Snapshot& snapshot);

/// Every field InSnapshot once, in block order; false when the view faulted.
bool ReadFields(const BlockView& view, Snapshot* snapshot);

enum class SnapshotOutcome { Steady, Moving, Faulted };

/// Tries this many reads for two equal ones in a row.
constexpr int SnapshotTries = 50;

/// Reads until two reads in a row agree (Steady) or `tries` (at least 2)
/// reads have been made (Moving: the last read is kept, its fields may come
/// from different moments). Faulted when the block went away while being read.
/// `read` makes one read (false: faulted), normally ReadFields.
SnapshotOutcome ReadSnapshot(const std::function<bool(Snapshot*)>& read,
                             Snapshot* snapshot, int tries = SnapshotTries);

}  // namespace kovrel

#endif  // KOVREL_CTL_SNAPSHOT_H_
