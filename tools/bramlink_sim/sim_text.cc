#include "sim_text.h"

#include <charconv>
#include <system_error>

namespace kovrel {
namespace sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char kHexDigits[] = "0123456789abcdef";

void AppendHex(uint8_t byte, std::string* out) {
  out->push_back(kHexDigits[byte >> 4]);
  out->push_back(kHexDigits[byte & 0xF]);
}

/// The whole of `digits` in `base`, at most `max`: no sign, no blanks.
bool ParseDigits(const std::string& digits, int base, uint64_t max,
                 uint64_t* value) {
  const char* end = digits.data() + digits.size();
  uint64_t result = 0;
  const std::from_chars_result parsed =
      std::from_chars(digits.data(), end, result, base);
  if (parsed.ec != std::errc() || parsed.ptr != end || result > max) {
    return false;
  }
  *value = result;
  return true;
}

}  // namespace

bool ParseEscapes(const std::string& text, std::string* bytes,
                  std::string* err) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) {
      *err = "a backslash ends the text";
      return false;
    }
    switch (text[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *err = "\\x needs two hex digits";
          return false;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        *err = std::string("unknown escape \\") + text[i];
        return false;
    }
  }
  *bytes = out;
  return true;
}

std::string EscapeBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      AppendHex(byte, &out);
    }
  }
  return out;
}

std::string HexOf(const volatile uint8_t* bytes, std::size_t size) {
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) AppendHex(bytes[i], &out);
  return out;
}

bool ParseHexBytes(const std::string& hex, std::string* bytes,
                   std::string* err) {
  if (hex.empty() || hex.size() % 2 != 0) {
    *err = "hex bytes must be one or more pairs of hex digits";
    return false;
  }
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) {
      *err = "not a hex digit in \"" + hex + "\"";
      return false;
    }
    out.push_back(static_cast<char>(high * 16 + low));
  }
  *bytes = out;
  return true;
}

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* value,
                   std::string* err) {
  const bool hex =
      text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!ParseDigits(hex ? text.substr(2) : text, hex ? 16 : 10, max, value)) {
    *err = "\"" + text + "\" is not a number from 0 to " + std::to_string(max);
    return false;
  }
  return true;
}

bool ParseOctal(const std::string& text, uint64_t max, uint64_t* value,
                std::string* err) {
  if (!ParseDigits(text, 8, max, value)) {
    char limit[24];
    char* end = std::to_chars(limit, limit + sizeof limit, max, 8).ptr;
    *err = "\"" + text + "\" is not an octal number from 0 to " +
           std::string(limit, end);
    return false;
  }
  return true;
}

void SplitLines(std::string* pending, const char* data, std::size_t size,
                std::vector<std::string>* lines) {
  pending->append(data, size);
  std::size_t begin = 0;
  for (std::size_t end; (end = pending->find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    std::size_t stop = end;
    if (stop > begin && (*pending)[stop - 1] == '\r') --stop;
    lines->push_back(pending->substr(begin, stop - begin));
  }
  pending->erase(0, begin);
}

void FlushLines(std::string* pending, std::vector<std::string>* lines) {
  if (pending->empty()) return;
  if (pending->back() == '\r') pending->pop_back();
  lines->push_back(*pending);
  pending->clear();
}

}  // namespace sim
}  // namespace kovrel
