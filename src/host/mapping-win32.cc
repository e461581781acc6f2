// Named file mappings on Windows, as the manager publishes them. A try is
// OpenFileMappingA and a MapViewOfFile of the block's size, nothing more: a
// failure there is OtherFailure, and the error code is fetched only when a
// caller asks why (Diagnose).
#include "host/mapping.h"

#include "windows_api.h"

namespace kovrel {
namespace {

DWORD DesiredAccessOf(MappingAccess access) {
  switch (access) {
    case MappingAccess::All:
      return FILE_MAP_ALL_ACCESS;
    case MappingAccess::Write:
      return FILE_MAP_WRITE;
    default:
      return FILE_MAP_READ;
  }
}

HANDLE HandleOf(const MappingHandle& handle) {
  return reinterpret_cast<HANDLE>(handle.value);
}

MappingOutcome OutcomeOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return MappingOutcome::NoObject;
    case ERROR_ACCESS_DENIED:
      return MappingOutcome::AccessDenied;
    case ERROR_INVALID_HANDLE:  // the name belongs to an event, a mutex...
      return MappingOutcome::NotSharedMemory;
    default:
      return MappingOutcome::OtherFailure;
  }
}

class Win32MappingApi : public MappingApi {
 public:
  MappingOutcome Open(const std::string& name, MappingAccess access,
                      MappingHandle* handle) override {
    // The system takes the name NUL-terminated; an inner NUL would open a
    // different object than the one asked for.
    if (name.find('\0') != std::string::npos) return MappingOutcome::NoObject;
    // NOTE: OpenFileMappingA() returns NULL on failure, not
    // INVALID_HANDLE_VALUE.
    HANDLE opened =
        OpenFileMappingA(DesiredAccessOf(access), FALSE, name.c_str());
    if (opened == nullptr) return MappingOutcome::OtherFailure;
    handle->value = reinterpret_cast<std::intptr_t>(opened);
    handle->open = true;
    return MappingOutcome::Granted;
  }

  MappingOutcome Map(const MappingHandle& handle, MappingAccess access,
                     std::size_t size, MappedView* view) override {
    void* address =
        MapViewOfFile(HandleOf(handle), DesiredAccessOf(access), 0, 0, size);
    if (address == nullptr) return MappingOutcome::OtherFailure;
    view->address = address;
    view->length = size;
    return MappingOutcome::Granted;
  }

  void Unmap(const MappedView& view) override { UnmapViewOfFile(view.address); }

  void Close(const MappingHandle& handle) override {
    CloseHandle(HandleOf(handle));
  }

  // The try again, each step's error code taken at once.
  MappingOutcome Diagnose(const std::string& name, MappingAccess access,
                          MappingAccess view_access, std::size_t size,
                          MappingOutcome failed) override {
    if (name.find('\0') != std::string::npos) return MappingOutcome::NoObject;
    HANDLE opened =
        OpenFileMappingA(DesiredAccessOf(access), FALSE, name.c_str());
    if (opened == nullptr) return OutcomeOfLastError();
    const DWORD desired = DesiredAccessOf(view_access);
    MappingOutcome outcome = failed;
    void* address = MapViewOfFile(opened, desired, 0, 0, size);
    if (address != nullptr) {
      UnmapViewOfFile(address);  // it maps now: the object has changed
    } else {
      outcome = OutcomeOfLastError();
      // A view larger than the object fails like a refused right; if the
      // whole object maps with the same right, size was the reason.
      void* whole = MapViewOfFile(opened, desired, 0, 0, 0);
      if (whole != nullptr) {
        UnmapViewOfFile(whole);
        outcome = MappingOutcome::TooSmall;
      }
    }
    CloseHandle(opened);
    return outcome;
  }
};

}  // namespace

MappingApi& SystemMappingApi() {
  static Win32MappingApi api;
  return api;
}

}  // namespace kovrel
