#include "ctl/instances.h"

#include <cstdlib>
#include <sstream>

#include "host/attachment.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"

namespace kovrel {

bool ParseInstanceName(const std::string& name, bool* global,
                       std::string* suffix) {
  for (const char* prefix : kNamePrefixes) {
    const std::string wanted = prefix;
    if (name.compare(0, wanted.size(), wanted) == 0) {
      *global = prefix == kNamePrefixes[0];
      *suffix = name.substr(wanted.size());
      return true;
    }
  }
  return false;
}

std::string SuffixOfArgument(const std::string& given) {
  bool global = false;
  std::string suffix;
  return ParseInstanceName(TrimBlanks(given), &global, &suffix) ? suffix
                                                                : given;
}

bool ParseMapsLine(const std::string& line, ObjectId* id) {
  std::istringstream columns(line);
  std::string address, permissions, offset, device, inode;
  if (!(columns >> address >> permissions >> offset >> device >> inode)) {
    return false;
  }
  const std::size_t colon = device.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == device.size() ||
      inode.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  const uint64_t major = std::strtoull(device.c_str(), &end, 16);
  if (end != device.c_str() + colon) return false;
  const uint64_t minor = std::strtoull(device.c_str() + colon + 1, &end, 16);
  if (*end != '\0') return false;
  const uint64_t number = std::strtoull(inode.c_str(), nullptr, 10);
  if (number == 0) return false;  // anonymous memory, the heap, the stack
  id->Major = major;
  id->Minor = minor;
  id->Inode = number;
  id->Known = true;
  return true;
}

std::string ProgramNameText(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    // The longest well-formed sequence starting here, one to four bytes.
    std::size_t length = 0;
    for (std::size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
      if (IsUtf8(bytes.substr(i, n))) {
        length = n;
        break;
      }
    }
    if (length == 0) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace kovrel
