// How many cells of a terminal a character takes: CJK ideographs, kana,
// Hangul, full-width forms and most emoji two; combining marks and
// zero-width characters none; everything else one. A table of our own, so
// both systems agree (a C library's wcwidth is missing or dated on some).
#ifndef KOVREL_IO_CHAR_WIDTH_H_
#define KOVREL_IO_CHAR_WIDTH_H_

#include <string>

namespace kovrel {

/// 0, 1 or 2; control characters count 1, as a view shows them replaced.
int CharWidth(char32_t character);

/// The cells a UTF-8 text takes on a terminal: each character's CharWidth,
/// a malformed byte one cell (as U+FFFD).
int DisplayWidth(const std::string& utf8);

}  // namespace kovrel

#endif  // KOVREL_IO_CHAR_WIDTH_H_
