// tests/recmgr/support/sqlite_db.h - a small handle on an in-memory
// SQLite database for the record model of the tests: statements
// cached by their text, parameters bound as text (byte-exact, any byte but
// 00h), blobs or integers, rows read back as bytes.
#ifndef ORDX_TESTS_RECMGR_SUPPORT_SQLITE_DB_H
#define ORDX_TESTS_RECMGR_SUPPORT_SQLITE_DB_H

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace recmgr::testing {

// A parameter: text compares by the column's collation; a blob by bytes.
struct Blob {
  std::string bytes;
};
using Param = std::variant<std::string, Blob, int64_t>;

// One result row: every column as its bytes (an integer as its decimal
// text), and the integers again as numbers.
struct Row {
  std::vector<std::string> text;
  std::vector<int64_t> number;
};

class SqliteDb {
 public:
  SqliteDb();
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  // A moved-from handle holds no database (a test starts a fresh model by
  // assigning one).
  SqliteDb(SqliteDb&& other) noexcept;
  SqliteDb& operator=(SqliteDb&& other) noexcept;

  // Runs `sql` (several statements allowed, no parameters). Returns false
  // and keeps the message in error() on failure.
  bool exec(const std::string& sql);

  // Runs one statement with `params` and returns its rows. A failure
  // leaves the message in error() and returns the rows read so far.
  std::vector<Row> query(const std::string& sql,
                         const std::vector<Param>& params = {});

  const std::string& error() const { return error_; }

 private:
  sqlite3_stmt* prepared(const std::string& sql);
  void close();

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
  std::string error_;
};

}  // namespace recmgr::testing

#endif  // ORDX_TESTS_RECMGR_SUPPORT_SQLITE_DB_H
