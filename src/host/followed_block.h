// One instance's block for a program that runs long (a watch, an exporter, a
// live view). The host may stop, shrink its object or be replaced by another
// under the same name while we run; Refresh() before each use notices that
// and attaches anew, so the caller never reads a dead block as if it lived.
#ifndef KOVREL_HOST_FOLLOWED_BLOCK_H_
#define KOVREL_HOST_FOLLOWED_BLOCK_H_

#include <string>

#include "host/attachment.h"
#include "host/mapping.h"

namespace kovrel {

class FollowedBlock {
 public:
  enum class Status {
    Attached,    // the same object as at the last Refresh
    Reattached,  // another object than last time, or the first attach
    Gone,        // no usable object under the name now
  };

  FollowedBlock(MappingApi& api, std::string suffix,
                ViewRights view_rights = ViewRights::ReadOnly);

  /// Call once per cycle, before reading the block.
  Status Refresh();

  /// What Refresh last found: nothing held (mode None) while Gone.
  const Attachment& attachment() const { return attachment_; }

 private:
  MappingApi& api_;
  std::string suffix_;
  ViewRights view_rights_;
  Attachment attachment_;
};

}  // namespace kovrel

#endif  // KOVREL_HOST_FOLLOWED_BLOCK_H_
