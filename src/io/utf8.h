// UTF-8, decoded and encoded in one place for every caller: the code-page
// conversions, the live view's screen, terminal keys and program names.
#ifndef KOVREL_IO_UTF8_H_
#define KOVREL_IO_UTF8_H_

#include <cstddef>
#include <string>

namespace kovrel {

/// The length of the character a first byte announces: 1 to 4, or 0 for a
/// byte that cannot begin one (a continuation byte, C0, C1, F5 to FF).
std::size_t Utf8LeadLength(unsigned char lead);

/// The length of the well-formed character at bytes[at] (its code point in
/// *code_point), or 0 when none starts there: a bad lead or continuation, a
/// sequence cut off by the end, an overlong form, a surrogate or a value past
/// U+10FFFF.
std::size_t DecodeUtf8(const std::string& bytes, std::size_t at,
                       char32_t* code_point);

/// Decodes the character at `*at` and moves past it; where none is
/// well-formed, U+FFFD and one byte.
char32_t NextCodePoint(const std::string& utf8, std::size_t* at);

/// The cells the text takes where every character takes one: the
/// characters NextCodePoint finds.
int CellCount(const std::string& utf8);

/// The bytes at the end of `bytes` that begin a character without
/// finishing it (0 to 3): what a reader of pieces keeps back until the rest
/// arrives.
std::size_t Utf8CutTail(const std::string& bytes);

/// True when the bytes are well-formed UTF-8 throughout.
bool IsUtf8(const std::string& bytes);

/// Appends one code point (below 0x110000) as UTF-8.
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace kovrel

#endif  // KOVREL_IO_UTF8_H_
