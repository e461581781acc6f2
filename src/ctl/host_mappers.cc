#include "ctl/host_mappers.h"

namespace kovrel {

bool IsKovrelProgram(const std::string& program) {
  // kovrelctl-serve: kovrelctl serve, once it has become the program that
  // serves (15 characters, whole even in the kernel's short name).
  return program == "kovrel" || program == "kovrelctl" ||
         program == "kovrelctl-serve" || program == "kovrel.exe" ||
         program == "kovrelctl.exe";
}

std::vector<Mapper> HostMappers(const std::vector<Mapper>& mappers) {
  std::vector<Mapper> host;
  for (const Mapper& mapper : mappers) {
    if (!IsKovrelProgram(mapper.Program)) host.push_back(mapper);
  }
  return host;
}

std::vector<std::optional<int>> CountHostMappers(
    const MapperLookup& lookup, const std::vector<ObjectId>& ids) {
  std::vector<std::optional<int>> counts(ids.size());
  if (!lookup.Known || ids.empty()) return counts;
  const MapperScan scan = lookup.Scan(ids, MapperScanUse::WholeOnly);
  if (!scan.Complete) return counts;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i].Known) {
      counts[i] = static_cast<int>(HostMappers(scan.Mappers[i]).size());
    }
  }
  return counts;
}

}  // namespace kovrel
