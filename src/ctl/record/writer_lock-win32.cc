#include "ctl/record/writer_lock.h"

#include "io/code_page.h"
#include "io/system_error.h"
#include "windows_api.h"

namespace kovrel {
namespace {

// The byte locked: far past the process id written at the start, which a
// second recorder reads for its message (a locked range cannot be read).
constexpr DWORD LockedOffset = 0x7fffffff;

class Win32WriterLock : public WriterLock {
 public:
  explicit Win32WriterLock(HANDLE file) : file_(file) {}
  ~Win32WriterLock() override { CloseHandle(file_); }

 private:
  HANDLE file_;
};

std::string ReadHolder(HANDLE file) {
  char text[32] = {};
  DWORD got = 0;
  if (!ReadFile(file, text, sizeof text - 1, &got, nullptr)) got = 0;
  std::string pid(text, got);
  while (!pid.empty() &&
         (pid.back() == '\n' || pid.back() == '\r' || pid.back() == '\0')) {
    pid.pop_back();
  }
  return pid;
}

}  // namespace

WriterLock::Outcome WriterLock::Take(const std::string& database,
                                     std::unique_ptr<WriterLock>* lock,
                                     std::string* detail) {
  const std::string name = database + ".lock";
  const std::wstring wide = ToWide(name.data(), name.size(), CP_UTF8);
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *detail = name + ": " + SystemErrorText(GetLastError());
    return Outcome::Failed;
  }
  OVERLAPPED where = {};
  where.Offset = LockedOffset;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                  1, 0, &where)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      *detail = ReadHolder(file);
      CloseHandle(file);
      return Outcome::HeldByOther;
    }
    CloseHandle(file);
    *detail = name + ": " + SystemErrorText(error);
    return Outcome::Failed;
  }
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
  DWORD written = 0;
  // Only a hint for the message of a second recorder.
  if (SetEndOfFile(file)) {
    WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written,
              nullptr);
  }
  *lock = std::make_unique<Win32WriterLock>(file);
  return Outcome::Taken;
}

}  // namespace kovrel
