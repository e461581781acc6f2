// Windows-1252 and UTF-8: the portable part of the code pages.
#include "io/code_page.h"

#include <cstdint>

#include "io/utf8.h"

namespace kovrel {
namespace {

// 0x80 to 0x9F; zero marks the bytes the code page leaves unassigned.
constexpr char16_t HighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

/// The Windows-1252 byte of a code point, or -1 when the page has none.
int Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // The five unassigned bytes stand for the C1 control of their value.
  if (c < 0xA0) return HighControls[c - 0x80] == 0 ? static_cast<int>(c) : -1;
  for (int k = 0; k < 32; ++k) {
    if (HighControls[k] != 0 && HighControls[k] == c) return 0x80 + k;
  }
  return -1;
}

}  // namespace

bool Utf8ToCp1252(const std::string& utf8, std::string* bytes) {
  bytes->clear();
  bytes->reserve(utf8.size());
  bool whole = true;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c;
    const std::size_t length = DecodeUtf8(utf8, i, &c);
    if (length == 0) {
      bytes->push_back(utf8[i++]);
      continue;
    }
    i += length;
    const int byte = Cp1252Byte(c);
    whole = whole && byte >= 0;
    bytes->push_back(byte >= 0 ? static_cast<char>(byte) : '?');
  }
  return whole;
}

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const uint8_t b = static_cast<uint8_t>(byte);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0 && HighControls[b - 0x80] != 0) {
      c = HighControls[b - 0x80];
    }
    AppendUtf8(c, &out);
  }
  return out;
}

}  // namespace kovrel
