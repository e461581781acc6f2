#include "ctl/instance_state.h"

#include "ctl/exit_code.h"

namespace kovrel {

bool IsUp(InstanceState state) {
  return state == InstanceState::Up || state == InstanceState::Replaced ||
         state == InstanceState::Stalled;
}

const char* StateName(InstanceState state) {
  switch (state) {
    case InstanceState::Up:
      return "up";
    case InstanceState::Replaced:
      return "replaced";
    case InstanceState::Stalled:
      return "stalled";
    case InstanceState::NeverSeen:
      return "absent";
    case InstanceState::Gone:
      return "gone";
    case InstanceState::Starting:
      return "starting";
    case InstanceState::AccessDenied:
      return "access_denied";
    case InstanceState::Unusable:
      return "unusable";
    case InstanceState::Failed:
      return "failed";
  }
  return "failed";
}

const char* StateText(InstanceState state) {
  switch (state) {
    case InstanceState::AccessDenied:
      return "access denied";
    default:
      return StateName(state);
  }
}

InstanceState StateOfTries(const std::vector<AttachTry>& tries, bool seen) {
  InstanceState state = seen ? InstanceState::Gone : InstanceState::NeverSeen;
  for (const AttachTry& attempt : tries) {
    switch (attempt.Outcome) {
      case MappingOutcome::SystemError:
        return InstanceState::Failed;
      case MappingOutcome::TooSmall:
      case MappingOutcome::NotSharedMemory:
        state = InstanceState::Unusable;
        break;
      case MappingOutcome::AccessDenied:
      case MappingOutcome::ForeignOwner:
        if (state != InstanceState::Unusable) {
          state = InstanceState::AccessDenied;
        }
        break;
      default:
        break;
    }
  }
  return state;
}

int StateExitCode(InstanceState state) {
  switch (state) {
    case InstanceState::Up:
    case InstanceState::Replaced:
    case InstanceState::Stalled:
      return ExitSuccess;
    case InstanceState::NeverSeen:
    case InstanceState::Gone:
    case InstanceState::Starting:
      return ExitNoInstance;
    case InstanceState::AccessDenied:
      return ExitAccessDenied;
    case InstanceState::Unusable:
      return ExitUnusable;
    case InstanceState::Failed:
      return ExitSystemError;
  }
  return ExitSystemError;
}

bool BlockStarted(const Snapshot& snapshot) { return snapshot != Snapshot(); }

}  // namespace kovrel
