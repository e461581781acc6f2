// The standard handles. A pipe or a file gets ReadFile/WriteFile: bytes pass
// unchanged, with none of the C runtime's text-mode translation of line
// ends. A console gets characters through the wide-character calls.
#include "console/std_streams.h"

#include <algorithm>
#include <cstring>

#include "console/console_text-win32.h"
#include "windows_api.h"

namespace kovrel {
namespace {

// Old consoles reject single transfers beyond about 64 KiB; stay well below.
constexpr DWORD MaxTransfer = 16384;

std::string SystemMessage(DWORD error) {
  char text[512];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, text, sizeof text, nullptr);
  // The system's messages end in CR LF; the diagnostic adds its own.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(error);
  return std::string(text, length);
}

bool IsConsole(HANDLE handle) {
  // Not GetFileType: NUL and a serial port are character devices too, and
  // only a console takes the console calls.
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

std::wstring ToWide(const char* data, std::size_t size, unsigned code_page) {
  if (size == 0) return std::wstring();
  const int length = static_cast<int>(size);
  const int units = MultiByteToWideChar(code_page, 0, data, length, nullptr, 0);
  std::wstring wide(units, L'\0');
  if (units > 0) {
    MultiByteToWideChar(code_page, 0, data, length, &wide[0], units);
  }
  return wide;
}

/// Converts `size` units into `*bytes`; false when a character had no byte
/// form in the page and a stand-in took its place.
bool ToNarrow(const wchar_t* wide, std::size_t size, unsigned code_page,
              std::string* bytes) {
  bytes->clear();
  if (size == 0) return true;
  const int length = static_cast<int>(size);
  // UTF-8 holds every character; only an unpaired surrogate has no form, and
  // that page reports it as an error, not as a used default.
  const bool utf8 = code_page == CP_UTF8;
  // No best fit: an "ä" outside the page must not pass as an "a".
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = utf8 ? nullptr : &used_default;
  int count = WideCharToMultiByte(code_page, flags, wide, length, nullptr, 0,
                                  nullptr, used);
  bool lost = false;
  if (count == 0) {
    lost = utf8;
    flags = 0;
    used = nullptr;
    count = WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, nullptr,
                                nullptr);
  }
  if (count <= 0) return false;
  bytes->resize(count);
  WideCharToMultiByte(code_page, flags, wide, length, &(*bytes)[0], count,
                      nullptr, used);
  return !lost && !used_default;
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

std::size_t IncompleteTail(const std::string& bytes, unsigned code_page) {
  const std::size_t size = bytes.size();
  if (code_page == CP_UTF8) {
    // Back over continuation bytes to the lead byte of the last sequence.
    std::size_t lead = size;
    while (lead > 0 && size - lead < 4 &&
           (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) {
      --lead;
    }
    if (lead == 0) return 0;
    const unsigned char byte = static_cast<unsigned char>(bytes[lead - 1]);
    const std::size_t needed = byte >= 0xF0   ? 4
                               : byte >= 0xE0 ? 3
                               : byte >= 0xC0 ? 2
                                              : 1;
    const std::size_t have = size - lead + 1;
    return have < needed ? have : 0;
  }
  CPINFO info;
  if (!GetCPInfo(code_page, &info) || info.MaxCharSize < 2) return 0;
  // A trail byte can look like a lead byte: only a walk from a known
  // character start tells them apart.
  std::size_t at = 0;
  while (at < size) {
    at += IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[at])) ? 2 : 1;
  }
  return at - size;  // 1 when the last byte is a lone lead byte
}

WideLineSource::WideLineSource(WideRead read, unsigned code_page)
    : read_(std::move(read)), code_page_(code_page) {}

bool WideLineSource::NextPiece() {
  std::size_t line_end;
  while ((line_end = wide_.find(L'\n')) == std::wstring::npos && !ended_) {
    wchar_t buffer[4096];
    unsigned long got = 0;
    // A read cut short by Ctrl+C succeeds with nothing read and says so only
    // through the last error; the system's handler is ending the process
    // meanwhile. Taken for the end of input, our exit would race its exit.
    SetLastError(ERROR_SUCCESS);
    if (!read_(buffer, sizeof buffer / sizeof buffer[0], &got)) {
      throw ConsoleError("Read error", SystemMessage(GetLastError()));
    }
    if (got == 0) {
      if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
      ended_ = true;
    }
    wide_.append(buffer, got);
  }
  // Ctrl+Z at the start of a line ends console input, as for a byte read.
  if (!wide_.empty() && wide_[0] == L'\x1a') {
    ended_ = true;
    wide_.clear();
  }
  if (wide_.empty()) return false;
  const std::size_t take =
      line_end == std::wstring::npos ? wide_.size() : line_end + 1;
  unencodable_ = !ToNarrow(wide_.data(), take, code_page_, &pending_);
  wide_.erase(0, take);
  handed_ = 0;
  return true;
}

std::size_t WideLineSource::Read(char* buffer, std::size_t size) {
  if (handed_ == pending_.size() && !NextPiece()) {
    unencodable_ = false;
    return 0;
  }
  const std::size_t count = std::min(size, pending_.size() - handed_);
  std::memcpy(buffer, pending_.data() + handed_, count);
  handed_ += count;
  return count;
}

WideConsoleSink::WideConsoleSink(WideWrite write, unsigned code_page)
    : write_(std::move(write)), code_page_(code_page) {}

void WideConsoleSink::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t piece = std::min<std::size_t>(size, MaxTransfer);
    held_.append(data, piece);
    data += piece;
    size -= piece;
    const std::size_t whole = held_.size() - IncompleteTail(held_, code_page_);
    const std::wstring wide = ToWide(held_.data(), whole, code_page_);
    held_.erase(0, whole);
    std::size_t done = 0;
    while (done < wide.size()) {
      unsigned long count = static_cast<unsigned long>(
          std::min<std::size_t>(wide.size() - done, 8192));
      // Both halves of a surrogate pair go in one call.
      if (done + count < wide.size() &&
          IS_HIGH_SURROGATE(wide[done + count - 1])) {
        --count;
      }
      unsigned long written = 0;
      if (!write_(wide.data() + done, count, &written)) {
        throw ConsoleError("Write error", SystemMessage(GetLastError()));
      }
      if (written == 0) {
        throw ConsoleError("Write error", SystemMessage(ERROR_WRITE_FAULT));
      }
      done += written;
    }
  }
}

void PrepareStandardStreams() {
  // No crash or "insert a disk" dialog box: a console program that fails
  // must end, not wait for a click nobody may be there to give.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS |
               SEM_NOGPFAULTERRORBOX);
}

std::unique_ptr<ByteSource> StandardInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(input)) return std::unique_ptr<ByteSource>(new HandleSource);
  auto read = [input](wchar_t* buffer, unsigned long size, unsigned long* got) {
    DWORD count = 0;
    const bool ok = ReadConsoleW(input, buffer, size, &count, nullptr) != 0;
    *got = count;
    return ok;
  };
  return std::unique_ptr<ByteSource>(new WideLineSource(read, GetACP()));
}

std::unique_ptr<ByteSink> StandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(output)) return std::unique_ptr<ByteSink>(new HandleSink);
  auto write = [output](const wchar_t* text, unsigned long size,
                        unsigned long* done) {
    DWORD count = 0;
    const bool ok = WriteConsoleW(output, text, size, &count, nullptr) != 0;
    *done = count;
    return ok;
  };
  return std::unique_ptr<ByteSink>(new WideConsoleSink(write, GetACP()));
}

bool StandardOutputIsConsole() {
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

void WriteDiagnostic(const std::string& text) {
  std::string line = text + "\r\n";
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(error)) {
    // The console shows its output code page: the OEM page unless the user
    // chose another with chcp.
    const std::wstring wide = ToWide(line.data(), line.size(), GetACP());
    std::string converted;
    ToNarrow(wide.data(), wide.size(), GetConsoleOutputCP(), &converted);
    line = converted;
  } else {
    // A file or pipe gets the OEM bytes it has always had. Converts in place
    // (the documented same-buffer case) over the whole length, NULs
    // included.
    CharToOemBuffA(&line[0], &line[0], static_cast<DWORD>(line.size()));
  }
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

}  // namespace kovrel
