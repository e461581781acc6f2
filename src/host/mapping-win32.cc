// Named file mappings on Windows, as the manager publishes them. A try is
// OpenFileMappingA and a MapViewOfFile of the block's size, nothing more: a
// failure there is SystemError, and the error code is fetched only when a
// caller asks why (Diagnose).
#include "host/mapping.h"

#include <map>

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

unsigned long g_last_error = 0;

MappingOutcome OutcomeOfLastError() {
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return MappingOutcome::NoObject;
    case ERROR_ACCESS_DENIED:
      return MappingOutcome::AccessDenied;
    case ERROR_INVALID_HANDLE:  // the name belongs to an event, a mutex...
      return MappingOutcome::NotSharedMemory;
    default:
      g_last_error = error;
      return MappingOutcome::SystemError;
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
    if (opened == nullptr) return MappingOutcome::SystemError;
    handle->value = reinterpret_cast<std::intptr_t>(opened);
    handle->open = true;
    return MappingOutcome::Granted;
  }

  MappingOutcome Map(const MappingHandle& handle, MappingAccess access,
                     std::size_t size, MappedView* view) override {
    void* address =
        MapViewOfFile(HandleOf(handle), DesiredAccessOf(access), 0, 0, size);
    if (address == nullptr) return MappingOutcome::SystemError;
    view->address = address;
    view->length = size;
    return MappingOutcome::Granted;
  }

  void Unmap(const MappedView& view) override { UnmapViewOfFile(view.address); }

  void Close(const MappingHandle& handle) override {
    UnlockExchange(handle);
    CloseHandle(HandleOf(handle));
  }

  // A section lives while any handle to it is open and cannot be resized:
  // the host can neither shrink what we hold nor give its name to another
  // section (a new host's CreateFileMapping opens ours).
  bool HoldsSize(const MappingHandle&, std::size_t) override { return true; }
  bool HoldingKeepsName() const override { return true; }
  NamedObject LookAtName(const MappingHandle&, const std::string&,
                         std::size_t) override {
    return NamedObject::Held;
  }

  // A named mutex beside the section; a mutex left by a program that died
  // is handed on as abandoned, which is as good as free here.
  LockOutcome TryLockExchange(const MappingHandle& handle,
                              const std::string& name) override {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, (name + ".exchange").c_str());
    if (mutex == nullptr) return LockOutcome::Unavailable;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      held_locks_[handle.value] = mutex;
      return LockOutcome::Taken;
    }
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? LockOutcome::Busy
                                  : LockOutcome::Unavailable;
  }

  unsigned long LastSystemError() const override { return g_last_error; }

  void UnlockExchange(const MappingHandle& handle) override {
    auto found = held_locks_.find(handle.value);
    if (found == held_locks_.end()) return;
    ReleaseMutex(found->second);
    CloseHandle(found->second);
    held_locks_.erase(found);
  }

 private:
  std::map<std::intptr_t, HANDLE> held_locks_;  // by mapping handle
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
