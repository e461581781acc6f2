#include "ctl/instances.h"

#include <optional>
#include <sstream>

#include "host/attachment.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"
#include "io/hex_text.h"
#include "io/number_text.h"
#include "io/utf8.h"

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
  if (colon == std::string::npos) return false;
  const std::optional<uint64_t> major =
      ParseDigits(device.substr(0, colon), 16);
  const std::optional<uint64_t> minor =
      ParseDigits(device.substr(colon + 1), 16);
  const std::optional<uint64_t> number = ParseDigits(inode);
  // Inode 0: anonymous memory, the heap, the stack.
  if (!major || !minor || !number || *number == 0) return false;
  id->Major = *major;
  id->Minor = *minor;
  id->Inode = *number;
  id->Known = true;
  return true;
}

std::string ProgramNameText(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const std::size_t length = DecodeUtf8(bytes, i, &c);
    if (length == 0) {
      AppendHexEscape(static_cast<unsigned char>(bytes[i++]), &out);
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace kovrel
