#include "host/followed_block.h"

#include <utility>

namespace kovrel {

FollowedBlock::FollowedBlock(MappingApi& api, std::string suffix,
                             ViewRights view_rights)
    : api_(api), suffix_(std::move(suffix)), view_rights_(view_rights) {}

FollowedBlock::Status FollowedBlock::Refresh() {
  if (attachment_.held()) return Status::Attached;
  attachment_ = AttachInterface(api_, suffix_, view_rights_);
  return attachment_.held() ? Status::Reattached : Status::Gone;
}

}  // namespace kovrel
