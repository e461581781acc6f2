// Blank bytes: every byte of value 0x00 to 0x20 (the blank and all control
// bytes). Used to trim the instance suffix, typed commands and header
// values, and to find blank input lines.
#ifndef KOVREL_IO_BLANK_BYTES_H_
#define KOVREL_IO_BLANK_BYTES_H_

#include <string>

namespace kovrel {

inline bool IsBlankByte(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

/// The text without blank bytes at its end.
inline std::string TrimTrailingBlanks(const std::string& text) {
  std::string::size_type end = text.size();
  while (end > 0 && IsBlankByte(text[end - 1])) --end;
  return text.substr(0, end);
}

/// The text without blank bytes at either end; inner ones stay.
inline std::string TrimBlanks(const std::string& text) {
  std::string::size_type begin = 0;
  while (begin < text.size() && IsBlankByte(text[begin])) ++begin;
  return TrimTrailingBlanks(text.substr(begin));
}

/// True for an empty text or one made of blank bytes only.
inline bool IsBlankText(const std::string& text) {
  for (char c : text) {
    if (!IsBlankByte(c)) return false;
  }
  return true;
}

}  // namespace kovrel

#endif  // KOVREL_IO_BLANK_BYTES_H_
