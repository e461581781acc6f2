#include "host/fault_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstdint>

namespace kovrel {
namespace {

struct GuardState {
  sigjmp_buf* jump;
  std::uintptr_t begin;
  std::uintptr_t end;
};

thread_local GuardState g_guard = {nullptr, 0, 0};
struct sigaction g_guard_action;
struct sigaction g_previous_bus;
struct sigaction g_previous_segv;

void OnFault(int signal_number, siginfo_t* info, void* /*context*/) {
  // Only the kernel reports a fault (si_code > 0); a signal sent by kill or
  // sigqueue carries no address worth looking at, wherever it lands.
  const bool fault = info->si_code > 0;
  const std::uintptr_t address =
      reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (fault && g_guard.jump != nullptr && address >= g_guard.begin &&
      address < g_guard.end) {
    siglongjmp(*g_guard.jump, 1);
  }
  if (fault) {
    // A fault we do not guard against: hand it to whoever had the signal.
    // Returning re-runs the faulting instruction, which then meets the
    // previous action (the default one crashes as it would without us).
    sigaction(signal_number,
              signal_number == SIGBUS ? &g_previous_bus : &g_previous_segv,
              nullptr);
    return;
  }
  // A sent signal has its default effect, which ends the process. Where it
  // does not (init of a PID namespace ignores it), the guard stays in force.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  sigaction(signal_number, &g_guard_action, nullptr);
}

void InstallOnce() {
  static const bool installed = [] {
    g_guard_action.sa_sigaction = OnFault;
    sigemptyset(&g_guard_action.sa_mask);
    // NODEFER: we leave the handler by a long jump that restores no signal
    // mask, so the signal must not be blocked while the handler runs.
    g_guard_action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &g_guard_action, &g_previous_bus);
    sigaction(SIGSEGV, &g_guard_action, &g_previous_segv);
    return true;
  }();
  (void)installed;
}

}  // namespace

bool RunFaultGuarded(const volatile void* begin, std::size_t size,
                     void (*body)(void* context), void* context) {
  InstallOnce();
  const GuardState saved = g_guard;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    g_guard = saved;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return false;
  }
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(begin);
  g_guard = {&jump, start, start + size};
  std::atomic_signal_fence(std::memory_order_seq_cst);
  body(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_guard = saved;
  return true;
}

}  // namespace kovrel
