// The few SQLite calls the recording makes, as owners that finalize and close
// themselves, and one error that keeps SQLite's result code from where it is
// met to where the command reports it.
#ifndef KOVREL_CTL_RECORD_SQLITE_DB_H_
#define KOVREL_CTL_RECORD_SQLITE_DB_H_

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kovrel {

struct SqliteLibrary;

/// DatabaseError::code() when SQLite itself cannot be loaded (beyond SQLite's
/// own codes, as the recording's are).
constexpr int SqliteMissingCode = 1003;

/// A failed SQLite call: its primary result code (SQLITE_BUSY, SQLITE_FULL,
/// ...) and SQLite's words.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& text)
      : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Statement;

class Database {
 public:
  enum class Access {
    ReadOnly,
    ReadWrite,
    Create,
    // Read-only, and SQLite takes the file to change under nobody: no lock,
    // no shared-memory file beside it (which a folder we may not write
    // would refuse), no write-ahead log read.
    Immutable,
  };

  /// Opens `file` (UTF-8, as SQLite takes names), loading SQLite first if
  /// no database was opened before; throws DatabaseError. Waits up to
  /// `busy_ms` for another connection's lock.
  Database(const std::string& file, Access access, int busy_ms);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Runs statements without results; throws DatabaseError.
  void Execute(const std::string& sql);
  Statement Prepare(const std::string& sql);
  std::int64_t LastInsertId() const;

  sqlite3* handle() { return db_; }
  const SqliteLibrary& sqlite() const { return *sqlite_; }

 private:
  const SqliteLibrary* sqlite_;
  sqlite3* db_ = nullptr;
};

/// A prepared statement: bind by position from 1, Step, read columns from 0.
class Statement {
 public:
  Statement(Database& db, const std::string& sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, double value);
  Statement& Bind(int index, const std::string& text);
  Statement& BindNull(int index);
  /// True while a row is there; false when done. Throws DatabaseError.
  bool Step();
  /// Ready for another run with new bindings.
  void Reset();

  bool IsNull(int column) const;
  std::int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;

 private:
  Database* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

/// BEGIN IMMEDIATE on construction; ROLLBACK unless Commit() was called.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_SQLITE_DB_H_
