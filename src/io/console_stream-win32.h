// A Windows console holds characters, not bytes: its text goes through the
// wide-character calls, converted from and to a code page (the ANSI page
// for kovrel, UTF-8 for kovrelctl), so that what the user sees and types is
// what the bytes mean. Pipes and files never come here; their bytes pass
// unchanged.
#ifndef KOVREL_IO_CONSOLE_STREAM_WIN32_H_
#define KOVREL_IO_CONSOLE_STREAM_WIN32_H_

#include <cstddef>
#include <functional>
#include <string>

#include "io/byte_stream.h"

namespace kovrel {

// Old consoles reject single transfers beyond about 64 KiB; stay well below.
constexpr std::size_t MaxTransfer = 16384;

/// Reads like ReadConsoleW: up to `size` UTF-16 units into `buffer`, their
/// count into `*got`; false on failure with the reason in GetLastError.
using WideRead = std::function<bool(wchar_t* buffer, unsigned long size,
                                    unsigned long* got)>;
/// Writes like WriteConsoleW: some of `size` units, their count in `*done`.
using WideWrite = std::function<bool(const wchar_t* text, unsigned long size,
                                     unsigned long* done)>;

/// Console input as bytes of `code_page`, one line per Read at most. A line
/// that held a character the page cannot hold is marked (LastReadUnencodable)
/// and never passed off as a "?" in its place. A line that begins with
/// Ctrl+Z ends the input, as it does for a byte read of the console.
class WideLineSource : public ByteSource {
 public:
  WideLineSource(WideRead read, unsigned code_page);
  std::size_t Read(char* buffer, std::size_t size) override;
  bool LastReadUnencodable() const override { return unencodable_; }

 private:
  /// Converts the next line, or the start of one, into pending_; false at
  /// the end of input.
  bool NextPiece();

  WideRead read_;
  unsigned code_page_;
  std::wstring wide_;    // read, not yet converted
  std::string pending_;  // converted, not yet handed out
  std::size_t handed_ = 0;
  bool unencodable_ = false;
  bool at_line_start_ = true;
  bool ended_ = false;
};

/// Console output given as bytes of `code_page`. A character split over two
/// writes (the output buffer cuts anywhere) is held back until it is whole.
class WideConsoleSink : public ByteSink {
 public:
  WideConsoleSink(WideWrite write, unsigned code_page);
  void Write(const char* data, std::size_t size) override;

 private:
  WideWrite write_;
  unsigned code_page_;
  std::string held_;
};

}  // namespace kovrel

#endif  // KOVREL_IO_CONSOLE_STREAM_WIN32_H_
