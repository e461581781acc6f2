// Windows-1252, the ANSI code page the block's texts are written in when no
// system says otherwise, decoded to UTF-8.
#ifndef KOVREL_CTL_CP1252_H_
#define KOVREL_CTL_CP1252_H_

#include <string>

namespace kovrel {

/// Every byte becomes one character: 0x00-0x7F and 0xA0-0xFF as in Latin-1,
/// 0x80-0x9F as Windows-1252 assigns them. The five bytes it leaves
/// unassigned (81, 8D, 8F, 90, 9D) become the C1 control of the same value,
/// so nothing is lost and the text escapers still see a control.
std::string Cp1252ToUtf8(const std::string& bytes);

/// True when the bytes are well-formed UTF-8 (no overlongs or surrogates).
bool IsUtf8(const std::string& bytes);

/// Appends one code point (below 0x110000) as UTF-8.
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace kovrel

#endif  // KOVREL_CTL_CP1252_H_
