#include "io/utf8.h"

namespace kovrel {

std::size_t Utf8LeadLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

std::size_t DecodeUtf8(const std::string& bytes, std::size_t at,
                       char32_t* code_point) {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t length = Utf8LeadLength(lead);
  if (length == 0 || bytes.size() - at < length) return 0;
  static constexpr unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = lead & LeadBits[length];
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(bytes[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // A two-byte lead below C2 was refused already; longer forms are checked
  // here.
  static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < Least[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
    return 0;
  }
  *code_point = c;
  return length;
}

char32_t NextCodePoint(const std::string& utf8, std::size_t* at) {
  char32_t c = 0;
  const std::size_t length = DecodeUtf8(utf8, *at, &c);
  if (length == 0) {
    ++*at;
    return 0xFFFD;
  }
  *at += length;
  return c;
}

int CellCount(const std::string& utf8) {
  int count = 0;
  for (std::size_t at = 0; at < utf8.size(); ++count) NextCodePoint(utf8, &at);
  return count;
}

std::size_t Utf8CutTail(const std::string& bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const unsigned char byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    return Utf8LeadLength(byte) > back ? back : 0;
  }
  return 0;
}

bool IsUtf8(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t c;
    const std::size_t length = DecodeUtf8(bytes, at, &c);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace kovrel
