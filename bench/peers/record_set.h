// bench/peers/record_set.h - the records every store of the peer benchmark
// gets: N keys of 11 mixed-case letters and digits, distinct with letter
// case aside, 100-byte values that name their record, and the orders the
// workloads use (key order, three shuffles).
#ifndef ORDX_BENCH_PEERS_RECORD_SET_H
#define ORDX_BENCH_PEERS_RECORD_SET_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace peer_bench {

inline constexpr std::size_t kKeyBytes = 11;
inline constexpr std::size_t kValueBytes = 100;

// The order of keys in the record manager: A-Z compared as a-z, other
// bytes unsigned, a key that is a prefix of another first. Negative, 0 or
// positive as `a` sorts before, with or after `b`.
int compare_key_order(std::string_view a, std::string_view b);

// `key` with the letter case of every letter turned round.
std::string swap_letter_case(std::string_view key);

// Keys and values laid out back to back in the order a workload takes
// them, so that what it hands to a store and what it checks an answer
// against is read sequentially (no cache miss per record in the timing).
class OrderedRecords {
 public:
  OrderedRecords() = default;
  void add(std::string_view key, std::string_view value);

  std::size_t size() const { return bytes_.size() / kRowBytes; }
  std::string_view key(std::size_t j) const {
    return std::string_view(bytes_.data() + j * kRowBytes, kKeyBytes);
  }
  std::string_view value(std::size_t j) const {
    return std::string_view(bytes_.data() + j * kRowBytes + kKeyBytes,
                            kValueBytes);
  }

 private:
  static constexpr std::size_t kRowBytes = kKeyBytes + kValueBytes;
  std::vector<char> bytes_;
};

class RecordSet {
 public:
  // `n` records from a fixed seed: every run and every store sees the
  // same keys, values and orders.
  explicit RecordSet(std::size_t n);

  std::size_t size() const { return keys_.size(); }
  std::string_view key(std::size_t i) const { return keys_[i]; }
  std::string_view value(std::size_t i) const { return values_[i]; }
  // The key of record i in another letter case than stored.
  std::string_view other_case_key(std::size_t i) const {
    return other_case_[i];
  }

  // Record numbers in ascending key order.
  const std::vector<std::size_t>& key_order() const { return key_order_; }
  // Three unrelated shuffles: the random insert, lookup and delete orders.
  const std::vector<std::size_t>& insert_order() const { return insert_; }
  const std::vector<std::size_t>& lookup_order() const { return lookup_; }
  const std::vector<std::size_t>& delete_order() const { return delete_; }

  // The records in those orders, laid out for the workloads; the lookups
  // with their keys in the other letter case.
  const OrderedRecords& in_key_order() const { return in_key_order_; }
  const OrderedRecords& in_insert_order() const { return in_insert_order_; }
  const OrderedRecords& in_lookup_order() const { return in_lookup_order_; }
  const OrderedRecords& in_delete_order() const { return in_delete_order_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::string> other_case_;
  std::vector<std::string> values_;
  std::vector<std::size_t> key_order_;
  std::vector<std::size_t> insert_;
  std::vector<std::size_t> lookup_;
  std::vector<std::size_t> delete_;
  OrderedRecords in_key_order_;
  OrderedRecords in_insert_order_;
  OrderedRecords in_lookup_order_;
  OrderedRecords in_delete_order_;
};

}  // namespace peer_bench

#endif  // ORDX_BENCH_PEERS_RECORD_SET_H
