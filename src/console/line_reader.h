// Splitting standard input into lines: LF ends a line and a CR before it
// belongs to the line end; a lone CR is dropped; Ctrl+Z cuts the rest of its
// line; every other byte, NUL included, is text; no length limit.
#ifndef KOVREL_CONSOLE_LINE_READER_H_
#define KOVREL_CONSOLE_LINE_READER_H_

#include <cstddef>
#include <string>

#include "console/byte_stream.h"

namespace kovrel {

class LineReader {
 public:
  /// Reads from `source` in blocks of `block_size` bytes.
  explicit LineReader(ByteSource* source, std::size_t block_size = 65536);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// The next line without its line end. Returns false, leaving `line`
  /// empty, once the input has ended with nothing left to read; a last line
  /// without a line end is still returned first.
  bool ReadLine(std::string* line);

  /// True when the line last read held a character that the source could
  /// not give as a byte: its bytes are not what the user typed.
  bool LineUnencodable() const { return line_unencodable_; }

 private:
  bool Refill();

  ByteSource* source_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool block_unencodable_ = false;
  bool line_unencodable_ = false;
};

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_LINE_READER_H_
