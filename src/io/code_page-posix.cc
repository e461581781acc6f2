// POSIX: no system ANSI code page; the block's texts are taken as
// Windows-1252, and lower case is the C locale's.
#include "io/code_page.h"

#include "io/ascii_case.h"
#include "io/utf8.h"

namespace kovrel {

std::string AnsiToUtf8(const std::string& bytes) { return Cp1252ToUtf8(bytes); }

std::string NameToUtf8(const std::string& bytes) {
  return IsUtf8(bytes) ? bytes : Cp1252ToUtf8(bytes);
}

std::string LowerCaseAnsi(const std::string& text) {
  // The C locale's mapping: A to Z only, every other byte unchanged.
  return AsciiLowerCase(text);
}

}  // namespace kovrel
