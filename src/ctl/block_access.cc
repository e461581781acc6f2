#include "ctl/block_access.h"

#include "ctl/cli.h"
#include "host/block_view.h"

namespace kovrel {

int FailureExitCode(const std::vector<AttachTry>& tries) {
  int code = ExitNoInstance;
  for (const AttachTry& attempt : tries) {
    switch (attempt.Outcome) {
      case MappingOutcome::TooSmall:
      case MappingOutcome::NotSharedMemory:
        return ExitUnusable;
      case MappingOutcome::AccessDenied:
      case MappingOutcome::ForeignOwner:
      case MappingOutcome::OtherFailure:
        code = ExitAccessDenied;
        break;
      default:
        break;
    }
  }
  return code;
}

ObjectProbe ProbeObject(MappingApi& api, const std::string& name) {
  struct Right {
    AccessMode Mode;
    MappingAccess Access;
  };
  static const Right Rights[] = {{AccessMode::All, MappingAccess::All},
                                 {AccessMode::Write, MappingAccess::Write},
                                 {AccessMode::Read, MappingAccess::Read}};
  ObjectProbe probe;
  for (const Right& right : Rights) {
    MappingHandle handle;
    probe.Problem = api.Open(name, right.Access, &handle);
    if (probe.Problem != MappingOutcome::Granted) continue;
    MappedView mapped;
    probe.Problem =
        api.Map(handle, MappingAccess::Read, InterfaceBlockSize, &mapped);
    if (probe.Problem == MappingOutcome::Granted) {
      probe.Mode = right.Mode;
      const BlockView view(
          static_cast<volatile InterfaceBlock*>(mapped.address));
      probe.VersionsKnown =
          view.Load(&InterfaceBlock::StructVersion, &probe.StructVersion) &&
          view.Load(&InterfaceBlock::ProgramVersion, &probe.ProgramVersion);
      api.Unmap(mapped);
    }
    api.Close(handle);
    if (probe.Mode != AccessMode::None) break;
  }
  return probe;
}

}  // namespace kovrel
