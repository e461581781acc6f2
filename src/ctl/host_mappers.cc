#include "ctl/host_mappers.h"

#include "ctl/serve_program.h"

namespace kovrel {

bool IsKovrelProgram(const std::string& program) {
  // kovrelctl serve, once it has become a program that serves, is named as
  // the kernel names a process: its file's name cut to 15 characters, which
  // leaves kovrelctl-serve whole and kovrelctl-serve-tls as kovrelctl-serve.
  constexpr std::size_t KernelNameLength = 15;
  return program == "kovrel" || program == "kovrelctl" ||
         program == std::string(ServeProgramName).substr(0, KernelNameLength) ||
         program ==
             std::string(ServeTlsProgramName).substr(0, KernelNameLength) ||
         program == "kovrel.exe" || program == "kovrelctl.exe";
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
