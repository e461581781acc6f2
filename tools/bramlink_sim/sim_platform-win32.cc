// Windows: a named file mapping backed by the page file or by a file of our
// own, kept alive by our handle; the name goes when the last handle closes.
#include "sim_platform.h"

#include "io/system_error.h"

// <sddl.h> builds on the declarations of <windows.h>.
// clang-format off
#include "windows_api.h"
#include <sddl.h>
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>

namespace kovrel {
namespace sim {
namespace {

std::string ErrorText(const char* what, DWORD code) {
  std::string detail = SystemErrorText(code);
  while (!detail.empty() && detail.back() == '.') detail.pop_back();
  return std::string(what) + ": error " + std::to_string(code) + " (" + detail +
         ")";
}

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::intptr_t HandleValue(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

}  // namespace

bool OwnedMapping::Create(const MappingRequest& request, std::string* err,
                          std::string* note) {
  if (request.Flock) {
    *note = "--flock has no effect on this system";
  }
  if (request.PermissionsGiven) {
    *note = "--permissions has no effect on this system; use --sddl";
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (request.SddlGiven) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
            request.Sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      *err = ErrorText("--sddl is not a valid security descriptor",
                       GetLastError());
      return false;
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  if (!request.File.empty()) {
    const HANDLE file =
        CreateFileA(request.File.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    file_ = HandleValue(file);
    if (file == INVALID_HANDLE_VALUE) {
      *err =
          ErrorText(("cannot create " + request.File).c_str(), GetLastError());
      if (descriptor != nullptr) LocalFree(descriptor);
      return false;
    }
  }
  const HANDLE mapping = CreateFileMappingA(
      AsHandle(file_), request.SddlGiven ? &attributes : nullptr,
      PAGE_READWRITE, static_cast<DWORD>(request.Size >> 32),
      static_cast<DWORD>(request.Size & 0xFFFFFFFFu), request.Name.c_str());
  // NOTE: an existing mapping of that name is opened, not refused; only the
  // last error tells.
  const DWORD code = GetLastError();
  if (descriptor != nullptr) LocalFree(descriptor);
  if (mapping != nullptr) object_ = HandleValue(mapping);
  if (mapping == nullptr || code == ERROR_ALREADY_EXISTS) {
    *err =
        mapping == nullptr
            ? ErrorText(("cannot create the mapping " + request.Name).c_str(),
                        code)
            : "the mapping " + request.Name +
                  " exists already (another sim still runs)";
    Release();
    return false;
  }
  view_ = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (view_ == nullptr) {
    *err = ErrorText(("cannot map " + request.Name).c_str(), GetLastError());
    Release();
    return false;
  }
  return true;
}

bool OwnedMapping::Shrink(uint64_t, std::string* err) {
  *err = "shrink is not possible on this system";
  return false;
}

bool OwnedMapping::Unlink(std::string*) {
  // The name lives as long as some handle does; ours are all we can close.
  if (object_ != None) CloseHandle(AsHandle(object_));
  object_ = None;
  if (file_ != None) CloseHandle(AsHandle(file_));
  file_ = None;
  return true;
}

void OwnedMapping::Release() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  view_ = nullptr;
  std::string ignored;
  Unlink(&ignored);
}

namespace {

std::atomic<bool> g_stop{false};

BOOL WINAPI OnConsoleControl(DWORD) {
  g_stop.store(true);
  return TRUE;
}

}  // namespace

void InitProcess() {
  // Event lines end in LF alone, as on every system.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() { return g_stop.load(); }

void SleepMs(unsigned milliseconds) { Sleep(milliseconds); }

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  // A pipe whose writer has closed fails the read rather than giving 0
  // bytes; both end the input.
  if (in == nullptr || in == INVALID_HANDLE_VALUE ||
      !ReadFile(in, buffer, static_cast<DWORD>(size), &got, nullptr)) {
    return 0;
  }
  return got;
}

}  // namespace sim
}  // namespace kovrel
