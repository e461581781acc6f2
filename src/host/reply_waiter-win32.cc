// Ctrl+C and Ctrl+Break break a reply wait off. The system calls a console
// control handler on a thread of its own, so the handler only raises a flag
// and sets an event that the sleeping thread waits on.
// NOTE: a console started in a new process group (CREATE_NEW_PROCESS_GROUP,
// "start /b") has Ctrl+C ignored from birth and never sees it; there only
// Ctrl+Break breaks a wait off.
#include "host/reply_waiter.h"

#include "windows_api.h"

namespace kovrel {
namespace {

volatile LONG g_interrupted = 0;
HANDLE g_wake = nullptr;  // manual-reset; null if it could not be made

BOOL WINAPI OnControl(DWORD control_type) {
  if (control_type != CTRL_C_EVENT && control_type != CTRL_BREAK_EVENT) {
    return FALSE;  // closing, logoff, shutdown: the default action
  }
  InterlockedExchange(&g_interrupted, 1);
  if (g_wake != nullptr) SetEvent(g_wake);
  return TRUE;
}

bool Interrupted() { return InterlockedCompareExchange(&g_interrupted, 0, 0); }

class Win32ReplyWaiter : public ReplyWaiter {
 public:
  Win32ReplyWaiter() {
    if (g_wake == nullptr) g_wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }

  void Begin() override {
    InterlockedExchange(&g_interrupted, 0);
    if (g_wake != nullptr) ResetEvent(g_wake);
    SetConsoleCtrlHandler(OnControl, TRUE);
  }

  bool Sleep(unsigned milliseconds) override {
    if (Interrupted()) return false;
    if (g_wake != nullptr) {
      WaitForSingleObject(g_wake, milliseconds);
    } else {
      ::Sleep(milliseconds);
    }
    return !Interrupted();
  }

  // Outside a wait Ctrl+C ends the program, as the system does by default.
  void End() override { SetConsoleCtrlHandler(OnControl, FALSE); }
};

}  // namespace

std::unique_ptr<ReplyWaiter> SystemReplyWaiter() {
  return std::unique_ptr<ReplyWaiter>(new Win32ReplyWaiter);
}

}  // namespace kovrel
