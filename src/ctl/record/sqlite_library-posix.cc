#include "ctl/record/sqlite_library.h"

#include <dlfcn.h>

namespace kovrel {

// The run-time name Debian's libsqlite3-0 installs (the package depends on
// it): the system's SQLite, with its security fixes, without a rebuild.
const char SqliteLibraryFile[] = "libsqlite3.so.0";

bool LoadSqliteLibrary(const char* file, SqliteLibrary* library,
                       std::string* error) {
  // Local: SQLite's symbols stay out of the process's global scope. Now:
  // a missing function is found here, not at a call in the middle of a
  // recording.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = dlerror();
    return false;
  }
  SqliteLibrary loaded;
#define KOVREL_SQLITE_FIND(name)                                 \
  loaded.name = reinterpret_cast<decltype(loaded.name)>(         \
      dlsym(handle, "sqlite3_" #name));                          \
  if (loaded.name == nullptr) {                                  \
    *error = std::string(file) + ": no function sqlite3_" #name; \
    dlclose(handle);                                             \
    return false;                                                \
  }
  KOVREL_SQLITE_FUNCTIONS(KOVREL_SQLITE_FIND)
#undef KOVREL_SQLITE_FIND
  // NOTE: the handle is never closed: the table points into the library.
  *library = loaded;
  return true;
}

}  // namespace kovrel
