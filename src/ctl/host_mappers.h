// Whether a host still maps its block: the processes that map the object,
// less Kovrel's own programs (a console, a watch, top, an exporter), which
// map it too and outlive the host. Counted for many instances from one look
// at the processes, and never as 0 when some process could not be seen.
#ifndef KOVREL_CTL_HOST_MAPPERS_H_
#define KOVREL_CTL_HOST_MAPPERS_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ctl/instances.h"

namespace kovrel {

/// The system's answers, so the rule is tested without processes.
struct MapperLookup {
  bool Known = false;  // false: the system cannot tell (Windows)
  /// The object under a name now, by device and inode (for check, which
  /// reads no block).
  std::function<bool(const std::string& name, ObjectId* id)> Identify;
  std::function<MapperScan(const std::vector<ObjectId>&, MapperScanUse)> Scan;
};

/// True for the programs of Kovrel, as the system names a process.
bool IsKovrelProgram(const std::string& program);

/// The mappers that are not Kovrel's own programs.
std::vector<Mapper> HostMappers(const std::vector<Mapper>& mappers);

/// For each object (as the follower that read it knows it), how many
/// processes other than Kovrel's own map it; nothing where the system cannot
/// tell, the object is not known, or some process was hidden from us. One
/// scan for all, and no look at the names.
std::vector<std::optional<int>> CountHostMappers(
    const MapperLookup& lookup, const std::vector<ObjectId>& ids);

}  // namespace kovrel

#endif  // KOVREL_CTL_HOST_MAPPERS_H_
