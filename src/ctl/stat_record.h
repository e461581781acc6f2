// One look at one instance, as stat, the metrics and the exporter share it.
#ifndef KOVREL_CTL_STAT_RECORD_H_
#define KOVREL_CTL_STAT_RECORD_H_

#include <optional>
#include <string>

#include "ctl/instance_state.h"
#include "ctl/snapshot.h"

namespace kovrel {

/// Where the block was found, what it held and how alive its host looked.
struct StatRecord {
  std::string Instance;  // the trimmed suffix, UTF-8
  InstanceState State = InstanceState::NeverSeen;
  bool Faulted = false;    // attached, but the block went away while read
  std::string Name;        // the object's full name, UTF-8
  std::string Access;      // "ALL", "WRITE" or "READ"
  bool Consistent = true;  // two reads in a row agreed
  Snapshot Fields;         // counts only while Up()
  std::optional<double> HeartbeatAgeSeconds;  // known to a watch or serve
  bool MappersLooked = false;  // whether the processes were looked at
  std::optional<int> Mappers;  // the host's mappers, where they could be seen
  // How old Mappers is, where it comes from an earlier look (serve's).
  std::optional<double> MappersAgeSeconds;
  std::string Time;  // when read: UTC, RFC 3339

  /// Attached and read: the fields count.
  bool Up() const { return IsUp(State); }
};

}  // namespace kovrel

#endif  // KOVREL_CTL_STAT_RECORD_H_
