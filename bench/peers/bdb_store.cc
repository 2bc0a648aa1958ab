// bench/peers/bdb_store.cc - Berkeley DB: a DB_BTREE database opened
// without an environment (its own default cache), ordered by our key
// order (a comparator); put, get and del one call each; a scan with a
// cursor.
#include "bench/peers/bdb_store.h"

#include <db.h>

#include <cstring>
#include <string>

#include "bench/peers/record_set.h"

namespace peer_bench {
namespace {

// Adapter for set_bt_compare. It turns both DBTs into views and defers to compare_key_order; the
// DB argument is unused.
int compare_keys(DB*, const DBT* a, const DBT* b) {
  return compare_key_order(
      std::string_view(static_cast<const char*>(a->data), a->size),
      std::string_view(static_cast<const char*>(b->data), b->size));
}

DBT dbt_of(std::string_view bytes) {
  // Zeroing clears flags and every other field. With no memory flags set, the library returns
  // output data in memory of its own.
  DBT d;
  std::memset(&d, 0, sizeof d);
  // DBT::data is a non-const pointer, but input keys and values are only read through it.
  d.data = const_cast<char*>(bytes.data());
  d.size = static_cast<u_int32_t>(bytes.size());
  return d;
}

DBT empty_dbt() {
  DBT d;
  std::memset(&d, 0, sizeof d);
  return d;
}

std::string_view view_of(const DBT& d) {
  return std::string_view(static_cast<const char*>(d.data), d.size);
}

// Turns any nonzero code into a StoreError naming the call, with db_strerror's text.
void check(int rc, const char* call) {
  if (rc != 0) throw StoreError(std::string(call) + ": " + db_strerror(rc));
}

class BdbStore : public Store {
 public:
  // The destructor ignores shut's code so that it cannot throw.
  ~BdbStore() override { (void)shut(); }

  void create(const std::string& dir) override {
    // The comparator is set before DB->open, as Berkeley DB requires for a btree's order.
    check(db_create(&db_, nullptr, 0), "db_create");
    check(db_->set_bt_compare(db_, &compare_keys), "set_bt_compare");
    const std::string path = dir + "/records.db";
    // No environment and no transaction: one file, records.db, created in dir if it is absent.
    check(db_->open(db_, nullptr, path.c_str(), nullptr, DB_BTREE, DB_CREATE,
                    0644),
          "DB->open");
  }

  void close() override { check(shut(), "DB->close"); }

  bool put(std::string_view key, std::string_view value) override {
    DBT k = dbt_of(key);
    DBT v = dbt_of(value);
    // Unlike get and remove, any put error becomes false instead of a throw.
    return db_->put(db_, nullptr, &k, &v, 0) == 0;
  }

  bool get(std::string_view key, std::string_view& value) override {
    DBT k = dbt_of(key);
    DBT v = empty_dbt();
    const int rc = db_->get(db_, nullptr, &k, &v, 0);
    // DB_NOTFOUND answers false; every other nonzero code throws.
    if (rc == DB_NOTFOUND) return false;
    check(rc, "DB->get");
    // The view points at library-owned memory, so a caller must copy it before the next call on
    // the database.
    value = view_of(v);
    return true;
  }

  bool remove(std::string_view key) override {
    DBT k = dbt_of(key);
    const int rc = db_->del(db_, nullptr, &k, 0);
    if (rc == DB_NOTFOUND) return false;
    check(rc, "DB->del");
    return true;
  }

  void scan_begin(bool forwards) override {
    check(db_->cursor(db_, nullptr, &cursor_, 0), "DB->cursor");
    // The first scan_step positions with DB_FIRST or DB_LAST; each later step moves with DB_NEXT
    // or DB_PREV.
    first_op_ = forwards ? DB_FIRST : DB_LAST;
    next_op_ = forwards ? DB_NEXT : DB_PREV;
    started_ = false;
  }

  bool scan_step(std::string_view& key, std::string_view& value) override {
    DBT k = empty_dbt();
    DBT v = empty_dbt();
    const int rc =
        cursor_->get(cursor_, &k, &v, started_ ? next_op_ : first_op_);
    // Set even on DB_NOTFOUND, so a call after the end keeps using next_op_.
    started_ = true;
    if (rc == DB_NOTFOUND) return false;
    check(rc, "DBC->get");
    key = view_of(k);
    value = view_of(v);
    return true;
  }

  void scan_end() override {
    // The null check makes scan_end without a scan_begin a no-op.
    if (cursor_ != nullptr) check(cursor_->close(cursor_), "DBC->close");
    cursor_ = nullptr;
  }

 private:
  int shut() {
    // The cursor must close before the database, and its own error is ignored. Only DB->close's
    // code is returned. Nulling both pointers makes a second shut (close, then the destructor) do
    // nothing.
    if (cursor_ != nullptr) (void)cursor_->close(cursor_);
    cursor_ = nullptr;
    const int rc = db_ == nullptr ? 0 : db_->close(db_, 0);
    db_ = nullptr;
    return rc;
  }

  DB* db_ = nullptr;
  DBC* cursor_ = nullptr;
  u_int32_t first_op_ = DB_FIRST;
  u_int32_t next_op_ = DB_NEXT;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<Store> make_bdb_store() { return std::make_unique<BdbStore>(); }

}  // namespace peer_bench
