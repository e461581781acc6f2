// The standard handles. A pipe or a file gets ReadFile/WriteFile: bytes pass
// unchanged, with none of the C runtime's text-mode translation of line
// ends. A console gets characters through the wide-character calls.
#include "io/std_streams.h"

#include <algorithm>

#include "io/code_page.h"
#include "io/console_stream-win32.h"
#include "io/system_error.h"
#include "windows_api.h"

namespace kovrel {
namespace {

// Ctrl+C at the prompt, and a closed console window, are left to the
// system's default handler, which ends the process from a thread of its own.
// Under Wine that ending can make a console call on the main thread fail
// first ("Invalid handle"); reported, the failure would race the system's
// end with an exit of ours. So a failed console call looks whether a control
// event went on to the default handler, a moment before or after, and if
// one did leaves the end to it.
HANDLE g_control_passed_on = nullptr;  // manual-reset; null if not made

BOOL WINAPI NoteControlPassedOn(DWORD) {
  // Registered first, so called last: every handler of ours declined it.
  if (g_control_passed_on != nullptr) SetEvent(g_control_passed_on);
  return FALSE;
}

void AwaitEndByControl() {
  if (g_control_passed_on == nullptr) return;
  constexpr DWORD EventLagMs = 500;
  constexpr DWORD EndGraceMs = 10000;
  // The caller reports the failed call's error, if it comes to that.
  const DWORD failure = GetLastError();
  if (WaitForSingleObject(g_control_passed_on, EventLagMs) == WAIT_OBJECT_0) {
    // Still here after the grace: the failure is reported after all.
    Sleep(EndGraceMs);
  }
  SetLastError(failure);
}

bool TakesConsoleCalls(HANDLE handle) {
  // Not GetFileType: NUL and a serial port are character devices too, and
  // only a console takes the console calls.
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

/// A console's characters, given as bytes of `code_page`.
std::unique_ptr<ByteSink> ConsoleSink(HANDLE console, unsigned code_page) {
  auto write = [console](const wchar_t* text, unsigned long size,
                         unsigned long* done) {
    DWORD count = 0;
    const bool ok = WriteConsoleW(console, text, size, &count, nullptr) != 0;
    if (!ok) AwaitEndByControl();
    *done = count;
    return ok;
  };
  return std::unique_ptr<ByteSink>(new WideConsoleSink(write, code_page));
}

class HandleSource : public ByteSource {
 public:
  std::size_t Read(char* buffer, std::size_t size) override {
    const DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>(size, MaxTransfer));
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, wanted, &got,
                  nullptr)) {
      const DWORD error = GetLastError();
      // The writing end of a pipe has gone: that is the end of input.
      if (error == ERROR_BROKEN_PIPE) return 0;
      throw StreamError("Read error", SystemErrorText(error));
    }
    return got;
  }
};

class HandleSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    while (size > 0) {
      const DWORD chunk =
          static_cast<DWORD>(std::min<std::size_t>(size, MaxTransfer));
      DWORD written = 0;
      if (!WriteFile(output, data, chunk, &written, nullptr)) {
        const DWORD error = GetLastError();
        // A pipe whose reader closed its end: ERROR_NO_DATA ("the pipe is
        // being closed"), ERROR_BROKEN_PIPE once it is gone, or (Wine)
        // ERROR_PIPE_NOT_CONNECTED.
        throw StreamError("Write error", SystemErrorText(error),
                          error == ERROR_NO_DATA ||
                              error == ERROR_BROKEN_PIPE ||
                              error == ERROR_PIPE_NOT_CONNECTED);
      }
      // A success that moved nothing would loop for ever.
      if (written == 0) {
        throw StreamError("Write error", SystemErrorText(ERROR_WRITE_FAULT));
      }
      data += written;
      size -= written;
    }
  }
};

}  // namespace

void PrepareStandardStreams() {
  // No crash or "insert a disk" dialog box: a console program that fails
  // must end, not wait for a click nobody may be there to give.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS |
               SEM_NOGPFAULTERRORBOX);
  g_control_passed_on = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(NoteControlPassedOn, TRUE);
}

std::unique_ptr<ByteSource> StandardInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!TakesConsoleCalls(input))
    return std::unique_ptr<ByteSource>(new HandleSource);
  auto read = [input](wchar_t* buffer, unsigned long size, unsigned long* got) {
    DWORD count = 0;
    const bool ok = ReadConsoleW(input, buffer, size, &count, nullptr) != 0;
    if (!ok) AwaitEndByControl();
    *got = count;
    return ok;
  };
  return std::unique_ptr<ByteSource>(new WideLineSource(read, GetACP()));
}

std::unique_ptr<ByteSink> StandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!TakesConsoleCalls(output))
    return std::unique_ptr<ByteSink>(new HandleSink);
  return ConsoleSink(output, GetACP());
}

std::unique_ptr<ByteSink> Utf8StandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!TakesConsoleCalls(output))
    return std::unique_ptr<ByteSink>(new HandleSink);
  return ConsoleSink(output, CP_UTF8);
}

bool StandardOutputIsConsole() {
  // The flush rule serves whatever shows or carries the text as it comes: a
  // console, and as well a serial line; NUL costs little either way.
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

bool StandardErrorIsConsole() {
  return TakesConsoleCalls(GetStdHandle(STD_ERROR_HANDLE));
}

void WriteDiagnostic(const std::string& text) {
  std::string line = text + "\r\n";
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // The console shows its output code page: the OEM page unless the user
  // chose another with chcp. A file or pipe gets the OEM bytes it has always
  // had.
  line = TakesConsoleCalls(error) ? AnsiToCodePage(line, GetConsoleOutputCP())
                                  : AnsiToOemPage(line);
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

void EndAsReaderGone() { ExitProcess(1); }

void WriteErrorLine(const std::string& utf8) {
  const std::string line = utf8 + "\n";
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (TakesConsoleCalls(error)) {
    try {
      ConsoleSink(error, CP_UTF8)->Write(line.data(), line.size());
    } catch (const StreamError&) {
      // Nowhere left to report it.
    }
    return;
  }
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

}  // namespace kovrel
