// GCC has no __try/__except, so a vectored exception handler sees the fault
// first and leaves it by a long jump back into RunFaultGuarded.
// __builtin_setjmp/__builtin_longjmp restore only the stack and frame
// pointers: unlike the runtime's longjmp they start no SEH unwind through the
// system's exception dispatcher frames, which we simply abandon.
#include "host/fault_guard.h"

#include <atomic>
#include <cstdint>

#include "windows_api.h"

namespace kovrel {
namespace {

struct GuardState {
  void** jump;  // a __builtin_setjmp buffer of five words
  std::uintptr_t begin;
  std::uintptr_t end;
};

thread_local GuardState g_guard = {nullptr, 0, 0};
// MinGW's thread_local is emulated and allocates on a thread's first touch;
// a fault that finds no guard running anywhere must not get that far (it
// may have struck inside the heap).
std::atomic<int> g_running_guards{0};

bool IsMemoryFault(const EXCEPTION_RECORD& record) {
  // For both codes the second parameter is the address that was touched.
  return (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
          record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
         record.NumberParameters >= 2;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (!IsMemoryFault(record) || g_running_guards.load() == 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (g_guard.jump != nullptr) {
    const std::uintptr_t address = record.ExceptionInformation[1];
    if (address >= g_guard.begin && address < g_guard.end) {
      __builtin_longjmp(g_guard.jump, 1);
    }
  }
  // Not ours: the frame handlers and the default action see it as usual.
  return EXCEPTION_CONTINUE_SEARCH;
}

void InstallOnce() {
  // First in the chain, and never removed: the guard may run at any time.
  static const bool installed =
      AddVectoredExceptionHandler(1, OnException) != nullptr;
  (void)installed;
}

}  // namespace

bool RunFaultGuarded(const volatile void* begin, std::size_t size,
                     void (*body)(void* context), void* context) {
  InstallOnce();
  const GuardState saved = g_guard;
  void* jump[5];
  ++g_running_guards;
  if (__builtin_setjmp(jump) != 0) {
    g_guard = saved;
    --g_running_guards;
    return false;
  }
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(begin);
  g_guard = {jump, start, start + size};
  std::atomic_signal_fence(std::memory_order_seq_cst);
  body(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_guard = saved;
  --g_running_guards;
  return true;
}

}  // namespace kovrel
