// Named mappings on POSIX: the object name becomes the shared-memory object
// "/" + name, byte for byte (on Linux, /dev/shm/<name>, where the C
// library's shm_open finds it).
#include "host/mapping.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace kovrel {
namespace {

/// Where shm_open finds the object of a name, for a look that opens nothing.
const char ObjectDirectory[] = "/dev/shm/";

int DescriptorOf(const MappingHandle& handle) {
  return static_cast<int>(handle.value);
}

/// The exchange lock's byte: the last one an offset can name.
struct flock ExchangeRecord(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = std::numeric_limits<off_t>::max();
  lock.l_len = 1;
  return lock;
}

class PosixMappingApi : public MappingApi {
 public:
  /// What a failed open or mmap means; any error that says nothing about
  /// the object is the system's, kept for LastSystemError.
  MappingOutcome OutcomeOfErrno(int error) {
    switch (error) {
      case ENOENT:
      case ENAMETOOLONG:
      case EINVAL:  // shm_open's word for a name longer than any object's
        return MappingOutcome::NoObject;
      case EACCES:
      case EPERM:
        return MappingOutcome::AccessDenied;
      case ELOOP:   // a symbolic link, refused by O_NOFOLLOW
      case ENXIO:   // a socket
      case ENODEV:  // a device
      case EISDIR:
        return MappingOutcome::NotSharedMemory;
      default:
        last_error_ = static_cast<unsigned long>(error);
        return MappingOutcome::SystemError;
    }
  }

  unsigned long LastSystemError() const override { return last_error_; }

  MappingOutcome Open(const std::string& name, MappingAccess access,
                      MappingHandle* handle) override {
    // A "/" would make a path of the name, a NUL would cut it short: no
    // such object exists.
    if (name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      return MappingOutcome::NoObject;
    }
    // O_NONBLOCK: a FIFO planted under the name would otherwise block the
    // open until some writer came. It has no effect on a regular object.
    const int flags = (access == MappingAccess::Read ? O_RDONLY : O_RDWR) |
                      O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const int fd = shm_open(("/" + name).c_str(), flags, 0);
    if (fd < 0) return OutcomeOfErrno(errno);
    struct stat info;
    MappingOutcome outcome = MappingOutcome::Granted;
    if (fstat(fd, &info) != 0) {
      outcome = OutcomeOfErrno(errno);
    } else if (!S_ISREG(info.st_mode)) {
      outcome = MappingOutcome::NotSharedMemory;
    } else if (info.st_uid != geteuid() && info.st_uid != 0) {
      // Any user may create objects here, unlike the system's global
      // namespace: a block planted by a stranger would receive every
      // command line we type. Accept only our own objects and root's.
      outcome = MappingOutcome::ForeignOwner;
    }
    if (outcome != MappingOutcome::Granted) {
      close(fd);
      return outcome;
    }
    handle->value = fd;
    handle->open = true;
    handle->device = static_cast<std::uint64_t>(info.st_dev);
    handle->inode = static_cast<std::uint64_t>(info.st_ino);
    handle->size = static_cast<std::uint64_t>(info.st_size);
    return outcome;
  }

  MappingOutcome Map(const MappingHandle& handle, MappingAccess access,
                     std::size_t size, MappedView* view) override {
    const int fd = DescriptorOf(handle);
    // Mapping past the object's end would succeed and fault on first touch.
    // The open has just looked; a shrink since is the view's to notice.
    if (handle.size < size) return MappingOutcome::TooSmall;
    const int protection =
        access == MappingAccess::Read ? PROT_READ : PROT_READ | PROT_WRITE;
    void* address = mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return OutcomeOfErrno(errno);
    view->address = address;
    view->length = size;
    return MappingOutcome::Granted;
  }

  void Unmap(const MappedView& view) override {
    munmap(view.address, view.length);
  }

  void Close(const MappingHandle& handle) override {
    close(DescriptorOf(handle));
  }

  bool HoldsSize(const MappingHandle& handle, std::size_t size) override {
    struct stat info;
    // A failed fstat tells nothing; the fault guard still catches a view
    // that really lost its pages.
    if (fstat(DescriptorOf(handle), &info) != 0) return true;
    return info.st_size >= static_cast<off_t>(size);
  }

  // The name's object by its path: one call, no descriptor. The same
  // device and inode are the object held, and its size is the object's now.
  NamedObject LookAtName(const MappingHandle& handle, const std::string& name,
                         std::size_t size) override {
    if (name.find('/') != std::string::npos) return NamedObject::Other;
    struct stat named;
    if (lstat((ObjectDirectory + name).c_str(), &named) != 0) {
      // Nothing there: the name was removed. Running out of memory tells
      // nothing either way.
      return errno == ENOMEM ? NamedObject::Held : NamedObject::Other;
    }
    if (static_cast<std::uint64_t>(named.st_dev) != handle.device ||
        static_cast<std::uint64_t>(named.st_ino) != handle.inode) {
      return NamedObject::Other;
    }
    return named.st_size < static_cast<off_t>(size) ? NamedObject::Shrunk
                                                    : NamedObject::Held;
  }

  // A record lock on one byte far past any block, never flock on the
  // object: a host may flock its own object (a single-instance guard), and
  // that must not hold up Kovrel's exchanges. Linux keeps flock and record
  // locks apart. An open-file-description lock belongs to the shm_open, not
  // the process: two attachments take turns even inside one process, and
  // the kernel lets go when the process dies. No file of our own is made.
  LockOutcome TryLockExchange(const MappingHandle& handle,
                              const std::string&) override {
    struct flock lock = ExchangeRecord(F_WRLCK);
    if (fcntl(DescriptorOf(handle), F_OFD_SETLK, &lock) == 0)
      return LockOutcome::Taken;
    return errno == EAGAIN || errno == EACCES ? LockOutcome::Busy
                                              : LockOutcome::Unavailable;
  }

  void UnlockExchange(const MappingHandle& handle) override {
    struct flock lock = ExchangeRecord(F_UNLCK);
    fcntl(DescriptorOf(handle), F_OFD_SETLK, &lock);
  }

 private:
  unsigned long last_error_ = 0;
  // errno and fstat came with the try's own calls: its outcome says why.
  MappingOutcome Diagnose(const std::string&, MappingAccess, MappingAccess,
                          std::size_t, MappingOutcome failed) override {
    return failed;
  }
};

}  // namespace

MappingApi& SystemMappingApi() {
  static PosixMappingApi api;
  return api;
}

}  // namespace kovrel
