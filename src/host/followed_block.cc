#include "host/followed_block.h"

#include <utility>

namespace kovrel {

FollowedBlock::FollowedBlock(MappingApi& api, std::string suffix,
                             ViewRights view_rights)
    : api_(api), suffix_(std::move(suffix)), view_rights_(view_rights) {}

FollowedBlock::Status FollowedBlock::Refresh() {
  shrunk_ = false;
  if (attachment_.held()) {
    shrunk_ = !attachment_.HoldsBlock();
    if (!shrunk_ && attachment_.StillNamed()) {
      tries_.clear();
      return Status::Attached;
    }
    DetachInterface(attachment_);
  }
  tries_.clear();
  attachment_ = AttachInterface(api_, suffix_, view_rights_, &tries_);
  return attachment_.held() ? Status::Reattached : Status::Gone;
}

}  // namespace kovrel
