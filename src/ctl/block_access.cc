#include "ctl/block_access.h"

#include "ctl/exit_code.h"
#include "host/block_view.h"
#include "io/system_error.h"

namespace kovrel {

int FailureExitCode(const std::vector<AttachTry>& tries) {
  int code = ExitNoInstance;
  for (const AttachTry& attempt : tries) {
    switch (attempt.Outcome) {
      case MappingOutcome::SystemError:
        return ExitSystemError;
      case MappingOutcome::TooSmall:
      case MappingOutcome::NotSharedMemory:
        code = ExitUnusable;
        break;
      case MappingOutcome::AccessDenied:
      case MappingOutcome::ForeignOwner:
        if (code != ExitUnusable) code = ExitAccessDenied;
        break;
      default:
        break;
    }
  }
  return code;
}

std::string TryOutcomeText(const AttachTry& attempt) {
  if (attempt.Outcome != MappingOutcome::SystemError) {
    return MappingOutcomeText(attempt.Outcome);
  }
  return std::string(MappingOutcomeText(attempt.Outcome)) + ": " +
         SystemErrorText(attempt.SystemError);
}

bool GrantedAfterTooSmall(const std::vector<AttachTry>& tries) {
  for (std::size_t i = 0; i + 1 < tries.size(); ++i) {
    if (tries[i].Outcome == MappingOutcome::TooSmall &&
        tries.back().Outcome == MappingOutcome::Granted &&
        tries[i].ObjectName == tries.back().ObjectName) {
      return true;
    }
  }
  return false;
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
