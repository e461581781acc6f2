#include "ctl/record/sqlite_library.h"

#include "ctl/record/sqlite_db.h"

namespace kovrel {

SqliteLoader::SqliteLoader(const char* file)
    : loaded_(LoadSqliteLibrary(file, &library_, &error_)) {}

const SqliteLibrary& SqliteLoader::Library() const {
  if (!loaded_) {
    throw DatabaseError(SqliteMissingCode, "cannot load SQLite: " + error_);
  }
  return library_;
}

const SqliteLibrary& Sqlite() {
  // Tried once: a later call meets the same library, or the same error.
  static const SqliteLoader loader(SqliteLibraryFile);
  return loader.Library();
}

}  // namespace kovrel
