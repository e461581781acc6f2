// POSIX: the mapping is the shared-memory object "/" + name (on Linux,
// /dev/shm/<name>), which is where the console looks for it.
#include "sim_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "io/system_error.h"

namespace kovrel {
namespace sim {

struct OwnedMapping::Impl {
  std::string path;  // "/" + name
  int fd = -1;
  void* view = nullptr;
  std::size_t size = 0;  // munmap needs it
  bool named = false;
};

OwnedMapping::OwnedMapping() : impl_(new Impl) {}

OwnedMapping::~OwnedMapping() {
  std::string ignored;
  Unlink(&ignored);
  Release();
}

bool OwnedMapping::Create(const MappingRequest& request, std::string* err,
                          std::string* note) {
  if (request.SddlGiven || !request.File.empty()) {
    *note = "--sddl and --file have no effect on this system";
  }
  Impl& m = *impl_;
  m.path = "/" + request.Name;
  m.fd = shm_open(m.path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                  request.Permissions);
  if (m.fd < 0) {
    *err = errno == EEXIST
               ? "the shared-memory object " + m.path +
                     " exists already (another sim, or one left behind)"
               : "cannot create the shared-memory object " + m.path + ": " +
                     SystemErrorText(errno);
    return false;
  }
  m.named = true;
  const auto fail = [&](const char* what) {
    *err = std::string(what) + " " + m.path + ": " + SystemErrorText(errno);
    std::string ignored;
    Unlink(&ignored);
    Release();
    return false;
  };
  // The umask has trimmed the mode given to shm_open; set it exactly.
  if (fchmod(m.fd, request.Permissions) != 0) return fail("cannot chmod");
  if (ftruncate(m.fd, static_cast<off_t>(request.Size)) != 0) {
    return fail("cannot size");
  }
  if (request.Size > 0) {
    void* view = mmap(nullptr, request.Size, PROT_READ | PROT_WRITE, MAP_SHARED,
                      m.fd, 0);
    if (view == MAP_FAILED) return fail("cannot map");
    m.view = view;
    m.size = request.Size;
  }
  return true;
}

volatile void* OwnedMapping::View() const { return impl_->view; }

bool OwnedMapping::Shrink(uint64_t size, std::string* err) {
  if (impl_->fd < 0 || ftruncate(impl_->fd, static_cast<off_t>(size)) != 0) {
    *err = std::string("cannot truncate ") + impl_->path + ": " +
           SystemErrorText(impl_->fd < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

bool OwnedMapping::Unlink(std::string* err) {
  if (!impl_->named) return true;
  impl_->named = false;
  if (shm_unlink(impl_->path.c_str()) != 0) {
    *err = "cannot unlink " + impl_->path + ": " + SystemErrorText(errno);
    return false;
  }
  return true;
}

void OwnedMapping::Release() {
  if (impl_->view != nullptr) munmap(impl_->view, impl_->size);
  impl_->view = nullptr;
  if (impl_->fd >= 0) close(impl_->fd);
  impl_->fd = -1;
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
