// Standard output through a 128-byte buffer. On a console the buffer is
// passed on after every line and after the prompt; into a file or pipe only
// when it is full and when the program asks at the end.
#ifndef KOVREL_CONSOLE_CONSOLE_OUTPUT_H_
#define KOVREL_CONSOLE_CONSOLE_OUTPUT_H_

#include <cstddef>
#include <string_view>

#include "io/byte_stream.h"

namespace kovrel {

constexpr std::size_t OutputBufferSize = 128;

class ConsoleOutput {
 public:
  ConsoleOutput(ByteSink* sink, bool is_console)
      : sink_(sink), is_console_(is_console) {}

  /// The text, then CR LF. Throws StreamError when the system rejects it
  /// (or the sink runs out of memory: its bytes are lost all the same).
  /// Allocates nothing.
  void WriteLine(std::string_view text);
  /// The text alone, without a line end and without passing it on.
  void Write(std::string_view text) { Append(text.data(), text.size()); }
  /// A text the system gave (the instance argument, the program's file
  /// name), without a line end; a terminal shows it as it came, not as
  /// block bytes (see ByteSink::ConvertsBlockText).
  void WriteGiven(std::string_view text);
  /// The prompt: no line end, but passed on as a line would be.
  void WritePrompt(std::string_view text);
  /// Passes on whatever the buffer holds.
  void Flush();

 private:
  void Append(const char* data, std::size_t size);
  void PassOn(const char* data, std::size_t size, bool as_given = false);
  void ThrowIfFailed() const;

  ByteSink* sink_;
  bool is_console_;
  char buffer_[OutputBufferSize];
  std::size_t used_ = 0;
  // Once a write has failed nothing more is passed on: the reader has gone,
  // and a later write that happened to fit would pass the failure off as
  // success. Every later pass throws a StreamError without writing.
  bool failed_ = false;
};

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_CONSOLE_OUTPUT_H_
