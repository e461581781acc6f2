#include "io/terminal_text.h"

#include <algorithm>
#include <cstring>

#include "io/code_page.h"
#include "io/utf8.h"

namespace kovrel {

Utf8TerminalSource::Utf8TerminalSource(std::unique_ptr<ByteSource> raw)
    : raw_(std::move(raw)) {}

bool Utf8TerminalSource::NextPiece() {
  // A terminal in raw mode sends a line of any length: each piece is
  // converted as it comes, up to the line end or to the last whole
  // character, so memory stays at one read whatever the line's length.
  for (;;) {
    const std::size_t lf = raw_text_.find('\n');
    std::size_t end;
    if (lf != std::string::npos) {
      end = lf + 1;
    } else if (ended_) {
      end = raw_text_.size();
    } else {
      end = raw_text_.size() - Utf8CutTail(raw_text_);
    }
    if (end > 0) {
      pending_unencodable_ = !Utf8ToCp1252(raw_text_.substr(0, end), &pending_);
      raw_text_.erase(0, end);
      handed_ = 0;
      return true;
    }
    if (ended_) return false;
    char chunk[4096];
    const std::size_t got = raw_->Read(chunk, sizeof chunk);
    if (got == 0) {
      ended_ = true;
    } else {
      raw_text_.append(chunk, got);
    }
  }
}

std::size_t Utf8TerminalSource::Read(char* buffer, std::size_t size) {
  if (handed_ == pending_.size()) {
    pending_.clear();
    if (!NextPiece()) {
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
