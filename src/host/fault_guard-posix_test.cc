// Signals that are sent rather than raised by a fault: the guard must give
// them their default effect and must not take them for a fault it catches.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "host/fault_guard.h"
#include "testing/skip.h"
#include "testing/test_pages.h"

namespace kovrel {
namespace {

void Peek(volatile char* byte) {
  volatile char value = *byte;
  (void)value;
}

/// A guarded read of a good page, so that the guard's handler is in place.
void ReadOnceUnderTheGuard() {
  TestPages pages(1);
  auto body = [&] { Peek(pages.data()); };
  FaultGuarded(pages.data(), pages.size(), body);
}

/// Sends the signal to this thread with a fault address of our choosing, as
/// a sender could; only the kernel's own reports of a fault count.
void SendWithAddress(int signal_number, volatile char* address) {
  siginfo_t info = {};
  info.si_signo = signal_number;
  info.si_code = SI_QUEUE;
  info.si_addr = const_cast<char*>(address);
  syscall(SYS_rt_tgsigqueueinfo, getpid(), syscall(SYS_gettid), signal_number,
          &info);
}

using FaultGuardDeathTest = testing::Test;

TEST_F(FaultGuardDeathTest, ASentSignalHasItsDefaultEffect) {
  for (int signal_number : {SIGBUS, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signal_number));
    EXPECT_EXIT(
        {
          ReadOnceUnderTheGuard();
          kill(getpid(), signal_number);
        },
        testing::KilledBySignal(signal_number), "");
    // Within a guarded read, even with an address inside the guarded range.
    EXPECT_EXIT(
        {
          TestPages pages(1);
          auto body = [&] { SendWithAddress(signal_number, pages.data()); };
          FaultGuarded(pages.data(), pages.size(), body);
        },
        testing::KilledBySignal(signal_number), "");
  }
}

/// Exit status of `run` in a child that is init of a new PID namespace, or
/// -1 where the system does not let us make one.
int RunAsNamespaceInit(int (*run)()) {
  const pid_t outer = fork();
  if (outer == 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) _exit(77);
    const pid_t init = fork();
    if (init == 0) _exit(run());
    int status = 0;
    waitpid(init, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  int status = 0;
  waitpid(outer, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 77) return -1;
  return WEXITSTATUS(status);
}

// A death test by its name: it forks, and its signals are the machine's own.
TEST_F(FaultGuardDeathTest, TheGuardOutlivesASentSignalThatLeavesItRunning) {
  // Init of a PID namespace ignores a signal under its default action, so
  // the process goes on after the signal; the next fault must still be
  // caught, not end it.
  const int status = RunAsNamespaceInit([] {
    ReadOnceUnderTheGuard();
    kill(getpid(), SIGBUS);
    kill(getpid(), SIGSEGV);
    TestPages pages(1);
    if (!pages.Protect(PageAccess::NoAccess)) return 2;
    auto body = [&] { Peek(pages.data()); };
    return FaultGuarded(pages.data(), pages.size(), body) ? 3 : 0;
  });
  if (status == -1) KOVREL_SKIP_UNLESS_CI("no PID namespace for this user");
  EXPECT_EQ(0, status);
}

}  // namespace
}  // namespace kovrel
