// Byte streams behind every program, as interfaces so that line reading and
// output buffering run in tests without the system's streams.
#ifndef KOVREL_IO_BYTE_STREAM_H_
#define KOVREL_IO_BYTE_STREAM_H_

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kovrel {

/// A read or write on a standard stream that the system rejected. Whatever
/// lies between lets it pass; each program catches it at its top (kovrel in
/// RunCommandLoop, after the block has been released; kovrelctl in main) and
/// ends with exit code 1 and one diagnostic.
class StreamError : public std::runtime_error {
 public:
  StreamError(const std::string& kind, const std::string& message,
              bool reader_gone = false)
      : std::runtime_error(message), kind_(kind), reader_gone_(reader_gone) {}
  /// What failed, e.g. "Write error".
  const std::string& kind() const { return kind_; }
  /// True for a write to a pipe whose reader has gone (EPIPE): a program
  /// piped into `head` may end as quietly as SIGPIPE would have ended it.
  bool reader_gone() const { return reader_gone_; }

 private:
  std::string kind_;
  bool reader_gone_;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes; 0 means the input has ended (a closed pipe
  /// counts as an end). Throws StreamError on any other failure.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  /// True when the bytes of the last Read stand in for text that held a
  /// character the ANSI code page cannot hold (a console reads characters,
  /// not bytes). A source that can say true returns the bytes of at most one
  /// line per Read, so the mark belongs to exactly one line.
  virtual bool LastReadUnencodable() const { return false; }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes all `size` bytes or throws StreamError.
  virtual void Write(const char* data, std::size_t size) = 0;
  /// True when Write converts the block's bytes for a terminal whose
  /// characters are not in the encoding the system gives its own texts in
  /// (the command line, file names): a POSIX terminal under UTF-8. Such
  /// texts then go through WriteAsGiven.
  virtual bool ConvertsBlockText() const { return false; }
  /// Writes a text the system gave, as it came.
  virtual void WriteAsGiven(const char* data, std::size_t size) {
    Write(data, size);
  }
};

}  // namespace kovrel

#endif  // KOVREL_IO_BYTE_STREAM_H_
