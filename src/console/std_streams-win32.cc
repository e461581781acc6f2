// The standard handles through ReadFile/WriteFile: bytes pass unchanged, with
// none of the C runtime's text-mode translation of line ends.
#include "console/std_streams.h"

#include <algorithm>

#include "windows_api.h"

namespace kovrel {
namespace {

// Old consoles reject single transfers beyond about 64 KiB; stay well below.
constexpr DWORD MaxTransfer = 16384;

std::string SystemMessage(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, text, sizeof text, nullptr);
  // The system's messages end in CR LF; the diagnostic adds its own.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(error);
  return std::string(text, length);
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
      throw ConsoleError("Read error", SystemMessage(error));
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
        throw ConsoleError("Write error", SystemMessage(GetLastError()));
      }
      // A success that moved nothing would loop for ever.
      if (written == 0) {
        throw ConsoleError("Write error", SystemMessage(ERROR_WRITE_FAULT));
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
}

std::unique_ptr<ByteSource> StandardInput() {
  return std::unique_ptr<ByteSource>(new HandleSource);
}

std::unique_ptr<ByteSink> StandardOutput() {
  return std::unique_ptr<ByteSink>(new HandleSink);
}

bool StandardOutputIsConsole() {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

void WriteDiagnostic(const std::string& text) {
  std::string line = text + "\r\n";
  // The console shows the OEM code page; our texts are ANSI. Converts in
  // place (the documented same-buffer case) over the whole length, NULs
  // included.
  CharToOemBuffA(&line[0], &line[0], static_cast<DWORD>(line.size()));
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(),
            static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kovrel
