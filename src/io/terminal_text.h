// A terminal whose locale speaks UTF-8 shows characters, while the block's
// texts and the commands Bramlink takes are bytes of Windows-1252. Between
// the two stand these wrappers, used only when the standard stream is such
// a terminal; pipes and files keep their bytes.
#ifndef KOVREL_IO_TERMINAL_TEXT_H_
#define KOVREL_IO_TERMINAL_TEXT_H_

#include <cstddef>
#include <memory>
#include <string>

#include "io/byte_stream.h"

namespace kovrel {

/// Typed UTF-8 as Windows-1252, one line per Read at most and never more
/// than one read of the terminal at a time, however long the line. A piece
/// of a line that held a character Windows-1252 cannot hold is marked
/// (LastReadUnencodable), and so its line, as a Windows console marks it.
/// Bytes that are not UTF-8 pass unchanged.
class Utf8TerminalSource : public ByteSource {
 public:
  explicit Utf8TerminalSource(std::unique_ptr<ByteSource> raw);
  std::size_t Read(char* buffer, std::size_t size) override;
  bool LastReadUnencodable() const override { return unencodable_; }

 private:
  /// Converts the next piece of a line (whole characters, up to its line
  /// end at most) into pending_; false when nothing is left.
  bool NextPiece();

  std::unique_ptr<ByteSource> raw_;
  std::string raw_text_;  // read, not yet converted: one read at most
  std::string pending_;   // converted, not yet handed out
  std::size_t handed_ = 0;
  bool pending_unencodable_ = false;
  bool unencodable_ = false;
  bool ended_ = false;
};

/// Output given as Windows-1252 bytes, written as UTF-8.
class Utf8TerminalSink : public ByteSink {
 public:
  explicit Utf8TerminalSink(std::unique_ptr<ByteSink> raw);
  void Write(const char* data, std::size_t size) override;
  /// The command line and file names are the locale's UTF-8 already.
  bool ConvertsBlockText() const override { return true; }
  void WriteAsGiven(const char* data, std::size_t size) override {
    raw_->Write(data, size);
  }

 private:
  std::unique_ptr<ByteSink> raw_;
};

}  // namespace kovrel

#endif  // KOVREL_IO_TERMINAL_TEXT_H_
