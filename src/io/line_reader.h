// Splitting standard input into lines: LF ends a line and a CR before it
// belongs to the line end; a lone CR is dropped; Ctrl+Z cuts the rest of its
// line; every other byte, NUL included, is text; no length limit.
//
// A line may be endless (standard input from /dev/zero), so the reader keeps
// only its first bytes and what the rest changes about it: its length and
// whether it is blank. The memory a line costs does not grow with it.
#ifndef KOVREL_IO_LINE_READER_H_
#define KOVREL_IO_LINE_READER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "io/byte_stream.h"

namespace kovrel {

struct InputLine {
  /// The first bytes of the text, at most the reader's `kept_bytes`; the
  /// whole text when it is no longer than that.
  std::string Head;
  /// The length of the whole text in bytes.
  std::size_t Length = 0;
  /// True when the text is empty or every byte of it is a blank byte.
  bool Blank = true;
  /// True when the source could not give a character of the line as a byte
  /// (a console reads characters): the bytes are not what the user typed.
  bool Unencodable = false;
  /// True when the text holds a NUL byte, kept or not.
  bool HoldsNul = false;
};

class LineReader {
 public:
  /// Reads from `source` in blocks of `block_size` bytes; keeps at most
  /// `kept_bytes` bytes of each line.
  LineReader(ByteSource* source, std::size_t kept_bytes,
             std::size_t block_size = 65536);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// The next line without its line end. Returns false, leaving `line`
  /// empty, once the input has ended with nothing left to read; a last line
  /// without a line end is still returned first.
  bool ReadLine(InputLine* line);

 private:
  bool Refill();
  void Take(InputLine* line, const char* begin, const char* end) const;

  ByteSource* source_;
  std::size_t kept_bytes_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool block_unencodable_ = false;  // the mark of the last Read
};

}  // namespace kovrel

#endif  // KOVREL_IO_LINE_READER_H_
