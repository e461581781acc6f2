#include "host/attachment.h"

#include "host/blank_bytes.h"

namespace kovrel {
namespace {

const char* const kNamePrefixes[] = {"Global\\BRAMLINK_IO", "BRAMLINK_IO"};

struct AccessRight {
  AccessMode mode;
  uint32_t desired_access;
};

const AccessRight kAccessRights[] = {
    {AccessMode::All, FileMapAllAccess},
    {AccessMode::Write, FileMapWrite},
    {AccessMode::Read, FileMapRead},
};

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

bool OpenInterface(MappingApi& api, const std::string& name,
                   uint32_t desired_access, Attachment* attachment) {
  attachment->Handle = api.Open(name, desired_access);
  if (attachment->Handle == nullptr) return false;
  void* view = api.Map(attachment->Handle, desired_access, InterfaceBlockSize);
  attachment->View = static_cast<volatile InterfaceBlock*>(view);
  if (attachment->View != nullptr) return true;
  api.Close(attachment->Handle);
  attachment->Handle = nullptr;
  return false;
}

AccessMode AttachInterface(MappingApi& api, const std::string& suffix,
                           Attachment* attachment) {
  const std::string trimmed = TrimBlanks(suffix);
  attachment->Mode = AccessMode::None;
  for (const char* prefix : kNamePrefixes) {
    const std::string name = prefix + trimmed;
    for (const AccessRight& right : kAccessRights) {
      if (OpenInterface(api, name, right.desired_access, attachment)) {
        attachment->Mode = right.mode;
        return right.mode;
      }
    }
  }
  return AccessMode::None;
}

void DetachInterface(MappingApi& api, Attachment* attachment) {
  if (attachment->View != nullptr) {
    api.Unmap(const_cast<InterfaceBlock*>(attachment->View), InterfaceBlockSize);
  }
  if (attachment->Handle != nullptr) api.Close(attachment->Handle);
  attachment->View = nullptr;
  attachment->Handle = nullptr;
}

}  // namespace kovrel
