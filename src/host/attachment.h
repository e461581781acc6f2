// How a program reaches the block: AttachInterface tries the instance's two
// names with the strongest right first, and the Attachment it returns holds
// the open object and its view until it is destroyed (or detached early).
// The console holds it for its prompt loop; kovrelctl asks for every try and
// for a read-only view; FollowedBlock attaches anew when the host changes.
#ifndef KOVREL_HOST_ATTACHMENT_H_
#define KOVREL_HOST_ATTACHMENT_H_

#include <string>
#include <vector>

#include "host/block_view.h"
#include "host/interface_block.h"
#include "host/mapping.h"

namespace kovrel {

/// The prefixes of the manager's object names, the global one first; the
/// instance suffix follows either.
constexpr const char* const kNamePrefixes[] = {"Global\\BRAMLINK_IO",
                                               "BRAMLINK_IO"};

enum class AccessMode { None = 0, Read = 1, Write = 2, All = 3 };

/// "NONE", "READ", "WRITE" or "ALL"; "NONE" also for values outside the enum.
const char* AccessModeName(AccessMode mode);

/// The outcome in words: "granted", "no such object", "access denied",
/// "owned by another user", "smaller than 984 bytes", "not a shared-memory
/// object" or "system error".
const char* MappingOutcomeText(MappingOutcome outcome);

/// One of the six tries, for callers that show how the attachment came about.
struct AttachTry {
  std::string ObjectName;
  AccessMode Asked;
  MappingOutcome Outcome;
  unsigned long SystemError = 0;  // the system's error number for SystemError
};

/// How the view is mapped once an object has been opened.
enum class ViewRights {
  AsGranted,  // with the right the object was opened with
  ReadOnly,   // read-only whatever was granted; the mode still tells the right
};

/// Holds an open object and its view, or nothing (mode None). Move-only; the
/// destructor lets go of whatever it still holds.
class Attachment : public BlockObject {
 public:
  Attachment() = default;
  ~Attachment();
  Attachment(Attachment&& other) noexcept;
  Attachment& operator=(Attachment&& other) noexcept;
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  /// The strongest right granted, None when no try succeeded. It stays after
  /// a detach: it is what the run reports.
  AccessMode mode() const { return mode_; }
  /// The block, or null when nothing is held.
  volatile InterfaceBlock* view() const {
    return static_cast<volatile InterfaceBlock*>(mapped_.address);
  }
  /// True while the view is held.
  bool held() const { return mapped_.address != nullptr; }
  /// True when the view was mapped read-only.
  bool read_only() const { return read_only_; }
  /// The instance suffix trimmed of blank bytes.
  const std::string& suffix() const { return suffix_; }
  /// The name of the object attached to; empty under None.
  const std::string& object_name() const { return object_name_; }

  /// The view, asking this attachment about its object before each use.
  /// The attachment must stay where it is while the view is used.
  BlockView block() const { return BlockView(view(), this); }

  /// False when nothing is held or the object has shrunk below the block.
  bool HoldsBlock() const override;
  /// One look at the object's name (MappingApi::LookAtName); Other when
  /// nothing is held.
  NamedObject LookAtName() const;
  /// The object's device and inode where the system gives them (POSIX), to
  /// find it among other processes' mappings; 0 elsewhere or while nothing
  /// is held.
  std::uint64_t device() const { return handle_.device; }
  std::uint64_t inode() const { return handle_.inode; }
  /// Unavailable when nothing is held.
  LockOutcome TryLockExchange() const override;
  void UnlockExchange() const override;

 private:
  friend Attachment AttachObject(MappingApi&, const std::string&, ViewRights,
                                 std::vector<AttachTry>*);
  friend Attachment AttachInterface(MappingApi&, const std::string&, ViewRights,
                                    std::vector<AttachTry>*);
  friend void DetachInterface(Attachment&);

  MappingApi* api_ = nullptr;
  MappingHandle handle_;
  MappedView mapped_;
  AccessMode mode_ = AccessMode::None;
  bool read_only_ = false;
  std::string suffix_;
  std::string object_name_;
};

/// Tries the object under exactly `name` with all, write and read access in
/// that order; the first try that succeeds wins. A try succeeds when the
/// object opens with the right and its first 984 bytes map; a failed map
/// closes the object again. When `tries` is given, each try is appended to
/// it, a failed one with its reason (MappingApi::Diagnose, asked before the
/// next try); without it the tries are open, map and close alone. The suffix
/// of the result is left empty.
Attachment AttachObject(MappingApi& api, const std::string& name,
                        ViewRights view_rights = ViewRights::AsGranted,
                        std::vector<AttachTry>* tries = nullptr);

/// Tries "Global\BRAMLINK_IO" then "BRAMLINK_IO", each followed by the
/// trimmed suffix, as AttachObject does; the first name attached to wins.
Attachment AttachInterface(MappingApi& api, const std::string& suffix,
                           ViewRights view_rights = ViewRights::AsGranted,
                           std::vector<AttachTry>* tries = nullptr);

/// Unmaps the view and closes the object now rather than at destruction;
/// nothing happens when nothing is held. The mode stays as it was.
void DetachInterface(Attachment& attachment);

}  // namespace kovrel

#endif  // KOVREL_HOST_ATTACHMENT_H_
