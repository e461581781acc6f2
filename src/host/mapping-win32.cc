// Named file mappings on Windows, as the manager publishes them.
#include "host/mapping.h"

#include "host/windows_api.h"

namespace kovrel {
namespace {

class Win32MappingApi : public MappingApi {
 public:
  MappingHandle Open(const std::string& name,
                     uint32_t desired_access) override {
    // The system takes the name NUL-terminated; an inner NUL would open a
    // different object than the one asked for.
    if (name.find('\0') != std::string::npos) return nullptr;
    // NOTE: OpenFileMappingA() returns NULL on failure, not
    // INVALID_HANDLE_VALUE.
    return OpenFileMappingA(desired_access, FALSE, name.c_str());
  }

  void* Map(MappingHandle handle, uint32_t desired_access,
            std::size_t size) override {
    // Fails by itself when the object is smaller than `size`.
    return MapViewOfFile(handle, desired_access, 0, 0, size);
  }

  void Unmap(void* view, std::size_t /*size*/) override {
    UnmapViewOfFile(view);
  }

  void Close(MappingHandle handle) override { CloseHandle(handle); }
};

}  // namespace

MappingApi& SystemMappingApi() {
  static Win32MappingApi api;
  return api;
}

}  // namespace kovrel
