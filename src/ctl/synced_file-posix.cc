#include "ctl/synced_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/system_error.h"

namespace kovrel {

bool WriteSyncedFile(const std::filesystem::path& path,
                     const std::string& content, std::string* error) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = SystemErrorText(static_cast<unsigned long>(errno));
    return false;
  }
  int failure = 0;
  for (std::size_t at = 0; at < content.size();) {
    const ssize_t written = write(fd, content.data() + at, content.size() - at);
    if (written < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    at += static_cast<std::size_t>(written);
  }
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  // Linux closes the descriptor even when close reports EINTR.
  if (close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure != 0) {
    *error = SystemErrorText(static_cast<unsigned long>(failure));
    return false;
  }
  return true;
}

}  // namespace kovrel
