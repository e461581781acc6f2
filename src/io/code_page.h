// Every conversion between code pages: the ANSI code page the block's texts
// and object names are written in, Windows-1252 (that page where no system
// names one), UTF-8 and, on Windows, UTF-16; and the ANSI lower case.
// code_page.cc holds the portable part, code_page-posix.cc and
// code_page-win32.cc what the system decides.
#ifndef KOVREL_IO_CODE_PAGE_H_
#define KOVREL_IO_CODE_PAGE_H_

#include <cstddef>
#include <string>

namespace kovrel {

/// Every byte becomes one character: 0x00-0x7F and 0xA0-0xFF as in Latin-1,
/// 0x80-0x9F as Windows-1252 assigns them. The five bytes it leaves
/// unassigned (81, 8D, 8F, 90, 9D) become the C1 control of the same value,
/// so nothing is lost and the text escapers still see a control.
std::string Cp1252ToUtf8(const std::string& bytes);

/// UTF-8 as Windows-1252 bytes, the inverse of Cp1252ToUtf8. Returns false
/// when a character has no byte in that page; a "?" stands in its place.
/// Bytes that are not well-formed UTF-8 are kept as they are.
bool Utf8ToCp1252(const std::string& utf8, std::string* bytes);

/// Decodes bytes of the ANSI code page to UTF-8: on Windows the system's
/// ANSI code page, elsewhere Windows-1252. Every byte yields a character.
std::string AnsiToUtf8(const std::string& bytes);

/// An object name or argument as the system spells it, in UTF-8: on Windows
/// decoded from the ANSI code page; elsewhere kept when it is UTF-8 already,
/// else decoded as Windows-1252.
std::string NameToUtf8(const std::string& bytes);

/// The system's ANSI lower-case mapping over the whole text (POSIX: the C
/// locale's, A to Z only).
std::string LowerCaseAnsi(const std::string& text);

// Windows only (code_page-win32.cc): a console's characters are UTF-16.

/// The `size` bytes at `data` of `code_page` as UTF-16.
std::wstring ToWide(const char* data, std::size_t size, unsigned code_page);

/// Converts `size` units into `*bytes` of `code_page`; false when a
/// character had no byte form in the page and a stand-in took its place.
bool ToNarrow(const wchar_t* wide, std::size_t size, unsigned code_page,
              std::string* bytes);

/// ANSI bytes as bytes of `code_page`; a character the page lacks gets its
/// stand-in.
std::string AnsiToCodePage(const std::string& bytes, unsigned code_page);

/// ANSI bytes as OEM bytes, over their whole length, NULs included.
std::string AnsiToOemPage(const std::string& bytes);

/// The bytes at the end of `bytes` that begin a character of `code_page`
/// without finishing it.
std::size_t IncompleteTail(const std::string& bytes, unsigned code_page);

}  // namespace kovrel

#endif  // KOVREL_IO_CODE_PAGE_H_
