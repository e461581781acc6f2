// The four operations on a named file mapping that the attachment needs, as
// an interface so that the attach order can be tested against a fake. Each
// platform layer turns the portable rights into its own and reports why a
// try failed in portable words, at once or, where finding out takes calls of
// its own, only when asked (Diagnose).
#ifndef KOVREL_HOST_MAPPING_H_
#define KOVREL_HOST_MAPPING_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovrel {

/// The rights asked of a mapping object or a view, strongest first.
enum class MappingAccess { All, Write, Read };

/// How one open or map ended.
enum class MappingOutcome {
  Granted,
  NoObject,         // no object of that name
  AccessDenied,     // the object exists but refuses the right
  ForeignOwner,     // owned by a user we do not trust with our commands
  TooSmall,         // smaller than the size to map
  NotSharedMemory,  // the name belongs to something else (a FIFO, a socket...)
  SystemError,      // the system failed the call: LastSystemError tells why
};

/// An open mapping object. What `value` means (a descriptor, a HANDLE) is
/// known only to the platform layer that issued it.
struct MappingHandle {
  std::intptr_t value = 0;
  bool open = false;
  // What the open learnt of the object, where the system told it with the
  // open (POSIX: its device, inode and size), so that the calls after it
  // need not ask again; 0 elsewhere.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};

/// What a name leads to now, beside the object held under it.
enum class NamedObject {
  Held,    // the object held, still holding the size asked for
  Shrunk,  // the object held, now smaller than the size asked for
  Other,   // another object, or nothing: the name was removed or given on
};

/// One try at the exchange lock (see MappingApi::TryLockExchange).
enum class LockOutcome {
  Taken,
  Busy,         // another program holds it
  Unavailable,  // the system gives no lock for the object: go without
};

/// A mapped view: its first byte and the number of bytes mapped.
struct MappedView {
  void* address = nullptr;
  std::size_t length = 0;
};

class MappingApi {
 public:
  virtual ~MappingApi() = default;

  /// Opens an existing object (never creates one) with the right asked for;
  /// `handle` is set only on Granted.
  virtual MappingOutcome Open(const std::string& name, MappingAccess access,
                              MappingHandle* handle) = 0;

  /// Maps the first `size` bytes with the right asked for, which may be
  /// weaker than the one the handle was opened with; `view` is set only on
  /// Granted. An object smaller than `size` gives TooSmall.
  virtual MappingOutcome Map(const MappingHandle& handle, MappingAccess access,
                             std::size_t size, MappedView* view) = 0;

  virtual void Unmap(const MappedView& view) = 0;
  virtual void Close(const MappingHandle& handle) = 0;

  /// Whether the open object still holds `size` bytes: its owner may cut it
  /// short at any moment, and a view beyond its end reads nothing real.
  virtual bool HoldsSize(const MappingHandle& handle, std::size_t size) = 0;

  /// Whether holding an object keeps its name alive (a Windows section):
  /// a program that follows an instance then lets go between looks, so
  /// that a host that ended is seen gone and a new one can make its object.
  virtual bool HoldingKeepsName() const { return false; }

  /// One look at `name`: whether it still leads to the open object, and not
  /// to another that a new host made after ours went away (or to nothing),
  /// and whether that object still holds `size` bytes. A look that tells
  /// nothing (out of descriptors or memory) gives Held: the next use of the
  /// view asks the object itself.
  virtual NamedObject LookAtName(const MappingHandle& handle,
                                 const std::string& name, std::size_t size) = 0;

  /// Kovrel's programs take turns on one object: an exchange of Command and
  /// Reply holds this lock, which never blocks here (the caller polls). The
  /// lock is the object's, not the handle's: a second handle of the same
  /// process is refused too. A process that dies lets go of it.
  virtual LockOutcome TryLockExchange(const MappingHandle& handle,
                                      const std::string& name) = 0;
  virtual void UnlockExchange(const MappingHandle& handle) = 0;

  /// The system's error number (errno, GetLastError) of the last Open or
  /// Map that gave SystemError.
  virtual unsigned long LastSystemError() const = 0;
  /// Why a try failed with `failed` (Open of `name` with `access`, Map of
  /// `size` bytes with `view_access`), asked of the system anew after the
  /// try has let go of what it held. Open and Map say why where the system
  /// tells it with the call itself (POSIX: errno, fstat); where that takes
  /// calls of their own (Windows: the error code, a second map to tell a
  /// small object apart) they give SystemError, so that an attach makes no
  /// call beyond its tries, and the reason comes only from here. Gives
  /// `failed` when nothing more is to be learned, also when the try would
  /// now succeed.
  virtual MappingOutcome Diagnose(const std::string& name, MappingAccess access,
                                  MappingAccess view_access, std::size_t size,
                                  MappingOutcome failed) = 0;
};

/// The operating system's implementation.
MappingApi& SystemMappingApi();

}  // namespace kovrel

#endif  // KOVREL_HOST_MAPPING_H_
