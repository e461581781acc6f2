#include "ctl/ansi_text.h"

#include <climits>
#include <string>

#include "console/console_text-win32.h"
#include "console/std_streams.h"
#include "ctl/cp1252.h"
#include "windows_api.h"

namespace kovrel {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

/// A sink that gives a console the characters of UTF-8 bytes.
std::unique_ptr<ByteSink> Utf8ConsoleSink(HANDLE console) {
  auto write = [console](const wchar_t* text, unsigned long size,
                         unsigned long* done) {
    DWORD count = 0;
    const bool ok = WriteConsoleW(console, text, size, &count, nullptr) != 0;
    *done = count;
    return ok;
  };
  return std::unique_ptr<ByteSink>(new WideConsoleSink(write, CP_UTF8));
}

}  // namespace

std::string AnsiToUtf8(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX / 2) return Cp1252ToUtf8(bytes);
  const int size = static_cast<int>(bytes.size());
  // Without MB_ERR_INVALID_CHARS a byte the page leaves unassigned still
  // yields a character, as on the other systems.
  const int wide_size =
      MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (wide_size <= 0) return Cp1252ToUtf8(bytes);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &wide[0], wide_size);
  const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size,
                                            nullptr, 0, nullptr, nullptr);
  if (utf8_size <= 0) return Cp1252ToUtf8(bytes);
  std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, &utf8[0], utf8_size,
                      nullptr, nullptr);
  return utf8;
}

std::string NameToUtf8(const std::string& bytes) { return AnsiToUtf8(bytes); }

std::unique_ptr<ByteSink> Utf8StandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(output)) return StandardOutput();
  return Utf8ConsoleSink(output);
}

void WriteErrorLine(const std::string& utf8) {
  const std::string line = utf8 + "\n";
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(error)) {
    try {
      Utf8ConsoleSink(error)->Write(line.data(), line.size());
    } catch (const ConsoleError&) {
      // Nowhere left to report it.
    }
    return;
  }
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

}  // namespace kovrel
