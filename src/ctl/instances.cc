#include "ctl/instances.h"

namespace kovrel {

bool ParseInstanceName(const std::string& name, bool* global,
                       std::string* suffix) {
  static const std::string GlobalPrefix = "Global\\BRAMLINK_IO";
  static const std::string LocalPrefix = "BRAMLINK_IO";
  for (const std::string* prefix : {&GlobalPrefix, &LocalPrefix}) {
    if (name.compare(0, prefix->size(), *prefix) == 0) {
      *global = prefix == &GlobalPrefix;
      *suffix = name.substr(prefix->size());
      return true;
    }
  }
  return false;
}

}  // namespace kovrel
