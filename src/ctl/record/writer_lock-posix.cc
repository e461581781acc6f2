#include "ctl/record/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "io/system_error.h"

namespace kovrel {
namespace {

class PosixWriterLock : public WriterLock {
 public:
  explicit PosixWriterLock(int fd) : fd_(fd) {}
  ~PosixWriterLock() override { close(fd_); }

 private:
  int fd_;
};

std::string ReadHolder(int fd) {
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  std::string pid(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\0')) {
    pid.pop_back();
  }
  return pid;
}

}  // namespace

WriterLock::Outcome WriterLock::Take(const std::string& database,
                                     std::unique_ptr<WriterLock>* lock,
                                     std::string* detail) {
  const std::string name = database + ".lock";
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *detail = name + ": " + SystemErrorText(static_cast<unsigned long>(errno));
    return Outcome::Failed;
  }
  // flock, not fcntl: SQLite's own locks are fcntl locks, and closing any
  // descriptor of a file drops a process's fcntl locks on it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      *detail = ReadHolder(fd);
      close(fd);
      return Outcome::HeldByOther;
    }
    close(fd);
    *detail = name + ": " + SystemErrorText(static_cast<unsigned long>(error));
    return Outcome::Failed;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // Only a hint for the message of a second recorder: its failure is no
  // reason to stop.
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written =
        pwrite(fd, pid.data(), pid.size(), 0);
  }
  *lock = std::make_unique<PosixWriterLock>(fd);
  return Outcome::Taken;
}

}  // namespace kovrel
