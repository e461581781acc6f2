#include "console/console_output.h"

#include <cstring>
#include <new>

namespace kovrel {

void ConsoleOutput::WriteLine(std::string_view text) {
  Append(text.data(), text.size());
  Append("\r\n", 2);
  if (is_console_) Flush();
}

void ConsoleOutput::WriteGiven(std::string_view text) {
  if (!sink_->ConvertsBlockText()) {
    Append(text.data(), text.size());
    return;
  }
  // Whatever the buffer holds goes first, converted; only a terminal gets
  // here, which is passed every line at once anyway.
  Flush();
  ThrowIfFailed();
  if (!text.empty()) PassOn(text.data(), text.size(), true);
}

void ConsoleOutput::WritePrompt(std::string_view text) {
  Append(text.data(), text.size());
  if (is_console_) Flush();
}

void ConsoleOutput::Flush() {
  if (used_ == 0) return;
  const std::size_t size = used_;
  used_ = 0;  // a rejected write is not retried with the same bytes
  PassOn(buffer_, size);
}

void ConsoleOutput::Append(const char* data, std::size_t size) {
  ThrowIfFailed();
  while (size > 0) {
    if (used_ == 0 && size >= OutputBufferSize) {
      // Whole buffers' worth go straight out, in buffer-sized writes.
      PassOn(data, OutputBufferSize);
      data += OutputBufferSize;
      size -= OutputBufferSize;
      continue;
    }
    const std::size_t room = OutputBufferSize - used_;
    const std::size_t take = size < room ? size : room;
    std::memcpy(buffer_ + used_, data, take);
    used_ += take;
    data += take;
    size -= take;
    if (used_ == OutputBufferSize) Flush();
  }
}

void ConsoleOutput::PassOn(const char* data, std::size_t size, bool as_given) {
  try {
    if (as_given) {
      sink_->WriteAsGiven(data, size);
    } else {
      sink_->Write(data, size);
    }
  } catch (const StreamError&) {
    failed_ = true;
    throw;
  } catch (const std::bad_alloc&) {
    // A sink that converts (the Windows console's) may run out of memory;
    // the bytes are gone as surely as after a rejected write, so the output
    // is as final, and no guard may take this for a failure of its own.
    failed_ = true;
    throw StreamError("Write error", "out of memory");
  }
}

void ConsoleOutput::ThrowIfFailed() const {
  if (failed_) throw StreamError("Write error", "the output has failed before");
}

}  // namespace kovrel
