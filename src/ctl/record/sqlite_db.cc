/*
 * Holds a SQLite connection, its prepared statements and a transaction in objects whose
 * destructors release them, and turns failing result codes into DatabaseError. The calls go
 * through the function table that Database fetches when it is built. Statement and Transaction
 * refer back to their Database, so it must outlive both. A statement is bound, stepped while rows
 * come, read between steps, and reset before it runs again.
 */
#include "ctl/record/sqlite_db.h"

#include <utility>

#include "ctl/record/sqlite_library.h"

namespace kovrel {
namespace {

// Extended result codes are switched on, so the mask brings a code back to its primary one:
// SQLITE_BUSY_SNAPSHOT, 517, becomes 517 & 0xff = 5, SQLITE_BUSY.
[[noreturn]] void Fail(Database& db, int code) {
  // NOTE: sqlite3_errmsg speaks of the connection's last call, which is
  // the failed one only while nothing else ran on it since.
  throw DatabaseError(code & 0xff, db.sqlite().errmsg(db.handle()));
}

}  // namespace

namespace {

/// `file` as an immutable "file:" URI, escaping what a URI gives a meaning.
std::string ImmutableUri(const std::string& file) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char byte : file) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would index Hex out of
    // bounds. As unsigned it gives Hex[12] and Hex[3], "%C3".
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      uri += '%';
      uri += Hex[c >> 4];
      uri += Hex[c & 15];
    } else {
      uri += byte;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Database::Database(const std::string& file, Access access, int busy_ms)
    : sqlite_(&Sqlite()) {
  const bool immutable = access == Access::Immutable;
  int flags = access == Access::ReadOnly || immutable ? SQLITE_OPEN_READONLY
                                                      : SQLITE_OPEN_READWRITE;
  if (access == Access::Create) flags |= SQLITE_OPEN_CREATE;
  // Has SQLite parse the name as a URI, which immutable=1 needs to take effect. The other modes
  // pass the path as it is.
  if (immutable) flags |= SQLITE_OPEN_URI;
  // One connection per thread of ours, so SQLite's own mutexes buy nothing.
  flags |= SQLITE_OPEN_NOMUTEX;
  const std::string name = immutable ? ImmutableUri(file) : file;
  const int code = sqlite_->open_v2(name.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still leaves a handle, which owns the message and must be closed. The
    // text is copied before that, and the close happens here because a constructor that throws
    // gets no destructor call.
    const std::string text =
        db_ != nullptr ? sqlite_->errmsg(db_) : sqlite_->errstr(code);
    sqlite_->close(db_);
    db_ = nullptr;
    throw DatabaseError(code & 0xff, text);
  }
  sqlite_->extended_result_codes(db_, 1);
  sqlite_->busy_timeout(db_, busy_ms);
}

Database::~Database() { sqlite_->close_v2(db_); }

void Database::Execute(const std::string& sql) {
  const int code = sqlite_->exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) Fail(*this, code);
}

Statement Database::Prepare(const std::string& sql) {
  return Statement(*this, sql);
}

std::int64_t Database::LastInsertId() const {
  return sqlite_->last_insert_rowid(db_);
}

Statement::Statement(Database& db, const std::string& sql) : db_(&db) {
  const int code = db.sqlite().prepare_v2(
      db.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (code != SQLITE_OK) Fail(db, code);
}

Statement::~Statement() { db_->sqlite().finalize(stmt_); }

// The source is left with a null statement, which finalize ignores, so the prepared statement is
// finalized once.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::Bind(int index, std::int64_t value) {
  const int code = db_->sqlite().bind_int64(stmt_, index, value);
  if (code != SQLITE_OK) Fail(*db_, code);
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  const int code = db_->sqlite().bind_double(stmt_, index, value);
  if (code != SQLITE_OK) Fail(*db_, code);
  return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller may pass a
  // temporary string.
  const int code =
      db_->sqlite().bind_text(stmt_, index, text.data(),
                              static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) Fail(*db_, code);
  return *this;
}

Statement& Statement::BindNull(int index) {
  const int code = db_->sqlite().bind_null(stmt_, index);
  if (code != SQLITE_OK) Fail(*db_, code);
  return *this;
}

bool Statement::Step() {
  const SqliteLibrary& sqlite = db_->sqlite();
  const int code = sqlite.step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // The statement's own code, not the connection's.
  const std::string text = sqlite.errmsg(db_->handle());
  // The message is copied first, as a later call on the connection may replace it.
  sqlite.reset(stmt_);
  throw DatabaseError(code & 0xff, text);
}

// A reset alone keeps the old bindings. Clearing them makes a parameter that is not bound again
// NULL, instead of carrying over the last run's value.
void Statement::Reset() {
  db_->sqlite().reset(stmt_);
  db_->sqlite().clear_bindings(stmt_);
}

bool Statement::IsNull(int column) const {
  return db_->sqlite().column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const {
  return db_->sqlite().column_int64(stmt_, column);
}

double Statement::Real(int column) const {
  return db_->sqlite().column_double(stmt_, column);
}

std::string Statement::Text(int column) const {
  // Asking for the text may convert the value, so the byte count is taken afterwards. SQL NULL
  // gives a null pointer and reads as an empty string; IsNull tells the two apart.
  const unsigned char* text = db_->sqlite().column_text(stmt_, column);
  if (text == nullptr) return std::string();
  return std::string(
      reinterpret_cast<const char*>(text),
      static_cast<std::size_t>(db_->sqlite().column_bytes(stmt_, column)));
}

// IMMEDIATE asks for the write lock at once, so a competing writer is met here, after the busy
// timeout, and not halfway through the work.
Transaction::Transaction(Database& db) : db_(db) {
  db_.Execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (done_) return;
  // A failed COMMIT may have rolled back already; the ROLLBACK's own error
  // says nothing new.
  db_.sqlite().exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// If COMMIT throws, done_ stays false and the destructor rolls back what may still be open.
void Transaction::Commit() {
  db_.Execute("COMMIT");
  done_ = true;
}

}  // namespace kovrel
