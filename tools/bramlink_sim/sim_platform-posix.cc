// POSIX: the mapping is the shared-memory object "/" + name (on Linux,
// /dev/shm/<name>), which is where the console looks for it.
#include "sim_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "io/system_error.h"

namespace kovrel {
namespace sim {

bool OwnedMapping::Create(const MappingRequest& request, std::string* err,
                          std::string* note) {
  if (request.SddlGiven || !request.File.empty()) {
    *note = "--sddl and --file have no effect on this system";
  }
  path_ = "/" + request.Name;
  const int fd = shm_open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                          request.Permissions);
  if (fd < 0) {
    *err = errno == EEXIST
               ? "the shared-memory object " + path_ +
                     " exists already (another sim, or one left behind)"
               : "cannot create the shared-memory object " + path_ + ": " +
                     SystemErrorText(errno);
    return false;
  }
  object_ = fd;
  named_ = true;
  const auto fail = [&](const char* what) {
    *err = std::string(what) + " " + path_ + ": " + SystemErrorText(errno);
    std::string ignored;
    Unlink(&ignored);
    Release();
    return false;
  };
  // The umask has trimmed the mode given to shm_open; set it exactly.
  if (fchmod(fd, request.Permissions) != 0) return fail("cannot chmod");
  if (ftruncate(fd, static_cast<off_t>(request.Size)) != 0) {
    return fail("cannot size");
  }
  if (request.Flock && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return fail("cannot flock");
  }
  if (request.Size > 0) {
    void* view =
        mmap(nullptr, request.Size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return fail("cannot map");
    view_ = view;
    size_ = request.Size;
  }
  return true;
}

bool OwnedMapping::Shrink(uint64_t size, std::string* err) {
  if (object_ == None ||
      ftruncate(static_cast<int>(object_), static_cast<off_t>(size)) != 0) {
    *err = std::string("cannot truncate ") + path_ + ": " +
           SystemErrorText(object_ == None ? EBADF : errno);
    return false;
  }
  return true;
}

bool OwnedMapping::Unlink(std::string* err) {
  if (!named_) return true;
  named_ = false;
  if (shm_unlink(path_.c_str()) != 0) {
    *err = "cannot unlink " + path_ + ": " + SystemErrorText(errno);
    return false;
  }
  return true;
}

void OwnedMapping::Release() {
  if (view_ != nullptr) munmap(view_, size_);
  view_ = nullptr;
  if (object_ != None) close(static_cast<int>(object_));
  object_ = None;
}

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int) { g_stop.store(true); }

}  // namespace

void InitProcess() {
  static_assert(std::atomic<bool>::is_always_lock_free,
                "the signal handler stores into it");
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal window must not leave the name behind: the next host
  // under it could not start.
  sigaction(SIGHUP, &action, nullptr);
  // A reader that closed our output must not kill us before the cleanup.
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stop.load(); }

void SleepMs(unsigned milliseconds) {
  timespec delay;
  delay.tv_sec = milliseconds / 1000;
  delay.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  nanosleep(&delay, nullptr);
}

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

}  // namespace sim
}  // namespace kovrel
