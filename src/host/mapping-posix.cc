// Named mappings on POSIX: the object name becomes the shared-memory object
// "/" + name, byte for byte (on Linux, /dev/shm/<name>).
#include "host/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace kovrel {
namespace {

bool OpensReadOnly(uint32_t desired_access) {
  return desired_access == FileMapRead;
}

// The handle carries the descriptor plus one, so that descriptor 0 is not
// mistaken for "no handle".
MappingHandle HandleOf(int fd) {
  return reinterpret_cast<MappingHandle>(static_cast<intptr_t>(fd) + 1);
}

int DescriptorOf(MappingHandle handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}

class PosixMappingApi : public MappingApi {
 public:
  MappingHandle Open(const std::string& name,
                     uint32_t desired_access) override {
    // A "/" would make a path of the name; no such object exists.
    if (name.find('/') != std::string::npos) return nullptr;
    if (name.find('\0') != std::string::npos) return nullptr;
    const int flags = (OpensReadOnly(desired_access) ? O_RDONLY : O_RDWR) |
                      O_NOFOLLOW | O_CLOEXEC;
    const int fd = shm_open(("/" + name).c_str(), flags, 0);
    if (fd < 0) return nullptr;
    // Any user may create objects here, unlike the system's global
    // namespace: a block planted by a stranger would receive every command
    // line we type. Accept only our own objects and root's.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_uid != geteuid() && info.st_uid != 0)) {
      close(fd);
      return nullptr;
    }
    return HandleOf(fd);
  }

  void* Map(MappingHandle handle, uint32_t desired_access,
            std::size_t size) override {
    const int fd = DescriptorOf(handle);
    // Mapping past the object's end would succeed and fault on first touch.
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(size)) {
      return nullptr;
    }
    const int protection = OpensReadOnly(desired_access)
                                ? PROT_READ
                                : PROT_READ | PROT_WRITE;
    void* view = mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
  }

  void Unmap(void* view, std::size_t size) override { munmap(view, size); }

  void Close(MappingHandle handle) override { close(DescriptorOf(handle)); }
};

}  // namespace

MappingApi& SystemMappingApi() {
  static PosixMappingApi api;
  return api;
}

}  // namespace kovrel
