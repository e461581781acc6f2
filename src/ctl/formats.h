// What kovrelctl prints: `stat`'s snapshot as text and JSON, `check`'s tries
// and `list`'s instances as text or JSON, and the escaping that keeps block
// texts from steering a terminal. Every text here is UTF-8, every line ends
// with LF, and nothing depends on the locale.
#ifndef KOVREL_CTL_FORMATS_H_
#define KOVREL_CTL_FORMATS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ctl/block_access.h"
#include "ctl/instance_state.h"
#include "ctl/instances.h"
#include "ctl/snapshot.h"
#include "ctl/stat_record.h"
#include "host/attachment.h"

namespace kovrel {

/// The version of the JSON objects' contract (docs/kovrelctl-stat.schema.json):
/// keys may be added, never renamed or retyped.
constexpr int JsonSchemaVersion = 1;

/// A block field's name as a JSON key: lower case words joined by "_"
/// ("TotalVolumeKB" gives "total_volume_kb").
std::string JsonKey(const char* field_name);

/// One line of the text snapshot, the value not yet escaped.
struct StatLine {
  std::string Key;
  std::string Value;
};

/// The text snapshot's lines: instance, then name, access and every field
/// in block order, raw units; for an instance that is not up, "block: gone".
std::vector<StatLine> StatLines(const StatRecord& record);

/// One `Field: value` line per field, block order, raw units.
std::string FormatText(const StatRecord& record);

/// Every key of an up instance's text snapshot, in its order.
std::vector<std::string> StatKeys();

/// The key `asked` names, in the text's or the JSON's spelling and any
/// letter case ("signal_percent" gives "SignalPercent"); empty for none.
std::string StatKeyOf(const std::string& asked);

/// The values of `keys` (as StatKeyOf gives them), one line each, in the
/// order asked, escaped like text; a value the record lacks is empty.
std::string FormatPicked(const StatRecord& record,
                         const std::vector<std::string>& keys);

/// One JSON object on one line; for an instance that is not up only the
/// keys that say so.
std::string FormatJson(const StatRecord& record);

/// The processes seen to map an object; not Complete when some process could
/// not be looked at.
struct MapperList {
  std::vector<Mapper> Seen;
  bool Complete = false;
};

/// What `check` prints: how the attachment came about. Names are the
/// system's bytes; the formats decode them.
struct CheckRecord {
  std::string Suffix;  // trimmed
  std::vector<AttachTry> Tries;
  AccessMode Mode = AccessMode::None;
  InstanceState State = InstanceState::NeverSeen;
  std::string ObjectName;  // empty under None
  bool MappersKnown = false;
  MapperList Mappers;  // the others that map the object
  std::string Time;    // when looked: UTC, RFC 3339
};

std::string FormatCheckText(const CheckRecord& record);
/// One JSON object on one line.
std::string FormatCheckJson(const CheckRecord& record);

/// One entry of `list`.
struct ListedInstance {
  InstanceObject Object;
  ObjectProbe Probe;
  MapperList Mappers;
};

/// The instances one by one, so that each is written as soon as it is
/// known. Text: a block of `key: value` lines, an empty line before all but
/// the first (`index` 0).
std::string FormatListText(const ListedInstance& listed, bool mappers_known,
                           std::size_t index);
/// JSON: one array on one line, an element at a time ("[" before the first,
/// "," before the others); FormatListJsonEnd(count) closes it ("[]" when
/// empty).
std::string FormatListJson(const ListedInstance& listed, bool mappers_known,
                           std::size_t index);
std::string FormatListJsonEnd(std::size_t count);

}  // namespace kovrel

#endif  // KOVREL_CTL_FORMATS_H_
