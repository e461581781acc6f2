#include "host/attachment.h"

#include <utility>

#include "io/blank_bytes.h"

namespace kovrel {
namespace {

struct AccessRight {
  AccessMode mode;
  MappingAccess access;
};

const AccessRight kAccessRights[] = {
    {AccessMode::All, MappingAccess::All},
    {AccessMode::Write, MappingAccess::Write},
    {AccessMode::Read, MappingAccess::Read},
};

/// One try: open, then map; a failed map closes the object again.
MappingOutcome OpenAndMap(MappingApi& api, const std::string& name,
                          MappingAccess access, MappingAccess view_access,
                          MappingHandle* handle, MappedView* view) {
  MappingOutcome outcome = api.Open(name, access, handle);
  if (outcome != MappingOutcome::Granted) return outcome;
  outcome = api.Map(*handle, view_access, InterfaceBlockSize, view);
  if (outcome != MappingOutcome::Granted) api.Close(*handle);
  return outcome;
}

}  // namespace

const char* AccessModeName(AccessMode mode) {
  switch (mode) {
    case AccessMode::Read:
      return "READ";
    case AccessMode::Write:
      return "WRITE";
    case AccessMode::All:
      return "ALL";
    default:
      return "NONE";
  }
}

const char* MappingOutcomeText(MappingOutcome outcome) {
  switch (outcome) {
    case MappingOutcome::Granted:
      return "granted";
    case MappingOutcome::NoObject:
      return "no such object";
    case MappingOutcome::AccessDenied:
      return "access denied";
    case MappingOutcome::ForeignOwner:
      return "owned by another user";
    case MappingOutcome::TooSmall:
      return "smaller than 984 bytes";
    case MappingOutcome::NotSharedMemory:
      return "not a shared-memory object";
    default:
      return "system error";
  }
}

Attachment::~Attachment() { DetachInterface(*this); }

Attachment::Attachment(Attachment&& other) noexcept {
  *this = std::move(other);
}

Attachment& Attachment::operator=(Attachment&& other) noexcept {
  if (this == &other) return *this;
  DetachInterface(*this);
  api_ = other.api_;
  handle_ = other.handle_;
  mapped_ = other.mapped_;
  mode_ = other.mode_;
  read_only_ = other.read_only_;
  suffix_ = std::move(other.suffix_);
  object_name_ = std::move(other.object_name_);
  // The other one keeps its mode but no longer holds anything to release.
  other.handle_ = MappingHandle();
  other.mapped_ = MappedView();
  return *this;
}

Attachment AttachObject(MappingApi& api, const std::string& name,
                        ViewRights view_rights, std::vector<AttachTry>* tries) {
  Attachment attachment;
  attachment.read_only_ = view_rights == ViewRights::ReadOnly;
  for (const AccessRight& right : kAccessRights) {
    const MappingAccess view_access =
        attachment.read_only_ ? MappingAccess::Read : right.access;
    const MappingOutcome outcome =
        OpenAndMap(api, name, right.access, view_access, &attachment.handle_,
                   &attachment.mapped_);
    if (tries != nullptr) {
      const MappingOutcome shown =
          outcome == MappingOutcome::Granted
              ? outcome
              : api.Diagnose(name, right.access, view_access,
                             InterfaceBlockSize, outcome);
      tries->push_back(
          {name, right.mode, shown,
           shown == MappingOutcome::SystemError ? api.LastSystemError() : 0ul});
    }
    if (outcome == MappingOutcome::Granted) {
      attachment.api_ = &api;
      attachment.mode_ = right.mode;
      attachment.object_name_ = name;
      return attachment;
    }
  }
  return attachment;
}

Attachment AttachInterface(MappingApi& api, const std::string& suffix,
                           ViewRights view_rights,
                           std::vector<AttachTry>* tries) {
  const std::string trimmed = TrimBlanks(suffix);
  Attachment attachment;
  for (const char* prefix : kNamePrefixes) {
    attachment = AttachObject(api, prefix + trimmed, view_rights, tries);
    if (attachment.held()) break;
  }
  attachment.suffix_ = trimmed;
  return attachment;
}

bool Attachment::HoldsBlock() const {
  return held() && api_->HoldsSize(handle_, InterfaceBlockSize);
}

NamedObject Attachment::LookAtName() const {
  if (!held()) return NamedObject::Other;
  return api_->LookAtName(handle_, object_name_, InterfaceBlockSize);
}

LockOutcome Attachment::TryLockExchange() const {
  if (!held()) return LockOutcome::Unavailable;
  return api_->TryLockExchange(handle_, object_name_);
}

void Attachment::UnlockExchange() const {
  if (held()) api_->UnlockExchange(handle_);
}

void DetachInterface(Attachment& attachment) {
  if (!attachment.held()) return;
  attachment.api_->Unmap(attachment.mapped_);
  attachment.api_->Close(attachment.handle_);
  attachment.handle_ = MappingHandle();
  attachment.mapped_ = MappedView();
}

}  // namespace kovrel
