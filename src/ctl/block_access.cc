#include "ctl/block_access.h"

#include "ctl/instance_state.h"
#include "ctl/snapshot.h"
#include "host/block_view.h"
#include "io/system_error.h"

namespace kovrel {

int FailureExitCode(const std::vector<AttachTry>& tries) {
  return StateExitCode(StateOfTries(tries, false));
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

InstanceState StateOfLook(const Attachment& attachment,
                          const std::vector<AttachTry>& tries) {
  if (!attachment.held()) return StateOfTries(tries, false);
  const BlockView view = attachment.block();
  Snapshot snapshot;
  const auto read = [&view](Snapshot* s) {
    return view.Intact() && ReadFields(view, s);
  };
  if (ReadSnapshot(read, &snapshot) == SnapshotOutcome::Faulted) {
    return InstanceState::Unusable;
  }
  return BlockStarted(snapshot) ? InstanceState::Up : InstanceState::Starting;
}

ObjectProbe ProbeObject(MappingApi& api, const std::string& name) {
  ObjectProbe probe;
  std::vector<AttachTry> tries;
  const Attachment attachment =
      AttachObject(api, name, ViewRights::ReadOnly, &tries);
  probe.Problem = tries.back().Outcome;
  probe.Mode = attachment.mode();
  probe.State = StateOfLook(attachment, tries);
  if (attachment.held()) {
    const BlockView view(attachment.view());
    probe.VersionsKnown =
        view.Load(&InterfaceBlock::StructVersion, &probe.StructVersion) &&
        view.Load(&InterfaceBlock::ProgramVersion, &probe.ProgramVersion);
  }
  return probe;
}

}  // namespace kovrel
