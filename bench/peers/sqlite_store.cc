// bench/peers/sqlite_store.cc - SQLite: one WITHOUT ROWID table whose key
// is TEXT COLLATE NOCASE PRIMARY KEY (A-Z compared as a-z, like our keys),
// journal_mode=OFF, synchronous=OFF, prepared statements, each statement
// in autocommit (its own transaction).
#include "bench/peers/sqlite_store.h"

#include <sqlite3.h>

#include <string>

namespace peer_bench {
namespace {

// Store on one SQLite database. create must come before any other call. The five statements are
// prepared once and then reused through bind, step and reset.
class SqliteStore : public Store {
 public:
  // The destructor ignores the outcome of finish. Only close reports a failed sqlite3_close, by
  // throwing.
  ~SqliteStore() override { (void)finish(); }

  void create(const std::string& dir) override {
    const std::string path = dir + "/records.sqlite";
    // fail reads the error message through db_, so it says "no database" when no handle was set.
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("sqlite3_open");
    // No rollback journal and no syncing, so SQLite's writes are not forced to storage.
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    // NOCASE on the primary key makes equality and ORDER BY ignore ASCII letter case. An
    // other-case key therefore finds the stored row, and a second key differing only in case is a
    // duplicate.
    exec(
        "CREATE TABLE records (k TEXT COLLATE NOCASE PRIMARY KEY, v BLOB "
        "NOT NULL) WITHOUT ROWID");
    insert_ = prepare("INSERT INTO records (k, v) VALUES (?1, ?2)");
    select_ = prepare("SELECT v FROM records WHERE k = ?1");
    delete_ = prepare("DELETE FROM records WHERE k = ?1");
    forwards_ = prepare("SELECT k, v FROM records ORDER BY k ASC");
    backwards_ = prepare("SELECT k, v FROM records ORDER BY k DESC");
  }

  void close() override {
    if (!finish()) throw StoreError("sqlite3_close failed");
  }

  bool put(std::string_view key, std::string_view value) override {
    bind_text(insert_, 1, key);
    // SQLITE_STATIC binds without copying, so `key` and `value` must stay alive until the step
    // that follows.
    sqlite3_bind_blob(insert_, 2, value.data(), static_cast<int>(value.size()),
                      SQLITE_STATIC);
    const int rc = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    // A duplicate key fails the step with a constraint error, so put returns false rather than
    // throwing.
    return rc == SQLITE_DONE;
  }

  // The row is copied and the statement reset at once, which ends its
  // read transaction: every lookup is a transaction of its own.
  bool get(std::string_view key, std::string_view& value) override {
    bind_text(select_, 1, key);
    const int rc = sqlite3_step(select_);
    // The column bytes stop being valid at the reset, so the row is copied into value_ first.
    if (rc == SQLITE_ROW) value_.assign(column(select_, 0));
    sqlite3_reset(select_);
    // SQLITE_DONE means no row matched, so the key is absent.
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) fail("SELECT by key");
    // The returned view points into value_ and holds only until the next get.
    value = value_;
    return true;
  }

  bool remove(std::string_view key) override {
    bind_text(delete_, 1, key);
    const int rc = sqlite3_step(delete_);
    sqlite3_reset(delete_);
    if (rc != SQLITE_DONE) fail("DELETE");
    // sqlite3_changes counts the rows of the last statement: 0 when the key was absent, 1 when a
    // row was removed.
    return sqlite3_changes(db_) == 1;
  }

  void scan_begin(bool forwards) override {
    // scan_ aliases one of the two prepared scans. The reset makes the scan start again from its
    // first row.
    scan_ = forwards ? forwards_ : backwards_;
    sqlite3_reset(scan_);
  }

  bool scan_step(std::string_view& key, std::string_view& value) override {
    const int rc = sqlite3_step(scan_);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) fail("SELECT in key order");
    // Both views point into SQLite's row and hold only until the next scan_step or scan_end.
    key = column(scan_, 0);
    value = column(scan_, 1);
    return true;
  }

  // The reset ends the read transaction the scan held open.
  void scan_end() override { sqlite3_reset(scan_); }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw StoreError(std::string(what) + ": " +
                     (db_ == nullptr ? "no database" : sqlite3_errmsg(db_)));
  }

  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(sql);
    }
  }

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      fail(sql);
    }
    return statement;
  }

  static void bind_text(sqlite3_stmt* statement, int at,
                        std::string_view text) {
    sqlite3_bind_text(statement, at, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
  }

  // The column as bytes, valid until the statement's next step or reset.
  static std::string_view column(sqlite3_stmt* statement, int at) {
    const void* data = sqlite3_column_blob(statement, at);
    const int size = sqlite3_column_bytes(statement, at);
    // An empty BLOB can come back as a null pointer; it becomes an empty view.
    return data == nullptr ? std::string_view()
                           : std::string_view(static_cast<const char*>(data),
                                              static_cast<std::size_t>(size));
  }

  // Finalizes the statements and closes the database; false when the
  // close fails.
  bool finish() {
    // Statements must be finalized before sqlite3_close can succeed. Finalizing a null statement
    // has no effect, so finish also works before create.
    for (sqlite3_stmt* s : {insert_, select_, delete_, forwards_, backwards_}) {
      sqlite3_finalize(s);
    }
    // scan_ is cleared too because it points at one of the finalized statements.
    insert_ = select_ = delete_ = forwards_ = backwards_ = scan_ = nullptr;
    // With db_ already null this returns true, so close followed by the destructor does nothing
    // more.
    const bool closed = db_ == nullptr || sqlite3_close(db_) == SQLITE_OK;
    db_ = nullptr;
    return closed;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* forwards_ = nullptr;
  sqlite3_stmt* backwards_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  std::string value_;
};

}  // namespace

// Returns a store with no database open; create opens it.
std::unique_ptr<Store> make_sqlite_store() {
  return std::make_unique<SqliteStore>();
}

}  // namespace peer_bench
