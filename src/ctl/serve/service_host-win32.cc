#include "ctl/serve/service_host.h"

#include <csignal>
#include <string>

#include "io/code_page.h"
#include "windows_api.h"

namespace kovrel {
namespace {

// The service manager calls ServiceMain and the control handler without a
// context: what they need is held here, for the one service of the process.
CtlSystem* Served = nullptr;
const std::function<int()>* Serve = nullptr;
SERVICE_STATUS_HANDLE StatusHandle = nullptr;
int ExitCode = 0;

void Report(DWORD state, DWORD exit_code = 0) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN
                               : 0;
  if (exit_code != 0) {
    status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = exit_code;
  }
  status.dwWaitHint = state == SERVICE_STOP_PENDING ? 5000 : 0;
  SetServiceStatus(StatusHandle, &status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING);
      // serve stops on SIGTERM; raise() runs its handler on this thread,
      // and the handler only posts the stop to serve's own thread.
      std::raise(SIGTERM);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

/// A service has no console: its messages go to the Application event log.
void LogEvent(const std::string& text) {
  HANDLE source = RegisterEventSourceW(nullptr, L"kovrelctl");
  if (source == nullptr) return;
  const std::wstring wide = ToWide(text.data(), text.size(), CP_UTF8);
  const wchar_t* strings[] = {wide.c_str()};
  const WORD type = text.find("kovrelctl: serving ") == 0
                        ? EVENTLOG_INFORMATION_TYPE
                        : EVENTLOG_ERROR_TYPE;
  ReportEventW(source, type, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  StatusHandle = RegisterServiceCtrlHandlerExW(L"", OnControl, nullptr);
  if (StatusHandle == nullptr) return;
  Served->Error = LogEvent;
  Report(SERVICE_RUNNING);
  ExitCode = (*Serve)();
  Report(SERVICE_STOPPED, static_cast<DWORD>(ExitCode));
}

}  // namespace

int RunAsServiceWhereStarted(CtlSystem& system,
                             const std::function<int()>& serve) {
  Served = &system;
  Serve = &serve;
  // The name is not looked at for a service of its own process.
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain},
                                        {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return ExitCode;
  // NOTE: ERROR_FAILED_SERVICE_CONTROLLER_CONNECT: started from a console or
  // a script, not by the service manager.
  return serve();
}

}  // namespace kovrel
