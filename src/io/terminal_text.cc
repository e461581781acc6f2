#include "io/terminal_text.h"

#include <algorithm>
#include <cstring>

#include "io/code_page.h"

namespace kovrel {

Utf8TerminalSource::Utf8TerminalSource(std::unique_ptr<ByteSource> raw)
    : raw_(std::move(raw)) {}

bool Utf8TerminalSource::NextLine() {
  std::size_t end;
  // A character is never cut: only a whole line, or all that is left at the
  // end of input, is converted.
  while ((end = raw_text_.find('\n')) == std::string::npos && !ended_) {
    char chunk[4096];
    const std::size_t got = raw_->Read(chunk, sizeof chunk);
    if (got == 0) {
      ended_ = true;
    } else {
      raw_text_.append(chunk, got);
    }
  }
  if (raw_text_.empty()) return false;
  end = end == std::string::npos ? raw_text_.size() : end + 1;
  pending_unencodable_ = !Utf8ToCp1252(raw_text_.substr(0, end), &pending_);
  raw_text_.erase(0, end);
  handed_ = 0;
  return true;
}

std::size_t Utf8TerminalSource::Read(char* buffer, std::size_t size) {
  if (handed_ == pending_.size()) {
    pending_.clear();
    if (!NextLine()) {
      unencodable_ = false;
      return 0;
    }
  }
  const std::size_t count = std::min(size, pending_.size() - handed_);
  std::memcpy(buffer, pending_.data() + handed_, count);
  handed_ += count;
  unencodable_ = pending_unencodable_;
  return count;
}

Utf8TerminalSink::Utf8TerminalSink(std::unique_ptr<ByteSink> raw)
    : raw_(std::move(raw)) {}

void Utf8TerminalSink::Write(const char* data, std::size_t size) {
  // One byte is one character, so a write cut anywhere converts alike.
  const std::string text = Cp1252ToUtf8(std::string(data, size));
  raw_->Write(text.data(), text.size());
}

}  // namespace kovrel
