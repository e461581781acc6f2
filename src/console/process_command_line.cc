#include "console/process_command_line.h"

#include <cstring>

namespace kovrel {
namespace {

bool IsSeparator(unsigned char byte) { return byte >= 0x01 && byte <= 0x20; }

}  // namespace

bool NoLeadBytes(unsigned char /*byte*/) { return false; }

std::vector<std::string> TokenizeCommandLine(const std::string& command_line,
                                             LeadByteTest is_lead_byte) {
  // A NUL ends the command line.
  const std::string line = command_line.substr(0, command_line.find('\0'));
  const std::size_t n = line.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };

  std::vector<std::string> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < n && IsSeparator(at(i))) ++i;
    while (i + 1 < n && at(i) == '"' && at(i + 1) == '"') {
      i += 2;
      while (i < n && IsSeparator(at(i))) ++i;
    }
    if (i >= n) break;

    std::string token;
    bool quoted = false;
    while (i < n) {
      const unsigned char byte = at(i);
      if (!quoted && IsSeparator(byte)) break;
      if (byte == '"') {
        quoted = !quoted;
        ++i;
      } else if (is_lead_byte(byte) && i + 1 < n) {
        token.append(line, i, 2);
        i += 2;
      } else {
        token.push_back(static_cast<char>(byte));
        ++i;
      }
    }
    tokens.push_back(token);
  }
  return tokens;
}

std::string LastPathComponent(const std::string& path,
                              const char* separators,
                              LeadByteTest is_lead_byte) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(path[i]);
    if (is_lead_byte(byte) && i + 1 < path.size()) {
      ++i;  // the trail byte is part of the character, never a separator
    } else if (byte != '\0' && std::strchr(separators, byte) != nullptr) {
      start = i + 1;
    }
  }
  return path.substr(start);
}

}  // namespace kovrel
