// bench/peers/record_set.cc - keys, values and orders of the peer
// benchmark's records.
#include "bench/peers/record_set.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <unordered_set>

#include "recmgr/format/key_order.h"

namespace peer_bench {
namespace {

// A fixed seed means every RecordSet of the same n, in any process, draws the same keys, then the
// same values, then the same three shuffles.
constexpr uint32_t kSeed = 20261213;
constexpr std::string_view kKeyAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kValueAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+";

std::string random_text(std::mt19937& rng, std::string_view alphabet,
                        std::size_t length) {
  // Picks an index from 0 to size - 1, so the alphabet must not be empty. Neither alphabet here
  // contains a blank.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length, ' ');
  for (char& c : text) c = alphabet[pick(rng)];
  return text;
}

// 100 bytes: the record number, then letters; no blank anywhere (a
// fixed-size string field pads with blanks).
std::string value_of(std::size_t i, std::mt19937& rng) {
  char head[24];
  // For i = 7 the head is "value-000000007-", so n = 16, and 84 random letters follow to make
  // kValueBytes = 100.
  const int n = std::snprintf(head, sizeof head, "value-%09zu-", i);
  return std::string(head, static_cast<std::size_t>(n)) +
         random_text(rng, kValueAlphabet,
                     kValueBytes - static_cast<std::size_t>(n));
}

std::vector<std::size_t> shuffled(std::size_t n, std::mt19937& rng) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

}  // namespace

// The key and the value are appended back to back with no separator. OrderedRecords' accessors
// find row j at j * (kKeyBytes + kValueBytes), so every key added must be exactly kKeyBytes long
// and every value exactly kValueBytes long.
void OrderedRecords::add(std::string_view key, std::string_view value) {
  bytes_.insert(bytes_.end(), key.begin(), key.end());
  bytes_.insert(bytes_.end(), value.begin(), value.end());
}

int compare_key_order(std::string_view a, std::string_view b) {
  return recmgr::format::compare_keys(a, b);
}

std::string swap_letter_case(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      // Only ASCII letters change; 'A' + 32 is 'a'. For example "aB3" becomes "Ab3", and digits
      // stay as they are.
      c = static_cast<char>(c + 32);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return out;
}

RecordSet::RecordSet(std::size_t n) {
  std::mt19937 rng(kSeed);
  std::unordered_set<std::string> taken;
  keys_.reserve(n);
  while (keys_.size() < n) {
    std::string key = random_text(rng, kKeyAlphabet, kKeyBytes);
    // A key made only of digits equals its swapped form and is drawn again. So every kept key
    // holds a letter, and its other-case lookup key differs from the stored key.
    if (swap_letter_case(key) == key) continue;  // no letter to turn round
    // A key is kept only when its folded_key form is not yet in `taken`. A colliding draw is
    // dropped, and the loop keeps drawing until keys_ holds n keys.
    if (taken
            .insert(recmgr::format::folded_key(
                {reinterpret_cast<const uint8_t*>(key.data()), key.size()}))
            .second)
      keys_.push_back(std::move(key));
  }
  values_.reserve(n);
  other_case_.reserve(n);
  // Values are drawn only after all keys, and the shuffles after the values. Reordering these
  // steps would change every record that follows in the rng stream.
  for (std::size_t i = 0; i < n; ++i) {
    values_.push_back(value_of(i, rng));
    other_case_.push_back(swap_letter_case(keys_[i]));
  }
  key_order_.resize(n);
  std::iota(key_order_.begin(), key_order_.end(), std::size_t{0});
  // The sort moves record numbers, not strings, so the keys_ and values_ of record i stay where
  // they are.
  std::sort(key_order_.begin(), key_order_.end(),
            [this](std::size_t a, std::size_t b) {
              return compare_key_order(keys_[a], keys_[b]) < 0;
            });
  // The three shuffles come one after another from the same rng, so they differ from each other.
  insert_ = shuffled(n, rng);
  lookup_ = shuffled(n, rng);
  delete_ = shuffled(n, rng);
  for (const std::size_t i : key_order_)
    in_key_order_.add(keys_[i], values_[i]);
  for (const std::size_t i : insert_)
    in_insert_order_.add(keys_[i], values_[i]);
  // Lookups carry other_case_ keys but the stored values, so a store must match keys regardless of
  // letter case to answer them.
  for (const std::size_t i : lookup_) {
    in_lookup_order_.add(other_case_[i], values_[i]);
  }
  for (const std::size_t i : delete_)
    in_delete_order_.add(keys_[i], values_[i]);
}

}  // namespace peer_bench
