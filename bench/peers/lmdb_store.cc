// bench/peers/lmdb_store.cc - LMDB: one database in an environment opened
// with MDB_NOSYNC, ordered by our key order (a comparator); one write
// transaction per put or delete, one read transaction per lookup (reset
// and renewed, LMDB's cheap way), a scan with a cursor in one read
// transaction.
#include "bench/peers/lmdb_store.h"

#include <lmdb.h>

#include <string>

#include "bench/peers/record_set.h"

namespace peer_bench {
namespace {

// The map is 1 << 30 = 1073741824 bytes, the upper bound on the database's size. A put that would
// exceed it fails and answers false.
constexpr std::size_t kMapBytes = std::size_t{1} << 30;

// Adapter that hands both MDB_vals to compare_key_order as byte views.
int compare_keys(const MDB_val* a, const MDB_val* b) {
  return compare_key_order(
      std::string_view(static_cast<const char*>(a->mv_data), a->mv_size),
      std::string_view(static_cast<const char*>(b->mv_data), b->mv_size));
}

// MDB_val's fields are in the order mv_size, then mv_data.
MDB_val val_of(std::string_view bytes) {
  return MDB_val{bytes.size(), const_cast<char*>(bytes.data())};
}

std::string_view view_of(const MDB_val& v) {
  return std::string_view(static_cast<const char*>(v.mv_data), v.mv_size);
}

void check(int rc, const char* call) {
  if (rc != MDB_SUCCESS) {
    throw StoreError(std::string(call) + ": " + mdb_strerror(rc));
  }
}

class LmdbStore : public Store {
 public:
  ~LmdbStore() override { shut(); }

  void create(const std::string& dir) override {
    check(mdb_env_create(&env_), "mdb_env_create");
    check(mdb_env_set_mapsize(env_, kMapBytes), "mdb_env_set_mapsize");
    // dir must already exist. MDB_NOSYNC skips the flush to disk at each commit.
    check(mdb_env_open(env_, dir.c_str(), MDB_NOSYNC, 0644), "mdb_env_open");
    MDB_txn* txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    // A null name opens the main database. The comparator is set in the same transaction that
    // opens it, before any record is touched.
    check(mdb_dbi_open(txn, nullptr, 0, &dbi_), "mdb_dbi_open");
    check(mdb_set_compare(txn, dbi_, &compare_keys), "mdb_set_compare");
    check(mdb_txn_commit(txn), "mdb_txn_commit");
    // One read-only transaction is begun once and reset at once. Each lookup and scan then only
    // renews it, and between uses it holds no snapshot.
    check(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &reader_), "mdb_txn_begin");
    mdb_txn_reset(reader_);
  }

  // Every LMDB call in shut returns void, so close has no error to report.
  void close() override { shut(); }

  bool put(std::string_view key, std::string_view value) override {
    MDB_txn* txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    MDB_val k = val_of(key);
    MDB_val v = val_of(value);
    // A failed mdb_put aborts the transaction and answers false, as does a failed commit. Only
    // mdb_txn_begin throws.
    const int rc = mdb_put(txn, dbi_, &k, &v, 0);
    if (rc != MDB_SUCCESS) {
      mdb_txn_abort(txn);
      return false;
    }
    return mdb_txn_commit(txn) == MDB_SUCCESS;
  }

  bool get(std::string_view key, std::string_view& value) override {
    // Renewing takes a fresh snapshot, so a lookup sees every put committed before it. A scan must
    // end before the next get, since both renew reader_.
    check(mdb_txn_renew(reader_), "mdb_txn_renew");
    MDB_val k = val_of(key);
    MDB_val v{};
    const int rc = mdb_get(reader_, dbi_, &k, &v);
    // mdb_get's data points into the map and is valid only while the transaction lives. It is
    // copied into value_ before the reset.
    if (rc == MDB_SUCCESS) value_.assign(view_of(v));
    // The reset comes before rc is checked, so a throw never leaves the reader active.
    mdb_txn_reset(reader_);
    if (rc == MDB_NOTFOUND) return false;
    check(rc, "mdb_get");
    value = value_;
    return true;
  }

  bool remove(std::string_view key) override {
    MDB_txn* txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    MDB_val k = val_of(key);
    const int rc = mdb_del(txn, dbi_, &k, nullptr);
    // A missing key aborts the transaction and answers false.
    if (rc == MDB_NOTFOUND) {
      mdb_txn_abort(txn);
      return false;
    }
    // Other errors abort before check throws, so the write transaction is not left open.
    if (rc != MDB_SUCCESS) mdb_txn_abort(txn);
    check(rc, "mdb_del");
    check(mdb_txn_commit(txn), "mdb_txn_commit");
    return true;
  }

  void scan_begin(bool forwards) override {
    check(mdb_txn_renew(reader_), "mdb_txn_renew");
    // The cursor lives in reader_, so the keys and values a scan hands out stay valid until
    // scan_end resets it.
    check(mdb_cursor_open(reader_, dbi_, &cursor_), "mdb_cursor_open");
    first_op_ = forwards ? MDB_FIRST : MDB_LAST;
    next_op_ = forwards ? MDB_NEXT : MDB_PREV;
    started_ = false;
  }

  bool scan_step(std::string_view& key, std::string_view& value) override {
    MDB_val k{};
    MDB_val v{};
    // The first call positions with first_op_; later calls move with next_op_.
    const int rc =
        mdb_cursor_get(cursor_, &k, &v, started_ ? next_op_ : first_op_);
    started_ = true;
    if (rc == MDB_NOTFOUND) return false;
    check(rc, "mdb_cursor_get");
    key = view_of(k);
    value = view_of(v);
    return true;
  }

  void scan_end() override {
    if (cursor_ != nullptr) mdb_cursor_close(cursor_);
    cursor_ = nullptr;
    // The cursor is closed before the transaction it belongs to is reset.
    mdb_txn_reset(reader_);
  }

 private:
  // Shuts down in order: cursor, then reader, then environment. Nulling each pointer makes close
  // followed by the destructor harmless.
  void shut() {
    if (cursor_ != nullptr) mdb_cursor_close(cursor_);
    cursor_ = nullptr;
    if (reader_ != nullptr) mdb_txn_abort(reader_);
    reader_ = nullptr;
    if (env_ != nullptr) mdb_env_close(env_);
    env_ = nullptr;
  }

  MDB_env* env_ = nullptr;
  MDB_dbi dbi_ = 0;
  MDB_txn* reader_ = nullptr;
  MDB_cursor* cursor_ = nullptr;
  MDB_cursor_op first_op_ = MDB_FIRST;
  MDB_cursor_op next_op_ = MDB_NEXT;
  bool started_ = false;
  std::string value_;
};

}  // namespace

std::unique_ptr<Store> make_lmdb_store() {
  return std::make_unique<LmdbStore>();
}

}  // namespace peer_bench
