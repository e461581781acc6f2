#include <cstddef>

#include "io/terminal.h"
#include "io/utf8.h"

namespace kovrel {

std::vector<KeyPress> DecodeKeys(std::string* pending) {
  std::vector<KeyPress> keys;
  const std::string& bytes = *pending;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B) {
      const bool sequence = at + 1 < bytes.size() &&
                            (bytes[at + 1] == '[' || bytes[at + 1] == 'O');
      if (!sequence) {
        keys.push_back({KeyKind::Escape, ""});
        ++at;
        continue;
      }
      // Parameters and intermediates up to the final byte (0x40-0x7E).
      at += 2;
      while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) {
        ++at;
      }
      if (at < bytes.size()) ++at;
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      keys.push_back({KeyKind::Enter, ""});
    } else if (byte == 0x7F || byte == 0x08) {
      keys.push_back({KeyKind::Backspace, ""});
    } else if (byte == 0x03) {
      keys.push_back({KeyKind::Interrupt, ""});
    } else if (byte >= 0x20) {
      const std::size_t length = Utf8LeadLength(byte);
      if (length == 0) {  // a stray continuation byte
        ++at;
        continue;
      }
      if (at + length > bytes.size()) break;  // the rest comes next read
      keys.push_back({KeyKind::Character, bytes.substr(at, length)});
      at += length;
      continue;
    }
    ++at;  // other control keys mean nothing here
  }
  pending->erase(0, at);
  return keys;
}

}  // namespace kovrel
