#include "ctl/block_access.h"

#include "ctl/cli.h"
#include "host/blank_bytes.h"

namespace kovrel {
namespace {

struct Right {
  AccessMode Mode;
  uint32_t DesiredAccess;
};

constexpr Right Rights[] = {{AccessMode::All, FileMapAllAccess},
                            {AccessMode::Write, FileMapWrite},
                            {AccessMode::Read, FileMapRead}};

}  // namespace

const char* TryOutcomeText(TryOutcome outcome) {
  switch (outcome) {
    case TryOutcome::NoSuchObject:
      return "no such object";
    case TryOutcome::AccessDenied:
      return "access denied";
    case TryOutcome::OtherOwner:
      return "owned by another user";
    case TryOutcome::TooSmall:
      return "smaller than 984 bytes";
    case TryOutcome::NotSharedMemory:
      return "not a shared-memory object";
    case TryOutcome::Granted:
      return "granted";
  }
  return "unknown";
}

CtlAttachment::CtlAttachment(CtlAttachment&& other) noexcept
    : api_(other.api_),
      held_(other.held_),
      name_(std::move(other.name_)),
      tries_(std::move(other.tries_)) {
  other.held_ = Attachment();
}

CtlAttachment::~CtlAttachment() {
  if (held_.Mode != AccessMode::None) DetachInterface(*api_, &held_);
}

std::vector<std::string> InstanceNames(const std::string& suffix) {
  const std::string trimmed = TrimBlanks(suffix);
  return {"Global\\BRAMLINK_IO" + trimmed, "BRAMLINK_IO" + trimmed};
}

CtlAttachment AttachForCtl(MappingApi& api,
                           const std::vector<std::string>& names,
                           bool read_only) {
  (void)read_only;  // TODO(ctl): read-only views come with the host layer
  CtlAttachment result(api);
  for (const std::string& name : names) {
    for (const Right& right : Rights) {
      const bool granted =
          OpenInterface(api, name, right.DesiredAccess, &result.held_);
      result.tries_.push_back(
          {name, right.Mode,
           granted ? TryOutcome::Granted : TryOutcome::NoSuchObject});
      if (granted) {
        result.held_.Mode = right.Mode;
        result.name_ = name;
        return result;
      }
    }
  }
  return result;
}

int FailureExitCode(const std::vector<TryReport>& tries) {
  int code = ExitNoInstance;
  for (const TryReport& report : tries) {
    switch (report.Outcome) {
      case TryOutcome::TooSmall:
      case TryOutcome::NotSharedMemory:
        return ExitUnusable;
      case TryOutcome::AccessDenied:
      case TryOutcome::OtherOwner:
        code = ExitAccessDenied;
        break;
      default:
        break;
    }
  }
  return code;
}

}  // namespace kovrel
