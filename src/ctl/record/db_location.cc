/*
 * Picks the database file for writing and for reading, with a name given on the command line
 * winning over both defaults.
 */
#include "ctl/record/db_location.h"

#include <filesystem>
#include <system_error>

namespace kovrel {

std::string RecordDatabase(const std::string& given) {
  if (!given.empty()) return DatabaseFileName(given);
  return RecordsForSystem() ? SystemDatabase() : UserDatabase();
}

std::string ReadDatabase(const std::string& given) {
  if (!given.empty()) return DatabaseFileName(given);
  const std::string user = UserDatabase();
  // The error_code overload does not throw, so a path that cannot be examined counts as not there.
  std::error_code ignored;
  if (!RecordsForSystem() && !user.empty() &&
      std::filesystem::exists(std::filesystem::u8path(user), ignored)) {
    return user;
  }
  const std::string system = SystemDatabase();
  if (std::filesystem::exists(std::filesystem::u8path(system), ignored)) {
    return system;
  }
  // Neither file was found, so this names the one RecordDatabase would write, or the system's when
  // there is no user path.
  return RecordsForSystem() || user.empty() ? system : user;
}

}  // namespace kovrel
