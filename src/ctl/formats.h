// What kovrelctl prints: `stat`'s snapshot in three formats, `check`'s tries
// and `list`'s instances as text or JSON, and the escaping that keeps block
// texts from steering a terminal. Every text here is UTF-8, every line ends
// with LF, and nothing depends on the locale.
#ifndef KOVREL_CTL_FORMATS_H_
#define KOVREL_CTL_FORMATS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ctl/block_access.h"
#include "ctl/instances.h"
#include "ctl/snapshot.h"
#include "host/attachment.h"

namespace kovrel {

/// What `stat` prints: where the block was found and what it held.
struct StatRecord {
  std::string Instance;  // the trimmed suffix, UTF-8
  std::string Name;      // the object's full name, UTF-8
  std::string Access;    // "ALL", "WRITE" or "READ"
  Snapshot Fields;
};

/// One `Field: value` line per field, block order, raw units.
std::string FormatText(const StatRecord& record);

/// One JSON object on one line.
std::string FormatJson(const StatRecord& record);

/// The text exposition format, ending with `# EOF`.
std::string FormatOpenMetrics(const StatRecord& record);

/// What `check` prints: how the attachment came about. Names are the
/// system's bytes; the formats decode them.
struct CheckRecord {
  std::string Suffix;  // trimmed
  std::vector<AttachTry> Tries;
  AccessMode Mode = AccessMode::None;
  std::string ObjectName;  // empty under None
  bool MappersKnown = false;
  std::vector<Mapper> Mappers;  // the others that map the object
};

std::string FormatCheckText(const CheckRecord& record);
/// One JSON object on one line.
std::string FormatCheckJson(const CheckRecord& record);

/// One entry of `list`.
struct ListedInstance {
  InstanceObject Object;
  ObjectProbe Probe;
  std::vector<Mapper> Mappers;
};

/// The instances as blocks of `key: value` lines, an empty line between.
std::string FormatListText(const std::vector<ListedInstance>& listed,
                           bool mappers_known);
/// One JSON array on one line.
std::string FormatListJson(const std::vector<ListedInstance>& listed,
                           bool mappers_known);

}  // namespace kovrel

#endif  // KOVREL_CTL_FORMATS_H_
