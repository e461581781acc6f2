// Bytes as lower-case hex: the escapes that keep control and malformed
// bytes out of a line of text, and the stand-in host's hex dumps.
#ifndef KOVREL_IO_HEX_TEXT_H_
#define KOVREL_IO_HEX_TEXT_H_

#include <string>

namespace kovrel {

/// Two lower-case hex digits: 0x1B gives "1b".
void AppendHexByte(unsigned char byte, std::string* out);

/// The byte as the escape "\xHH", lower case.
void AppendHexEscape(unsigned char byte, std::string* out);

}  // namespace kovrel

#endif  // KOVREL_IO_HEX_TEXT_H_
