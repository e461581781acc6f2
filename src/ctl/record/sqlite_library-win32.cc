#include "ctl/record/sqlite_library.h"

namespace kovrel {

// Linked in from the amalgamation: there is no file to load.
const char SqliteLibraryFile[] = "";

bool LoadSqliteLibrary(const char*, SqliteLibrary* library, std::string*) {
#define KOVREL_SQLITE_TAKE(name) library->name = &::sqlite3_##name;
  KOVREL_SQLITE_FUNCTIONS(KOVREL_SQLITE_TAKE)
#undef KOVREL_SQLITE_TAKE
  return true;
}

}  // namespace kovrel
