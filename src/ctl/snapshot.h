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

namespace kovrel {

struct NumberField {
  const char* Name;  // as in InterfaceBlock
  bool (*Load)(const BlockView& view, int64_t* value);
  const char* Metric;  // metric name, unit last
  const char* Unit;    // OpenMetrics unit, or empty
  const char* Help;
};

struct TextField {
  const char* Name;  // as in InterfaceBlock
  bool (*Read)(const BlockView& view, std::string* bytes);
  const char* Label;  // label of the info metric
};

constexpr std::size_t NumberFieldCount = 14;
constexpr std::size_t TextFieldCount = 7;

/// In block order; NetworkMode and the texts follow their offsets too.
extern const std::array<NumberField, NumberFieldCount> NumberFields;
extern const std::array<TextField, TextFieldCount> TextFields;

struct Snapshot {
  std::array<int64_t, NumberFieldCount> Numbers{};
  std::array<std::string, TextFieldCount> Texts;  // raw bytes, undecoded

  bool operator==(const Snapshot& other) const {
    return Numbers == other.Numbers && Texts == other.Texts;
  }
  bool operator!=(const Snapshot& other) const { return !(*this == other); }

  /// The number field of that name; the name must be one of the table's.
  int64_t Number(const char* name) const;
  /// The raw bytes of the text field of that name; the same rule.
  const std::string& Text(const char* name) const;
};

/// Every field once, in block order; false when the view faulted.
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
