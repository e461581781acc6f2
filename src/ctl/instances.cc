#include "ctl/instances.h"

#include "host/attachment.h"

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

}  // namespace kovrel
