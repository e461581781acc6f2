#include "sim_text.h"

#include <charconv>
#include <optional>

#include "io/hex_text.h"
#include "io/number_text.h"

namespace kovrel {
namespace sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
      AppendHexEscape(byte, &out);
    }
  }
  return out;
}

std::string HexOf(const volatile uint8_t* bytes, std::size_t size) {
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) AppendHexByte(bytes[i], &out);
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
  const std::optional<uint64_t> parsed =
      ParseDigits(hex ? text.substr(2) : text, hex ? 16 : 10, max);
  if (!parsed) {
    *err = "\"" + text + "\" is not a number from 0 to " + std::to_string(max);
    return false;
  }
  *value = *parsed;
  return true;
}

bool ParseOctal(const std::string& text, uint64_t max, uint64_t* value,
                std::string* err) {
  const std::optional<uint64_t> parsed = ParseDigits(text, 8, max);
  if (!parsed) {
    char limit[24];
    char* end = std::to_chars(limit, limit + sizeof limit, max, 8).ptr;
    *err = "\"" + text + "\" is not an octal number from 0 to " +
           std::string(limit, end);
    return false;
  }
  *value = *parsed;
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
