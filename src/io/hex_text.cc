#include "io/hex_text.h"

namespace kovrel {

void AppendHexByte(unsigned char byte, std::string* out) {
  static constexpr char Digits[] = "0123456789abcdef";
  out->push_back(Digits[byte >> 4]);
  out->push_back(Digits[byte & 0xF]);
}

void AppendHexEscape(unsigned char byte, std::string* out) {
  out->append("\\x");
  AppendHexByte(byte, out);
}

}  // namespace kovrel
