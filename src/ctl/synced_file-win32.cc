#include "ctl/synced_file.h"

#include <algorithm>

#include "io/system_error.h"
#include "windows_api.h"

namespace kovrel {

bool WriteSyncedFile(const std::filesystem::path& path,
                     const std::string& content, std::string* error) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = SystemErrorText(GetLastError());
    return false;
  }
  DWORD failure = 0;
  for (std::size_t at = 0; at < content.size();) {
    // WriteFile takes a DWORD count.
    const DWORD chunk = static_cast<DWORD>(
        std::min<std::size_t>(content.size() - at, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data() + at, chunk, &written, nullptr)) {
      failure = GetLastError();
      break;
    }
    at += written;
  }
  if (failure == 0 && !FlushFileBuffers(file)) failure = GetLastError();
  if (!CloseHandle(file) && failure == 0) failure = GetLastError();
  if (failure != 0) {
    *error = SystemErrorText(failure);
    return false;
  }
  return true;
}

}  // namespace kovrel
