// The conversions between a Windows console's characters and the bytes of a
// code page, and the console source and sink built on them.
#include "console/console_text-win32.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "windows_api.h"

namespace kovrel {

std::string SystemMessage(unsigned long error) {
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

}  // namespace kovrel
