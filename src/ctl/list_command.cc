#include "ctl/list_command.h"

#include <string>
#include <utility>
#include <vector>

#include "ctl/block_access.h"
#include "ctl/exit_code.h"
#include "ctl/formats.h"

namespace kovrel {
namespace {

ListedInstance Inspect(CtlSystem& system, const InstanceObject& object,
                       MapperList mappers) {
  ListedInstance listed;
  listed.Probe = ProbeObject(*system.Mapping, object.Name);
  listed.Object = object;
  listed.Mappers = std::move(mappers);
  return listed;
}

}  // namespace

int RunList(const ListOptions& options, CtlSystem& system) {
  std::vector<InstanceObject> objects;
  std::string error;
  if (!system.Instances(&objects, &error)) {
    Complain(system, "cannot list the instances: " + error);
    return ExitSystemError;
  }
  // One look at the processes for all objects; then each object is probed
  // and printed in turn, so a long list shows as it goes.
  MapperScan scan;
  scan.Mappers.resize(objects.size());
  if (system.Mappers.Known) {
    std::vector<ObjectId> ids;
    for (const InstanceObject& object : objects) ids.push_back(object.Id);
    scan = system.Mappers.Scan(ids, MapperScanUse::AsFarAsSeen);
  }
  const bool json = options.Format == OutputFormat::Json;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const ListedInstance listed = Inspect(
        system, objects[i], {std::move(scan.Mappers[i]), scan.Complete});
    Print(system, json ? FormatListJson(listed, system.Mappers.Known, i)
                       : FormatListText(listed, system.Mappers.Known, i));
  }
  if (json) Print(system, FormatListJsonEnd(objects.size()));
  if (objects.empty()) {
    Complain(system, "no instance found");
    return ExitNoInstance;
  }
  return ExitSuccess;
}

}  // namespace kovrel
