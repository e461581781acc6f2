#include "io/control_escapes.h"

#include <cstddef>

#include "io/hex_text.h"
#include "io/utf8.h"

namespace kovrel {

std::string EscapeControls(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c;
    const std::size_t length = DecodeUtf8(utf8, i, &c);
    if (length == 0) {  // not UTF-8: no control either
      out.push_back(utf8[i++]);
      continue;
    }
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c < 0x80 && IsControlCharacter(c)) {
      AppendHexEscape(static_cast<unsigned char>(c), &out);
    } else if (IsControlCharacter(c)) {
      // U+0080-U+009F: C1 controls, CSI among them.
      out.append("\\u00");
      AppendHexByte(static_cast<unsigned char>(c), &out);
    } else {
      out.append(utf8, i, length);
    }
    i += length;
  }
  return out;
}

}  // namespace kovrel
