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
  ObjectProbe probe;
  std::vector<AttachTry> tries;
  const Attachment attachment =
      AttachObject(api, name, ViewRights::ReadOnly, &tries);
  probe.Problem = tries.back().Outcome;
  probe.Mode = attachment.mode();
  if (attachment.held()) {
    const BlockView view(attachment.view());
    probe.VersionsKnown =
        view.Load(&InterfaceBlock::StructVersion, &probe.StructVersion) &&
        view.Load(&InterfaceBlock::ProgramVersion, &probe.ProgramVersion);
  }
  return probe;
}

}  // namespace kovrel
