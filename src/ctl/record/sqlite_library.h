// The SQLite functions the recording calls, as one table of pointers. Where
// SQLite is a shared library it is loaded when a database is first opened,
// not at every start of kovrelctl; where it is linked in, the table points
// at its functions. Either way the calls go through the table.
#ifndef KOVREL_CTL_RECORD_SQLITE_LIBRARY_H_
#define KOVREL_CTL_RECORD_SQLITE_LIBRARY_H_

#include <sqlite3.h>

#include <string>

namespace kovrel {

// Each function by its name without the "sqlite3_" prefix.
#define KOVREL_SQLITE_FUNCTIONS(X) \
  X(bind_double)                   \
  X(bind_int64)                    \
  X(bind_null)                     \
  X(bind_text)                     \
  X(busy_timeout)                  \
  X(clear_bindings)                \
  X(close)                         \
  X(close_v2)                      \
  X(column_bytes)                  \
  X(column_double)                 \
  X(column_int64)                  \
  X(column_text)                   \
  X(column_type)                   \
  X(errmsg)                        \
  X(errstr)                        \
  X(exec)                          \
  X(extended_result_codes)         \
  X(finalize)                      \
  X(last_insert_rowid)             \
  X(open_v2)                       \
  X(prepare_v2)                    \
  X(reset)                         \
  X(step)

struct SqliteLibrary {
#define KOVREL_SQLITE_POINTER(name) decltype(&::sqlite3_##name) name = nullptr;
  KOVREL_SQLITE_FUNCTIONS(KOVREL_SQLITE_POINTER)
#undef KOVREL_SQLITE_POINTER
};

/// The shared library's file name where SQLite is loaded at run time.
extern const char SqliteLibraryFile[];

/// Fills every entry of `library` from `file`; false with the reason in
/// `*error` when the library or one of its functions is missing. Where
/// SQLite is linked in, `file` is not looked at and this cannot fail.
bool LoadSqliteLibrary(const char* file, SqliteLibrary* library,
                       std::string* error);

/// One attempt to load SQLite from a file, and what came of it.
class SqliteLoader {
 public:
  explicit SqliteLoader(const char* file);
  /// The loaded functions; throws DatabaseError (SqliteMissingCode, "cannot
  /// load SQLite: REASON") when the load failed.
  const SqliteLibrary& Library() const;

 private:
  SqliteLibrary library_;
  std::string error_;
  bool loaded_;
};

/// The library, loaded at the first call (from any thread) and kept for
/// the process's life; throws as SqliteLoader::Library does, at each call.
const SqliteLibrary& Sqlite();

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_SQLITE_LIBRARY_H_
