// Attaching to the block of one manager instance with the strongest right
// the system grants, and letting go of it at the end.
#ifndef KOVREL_HOST_ATTACHMENT_H_
#define KOVREL_HOST_ATTACHMENT_H_

#include <string>

#include "host/interface_block.h"
#include "host/mapping.h"

namespace kovrel {

enum class AccessMode { None = 0, Read = 1, Write = 2, All = 3 };

/// "NONE", "READ", "WRITE" or "ALL"; "NONE" also for values outside the enum.
const char* AccessModeName(AccessMode mode);

/// The one attachment of a run. Handle and view are both held exactly when
/// the mode is not None.
struct Attachment {
  MappingHandle Handle = nullptr;
  volatile InterfaceBlock* View = nullptr;
  AccessMode Mode = AccessMode::None;
};

/// Tries "Global\BRAMLINK_IO" then "BRAMLINK_IO", each followed by the
/// trimmed suffix, with all, write and read access in that order; the first
/// try that succeeds wins. Returns the mode obtained (None if all failed).
AccessMode AttachInterface(MappingApi& api, const std::string& suffix,
                           Attachment* attachment);

/// One try: open, map 984 bytes; a failed map closes the handle again.
bool OpenInterface(MappingApi& api, const std::string& name,
                   uint32_t desired_access, Attachment* attachment);

/// Unmaps the view and closes the handle; the mode stays as it was.
void DetachInterface(MappingApi& api, Attachment* attachment);

}  // namespace kovrel

#endif  // KOVREL_HOST_ATTACHMENT_H_
