// tests/recmgr/support/sqlite_db.cc - the in-memory SQLite database of
// the record model.
#include "tests/recmgr/support/sqlite_db.h"

#include <utility>

namespace recmgr::testing {

SqliteDb::SqliteDb() {
  // A failed open is only recorded in error_; nothing is thrown.
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) {
    error_ = "cannot open an in-memory database";
  }
}

SqliteDb::~SqliteDb() { close(); }

// The source's map is cleared and its handle set to null, so its destructor finalizes and closes
// nothing that this object now owns.
SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statements_(std::move(other.statements_)),
      error_(std::move(other.error_)) {
  other.statements_.clear();
}

// The handle and statements already held here are released before taking the other's.
SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    statements_ = std::move(other.statements_);
    other.statements_.clear();
    error_ = std::move(other.error_);
  }
  return *this;
}

// Every cached statement is finalized before the connection closes, since sqlite3_close refuses a
// connection with unfinalized statements.
void SqliteDb::close() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  sqlite3_close(db_);
  db_ = nullptr;
}

// SQLite allocates the message, so it is copied into error_ and then freed with sqlite3_free.
bool SqliteDb::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = message != nullptr ? message : "exec failed";
    sqlite3_free(message);
    return false;
  }
  return true;
}

// Statements are cached by their exact SQL text. A failed prepare caches nothing, so the next call
// with that text tries again.
sqlite3_stmt* SqliteDb::prepared(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) !=
      SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    return nullptr;
  }
  statements_.emplace(sql, statement);
  return statement;
}

namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the Param need not outlive the bind. Text is
// bound with its length, not up to a terminator.
int bind(sqlite3_stmt* s, int at, const Param& p) {
  if (const auto* text = std::get_if<std::string>(&p)) {
    return sqlite3_bind_text(s, at, text->data(),
                             static_cast<int>(text->size()), SQLITE_TRANSIENT);
  }
  if (const auto* blob = std::get_if<Blob>(&p)) {
    return sqlite3_bind_blob(s, at, blob->bytes.data(),
                             static_cast<int>(blob->bytes.size()),
                             SQLITE_TRANSIENT);
  }
  return sqlite3_bind_int64(s, at, std::get<int64_t>(p));
}

// Every column is read both as an int64 and as bytes. The bytes of an integer column are its
// decimal text, and a NULL gives "".
Row read_row(sqlite3_stmt* s) {
  Row row;
  const int columns = sqlite3_column_count(s);
  for (int i = 0; i < columns; ++i) {
    row.number.push_back(sqlite3_column_int64(s, i));
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
    const int size = sqlite3_column_bytes(s, i);
    row.text.emplace_back(bytes == nullptr ? "" : std::string(bytes, size));
  }
  return row;
}

}  // namespace

std::vector<Row> SqliteDb::query(const std::string& sql,
                                 const std::vector<Param>& params) {
  std::vector<Row> rows;
  sqlite3_stmt* s = prepared(sql);
  if (s == nullptr) return rows;
  // A cached statement may still hold the state and bindings of its last use, so both are cleared
  // first.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (bind(s, static_cast<int>(i + 1), params[i]) != SQLITE_OK) {
      error_ = sqlite3_errmsg(db_);
      return rows;
    }
  }
  for (;;) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      rows.push_back(read_row(s));
    } else {
      if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
      break;
    }
  }
  // Resetting after the last step releases the statement until its next use.
  sqlite3_reset(s);
  return rows;
}

}  // namespace recmgr::testing
