// A Windows console's source and sink, on the conversions of code_page.
#include "io/console_stream-win32.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "io/code_page.h"
#include "io/system_error.h"
#include "windows_api.h"

namespace kovrel {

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
      throw StreamError("Read error", SystemErrorText(GetLastError()));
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
        throw StreamError("Write error", SystemErrorText(GetLastError()));
      }
      if (written == 0) {
        throw StreamError("Write error", SystemErrorText(ERROR_WRITE_FAULT));
      }
      done += written;
    }
  }
}

}  // namespace kovrel
