// Starts a program with a literal command line, for the end-to-end runner
// under Wine:
//
//   e2e_launch.exe PROGRAM HEX_COMMAND_LINE inherit|pipe|none
//
// Wine builds a Windows command line from Unix argv with quoting of its own,
// so exact lines ("" before the instance, quoted stretches) cannot be passed
// as arguments; they arrive here hex-encoded and go to CreateProcessA as they
// are. The last word chooses the child's standard input:
//   inherit  ours;
//   pipe     a Windows pipe fed from ours and closed at its end, so that the
//            child's ReadFile ends with ERROR_BROKEN_PIPE as on Windows;
//   none     no handle at all.
// Standard output and error are always ours. The exit code is the child's,
// 125 when it could not be started.
#include <cstdio>
#include <cstring>
#include <string>

#include "windows_api.h"

namespace {

constexpr int LaunchFailed = 125;

int Fail(const char* what) {
  std::fprintf(stderr, "e2e_launch: %s failed (error %lu)\n", what,
               static_cast<unsigned long>(GetLastError()));
  return LaunchFailed;
}

bool DecodeHex(const char* hex, std::string* out) {
  const std::size_t length = std::strlen(hex);
  if (length % 2 != 0) return false;
  for (std::size_t i = 0; i < length; i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex + i, "%2x", &value) != 1) return false;
    out->push_back(static_cast<char>(value));
  }
  return true;
}

HANDLE Inheritable(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

// Copies our standard input into the pipe; closing the write end is what the
// child sees as the end of its input.
DWORD WINAPI Pump(void* write_end) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD written = 0;
    if (!WriteFile(write_end, buffer, got, &written, nullptr)) break;
  }
  CloseHandle(write_end);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command_line;
  if (argc != 4 || !DecodeHex(argv[2], &command_line)) {
    std::fprintf(
        stderr,
        "usage: e2e_launch PROGRAM HEX_COMMAND_LINE inherit|pipe|none\n");
    return LaunchFailed;
  }
  const std::string mode = argv[3];

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = Inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
  startup.hStdError = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  HANDLE pipe_read = nullptr, pipe_write = nullptr;
  if (mode == "inherit") {
    startup.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  } else if (mode == "pipe") {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&pipe_read, &pipe_write, &inherit, 0)) {
      return Fail("CreatePipe");
    }
    // Only the read end goes to the child: a write end it held would keep
    // its own input open for ever.
    SetHandleInformation(pipe_write, HANDLE_FLAG_INHERIT, 0);
    startup.hStdInput = pipe_read;
  } else if (mode == "none") {
    startup.hStdInput =
        nullptr;  // what GetStdHandle gives a process without one
  } else {
    std::fprintf(stderr, "e2e_launch: unknown input mode %s\n", mode.c_str());
    return LaunchFailed;
  }

  // The child goes with us if the runner kills us after a timeout.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
  }

  // NOTE: CreateProcessA may write into the command line buffer.
  command_line.push_back('\0');
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(argv[1], &command_line[0], nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &process)) {
    return Fail("CreateProcessA");
  }
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  if (pipe_read != nullptr) {
    CloseHandle(pipe_read);
    HANDLE pump = CreateThread(nullptr, 0, Pump, pipe_write, 0, nullptr);
    if (pump == nullptr) return Fail("CreateThread");
    CloseHandle(pump);
  }

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = LaunchFailed;
  GetExitCodeProcess(process.hProcess, &code);
  // The pump may still wait on our input; ending the process ends it too.
  std::fflush(stderr);
  ExitProcess(code);
}
