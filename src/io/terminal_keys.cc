#include <cstddef>
#include <optional>

#include "io/terminal.h"
#include "io/utf8.h"

namespace kovrel {
namespace {

/// The key of a whole sequence: "[A", "OH", "[5~" and the like.
std::optional<KeyKind> SequenceKey(const std::string& body) {
  static const struct {
    const char* Body;
    KeyKind Kind;
  } Known[] = {
      {"[A", KeyKind::Up},      {"OA", KeyKind::Up},
      {"[B", KeyKind::Down},    {"OB", KeyKind::Down},
      {"[5~", KeyKind::PageUp}, {"[6~", KeyKind::PageDown},
      {"[H", KeyKind::Home},    {"OH", KeyKind::Home},
      {"[1~", KeyKind::Home},   {"[7~", KeyKind::Home},
      {"[F", KeyKind::End},     {"OF", KeyKind::End},
      {"[4~", KeyKind::End},    {"[8~", KeyKind::End},
  };
  for (const auto& known : Known) {
    if (body == known.Body) return known.Kind;
  }
  return std::nullopt;
}

}  // namespace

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
      const std::size_t start = at + 1;
      at += 2;
      while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) {
        ++at;
      }
      if (at < bytes.size()) {
        ++at;
        if (std::optional<KeyKind> kind =
                SequenceKey(bytes.substr(start, at - start))) {
          keys.push_back({*kind, ""});
        }
      }
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      keys.push_back({KeyKind::Enter, ""});
    } else if (byte == 0x7F || byte == 0x08) {
      keys.push_back({KeyKind::Backspace, ""});
    } else if (byte == 0x03) {
      keys.push_back({KeyKind::Interrupt, ""});
    } else if (byte == 0x1A) {
      keys.push_back({KeyKind::Suspend, ""});
    } else if (byte == 0x0C) {
      keys.push_back({KeyKind::Redraw, ""});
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
