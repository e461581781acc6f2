// GCC has no __try/__except, so a vectored exception handler sees the fault
// first. It does not leave by a jump of its own, which would abandon the
// system's dispatcher frames (and whatever they hold); it points the faulting
// context at a trampoline and lets the dispatcher resume there. The
// trampoline then jumps back into RunFaultGuarded.
// __builtin_setjmp/__builtin_longjmp restore only the stack and frame
// pointers: unlike the runtime's longjmp they start no SEH unwind.
#include "host/fault_guard.h"

#include <atomic>
#include <cstdint>

#include "windows_api.h"

#if !defined(__x86_64__)
#error "The context redirect below is written for x86-64 only."
#endif

namespace kovrel {
namespace {

struct GuardState {
  void* jump[5];  // a __builtin_setjmp buffer
  std::uintptr_t begin;
  std::uintptr_t end;
};

// The running guard of each thread, in a system TLS slot: a compiler
// thread_local is emulated by MinGW and allocates on a thread's first touch,
// and a fault on a thread that never ran a guard may have struck inside the
// heap. Written once, before the handler is installed.
DWORD g_slot = TLS_OUT_OF_INDEXES;

bool IsMemoryFault(const EXCEPTION_RECORD& record) {
  // For both codes the second parameter is the address that was touched.
  return (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
          record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
         record.NumberParameters >= 2;
}

[[noreturn]] __attribute__((noinline)) void LeaveGuard(void** jump) {
  __builtin_longjmp(jump, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (!IsMemoryFault(record)) return EXCEPTION_CONTINUE_SEARCH;
  // TlsGetValue clears the last error; the faulting code may still need it
  // if the fault is not ours.
  const DWORD last_error = GetLastError();
  const GuardState* guard = static_cast<GuardState*>(TlsGetValue(g_slot));
  SetLastError(last_error);
  if (guard == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  const std::uintptr_t address = record.ExceptionInformation[1];
  if (address < guard->begin || address >= guard->end) {
    // Not ours: the frame handlers and the default action see it as usual.
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Resume in LeaveGuard as if the faulting code had called it: the stack
  // 16-byte aligned before the (never used) return address, with room for
  // its home space below the faulting frame, which is abandoned anyway.
  CONTEXT& context = *pointers->ContextRecord;
  context.Rsp = ((context.Rsp - 32) & ~DWORD64{15}) - 8;
  context.Rcx = reinterpret_cast<DWORD64>(guard->jump);
  context.Rip = reinterpret_cast<DWORD64>(&LeaveGuard);
  return EXCEPTION_CONTINUE_EXECUTION;
}

bool InstallOnce() {
  // First in the chain, and never removed: the guard may run at any time.
  static const bool installed = [] {
    g_slot = TlsAlloc();
    return g_slot != TLS_OUT_OF_INDEXES &&
           AddVectoredExceptionHandler(1, OnException) != nullptr;
  }();
  return installed;
}

}  // namespace

bool RunFaultGuarded(const volatile void* begin, std::size_t size,
                     void (*body)(void* context), void* context) {
  if (!InstallOnce()) {
    // Without the handler a fault would end the process; run unguarded.
    body(context);
    return true;
  }
  void* const outer = TlsGetValue(g_slot);
  GuardState guard;
  if (__builtin_setjmp(guard.jump) != 0) {
    TlsSetValue(g_slot, outer);
    return false;
  }
  guard.begin = reinterpret_cast<std::uintptr_t>(begin);
  guard.end = guard.begin + size;
  TlsSetValue(g_slot, &guard);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  body(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  TlsSetValue(g_slot, outer);
  return true;
}

}  // namespace kovrel
