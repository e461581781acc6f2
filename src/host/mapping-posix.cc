// Named mappings on POSIX: the object name becomes the shared-memory object
// "/" + name, byte for byte (on Linux, /dev/shm/<name>).
#include "host/mapping.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovrel {
namespace {

int DescriptorOf(const MappingHandle& handle) {
  return static_cast<int>(handle.value);
}

MappingOutcome OutcomeOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENAMETOOLONG:
      return MappingOutcome::NoObject;
    case EACCES:
    case EPERM:
      return MappingOutcome::AccessDenied;
    case ELOOP:  // a symbolic link, refused by O_NOFOLLOW
      return MappingOutcome::NotSharedMemory;
    default:
      return MappingOutcome::OtherFailure;
  }
}

class PosixMappingApi : public MappingApi {
 public:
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
      outcome = MappingOutcome::OtherFailure;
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
    return outcome;
  }

  MappingOutcome Map(const MappingHandle& handle, MappingAccess access,
                     std::size_t size, MappedView* view) override {
    const int fd = DescriptorOf(handle);
    // Mapping past the object's end would succeed and fault on first touch.
    struct stat info;
    if (fstat(fd, &info) != 0) return MappingOutcome::OtherFailure;
    if (info.st_size < static_cast<off_t>(size))
      return MappingOutcome::TooSmall;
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
