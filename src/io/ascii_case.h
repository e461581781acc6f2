// Letter case of ASCII only, whatever the locale: field names, HTTP media
// types and the stand-in host's commands. The console's own commands follow
// the system's ANSI case instead (LowerCaseAnsi in code_page.h).
#ifndef KOVREL_IO_ASCII_CASE_H_
#define KOVREL_IO_ASCII_CASE_H_

#include <string>

namespace kovrel {

/// 'A' to 'Z' as 'a' to 'z'; every other byte as it is.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The text with AsciiLower applied to every byte.
inline std::string AsciiLowerCase(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

}  // namespace kovrel

#endif  // KOVREL_IO_ASCII_CASE_H_
