// bench/peers/store.h - what the peer benchmark asks of every store it
// measures: a fresh store in a directory of its own, and one call per
// put, lookup, scan step and delete. Each store copies what it finds into
// buffers of its own, which stay valid until its next call.
#ifndef ORDX_BENCH_PEERS_STORE_H
#define ORDX_BENCH_PEERS_STORE_H

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace peer_bench {

// A call of a store that failed, with the store's own words.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;

  // Makes a new, empty store in the existing, empty directory `dir`.
  virtual void create(const std::string& dir) = 0;
  // Closes the store (its files stay in the directory).
  virtual void close() = 0;

  // Stores `value` under `key` (add or replace). False when refused.
  virtual bool put(std::string_view key, std::string_view value) = 0;
  // Finds `key` (any letter case); true with the value in `value`.
  virtual bool get(std::string_view key, std::string_view& value) = 0;
  // Deletes the record under `key`; false when there was none.
  virtual bool remove(std::string_view key) = 0;

  // A scan over every record in key order, forwards or backwards: begin,
  // then steps until one answers false (the end), then end.
  virtual void scan_begin(bool forwards) = 0;
  virtual bool scan_step(std::string_view& key, std::string_view& value) = 0;
  virtual void scan_end() = 0;
};

// The page size the record manager's stores make their datasets with:
// ORDX_BENCH_PAGE_SIZE in the environment (peer_bench --page-size sets it
// for its children), else 2048, the size ODXCREATE gives.
int ordx_page_size();

// The stores this build can measure, in the order of the table.
std::vector<std::string> store_names();

// The store of that name; null for a name this build does not know. A
// name "KIND/NAME" gives store NAME with the fault KIND (faulty_store.h),
// which no table lists.
std::unique_ptr<Store> make_store(const std::string& name);

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_STORE_H
