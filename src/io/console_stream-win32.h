// A Windows console holds characters, not bytes: its text goes through the
// wide-character calls, converted from and to the ANSI code page, so that
// what the user sees and types is what the block's bytes mean. Pipes and
// files never come here; their bytes pass unchanged.
#ifndef KOVREL_CONSOLE_CONSOLE_TEXT_WIN32_H_
#define KOVREL_CONSOLE_CONSOLE_TEXT_WIN32_H_

#include <cstddef>
#include <functional>
#include <string>

#include "console/byte_stream.h"

namespace kovrel {

// Old consoles reject single transfers beyond about 64 KiB; stay well below.
constexpr std::size_t MaxTransfer = 16384;

/// The system's wording of error `error` (a GetLastError value), without
/// the line end.
std::string SystemMessage(unsigned long error);

/// The `size` bytes at `data` of `code_page` as UTF-16.
std::wstring ToWide(const char* data, std::size_t size, unsigned code_page);

/// Converts `size` units into `*bytes` of `code_page`; false when a
/// character had no byte form in the page and a stand-in took its place.
bool ToNarrow(const wchar_t* wide, std::size_t size, unsigned code_page,
              std::string* bytes);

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

/// The bytes at the end of `bytes` that begin a character of `code_page`
/// without finishing it.
std::size_t IncompleteTail(const std::string& bytes, unsigned code_page);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_CONSOLE_TEXT_WIN32_H_
