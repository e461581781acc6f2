/*
 * Builds the default database paths from the environment or the password database, without
 * checking that anything exists there.
 */
#include "ctl/record/db_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kovrel {

std::string UserDatabase() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The XDG rule: a relative path there is to be ignored.
  if (state != nullptr && state[0] == '/') {
    return std::string(state) + "/kovrel/record.db";
  }
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr ? home : "";
  // With HOME unset or empty, the password entry of the real user names the home directory.
  if (base.empty()) {
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr) base = entry->pw_dir;
  }
  if (base.empty()) return "";
  return base + "/.local/state/kovrel/record.db";
}

std::string SystemDatabase() { return "/var/lib/kovrel/record.db"; }

// The effective user decides, so a process raised to root counts as root.
bool RecordsForSystem() { return geteuid() == 0; }

std::string DatabaseFileName(const std::string& given) { return given; }

}  // namespace kovrel
