#include "host/followed_block.h"

#include <utility>

namespace kovrel {

FollowedBlock::FollowedBlock(MappingApi& api, std::string suffix,
                             ViewRights view_rights)
    : api_(api), suffix_(std::move(suffix)), view_rights_(view_rights) {}

FollowedBlock::Status FollowedBlock::Refresh() {
  shrunk_ = false;
  if (attachment_.held()) {
    // One look at the name tells both whether it still leads here and
    // whether the object still holds the block.
    const NamedObject named = attachment_.LookAtName();
    shrunk_ = named == NamedObject::Shrunk;
    if (named == NamedObject::Held) {
      tries_.clear();
      return Status::Attached;
    }
    DetachInterface(attachment_);
  }
  tries_.clear();
  attachment_ = AttachInterface(api_, suffix_, view_rights_, &tries_);
  const bool let_go = let_go_;
  let_go_ = false;
  if (!attachment_.held()) return Status::Gone;
  return let_go ? Status::Attached : Status::Reattached;
}

void FollowedBlock::LetGoIfItKeepsTheName() {
  if (!attachment_.held() || !api_.HoldingKeepsName()) return;
  DetachInterface(attachment_);
  let_go_ = true;
}

}  // namespace kovrel
