// One instance's block for a program that runs long (a watch, an exporter, a
// live view). The host may stop, shrink its object or be replaced by another
// under the same name while we run; Refresh() before each use notices that
// and attaches anew, so the caller never reads a dead block as if it lived.
#ifndef KOVREL_HOST_FOLLOWED_BLOCK_H_
#define KOVREL_HOST_FOLLOWED_BLOCK_H_

#include <string>
#include <vector>

#include "host/attachment.h"
#include "host/mapping.h"

namespace kovrel {

class FollowedBlock {
 public:
  enum class Status {
    Attached,    // the same object as at the last Refresh (after LetGo: what
                 // the name leads to now, which cannot be told apart)
    Reattached,  // another object than last time, or the first attach
    Gone,        // no usable object under the name now
  };

  FollowedBlock(MappingApi& api, std::string suffix,
                ViewRights view_rights = ViewRights::ReadOnly);

  /// Call once per cycle, before reading the block: one look at the name
  /// held. Lets go of the object when it has shrunk below the block (a block
  /// fault) or when its name was removed or leads to another object, and
  /// attaches anew.
  Status Refresh();

  /// Lets go of the object between looks where holding it keeps its name
  /// alive (MappingApi::HoldingKeepsName); the next Refresh attaches anew.
  void LetGoIfItKeepsTheName();

  /// What Refresh last found: nothing held (mode None) while Gone. Held
  /// objects stay where they are: attachment().block() stays valid until
  /// the next Refresh.
  const Attachment& attachment() const { return attachment_; }

  /// True when the last Refresh let go of the object because it had shrunk
  /// below the block: the same fault a read of the block would have met.
  bool shrunk() const { return shrunk_; }

  /// Every try of the last attach; empty when the last Refresh kept what it
  /// held.
  const std::vector<AttachTry>& tries() const { return tries_; }

 private:
  MappingApi& api_;
  std::string suffix_;
  ViewRights view_rights_;
  Attachment attachment_;
  bool shrunk_ = false;
  bool let_go_ = false;  // by LetGoIfItKeepsTheName, not for a change
  std::vector<AttachTry> tries_;
};

}  // namespace kovrel

#endif  // KOVREL_HOST_FOLLOWED_BLOCK_H_
