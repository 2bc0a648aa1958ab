// tests/recmgr/records/records_model.cc - the in-memory model of the
// record operations.
#include "tests/recmgr/records/records_model.h"

#include <algorithm>

namespace recmgr::records::testing {

namespace {

// Return codes the model expects from the exports. kSecondaryWithoutRecord is given only by get,
// only for key 1 or 3, when an index key names a primary key that has no record.
constexpr int kNotFound = 1;
constexpr int kUpdateViolation = 2;
constexpr int kInvalidKey = 6;
constexpr int kBadParameter = 7;
constexpr int kInvalidSecondary = 16;
constexpr int kSecondaryWithoutRecord = 345;
// The separator joins a secondary value and its primary key into one index key. Keys and values
// holding it are rejected, which keeps the split in search unambiguous.
constexpr char kSeparator = '\x01';

// A NUL or a separator anywhere makes the text unusable: in a primary or given key this gives
// kInvalidKey, in a name or city it gives kInvalidSecondary.
bool has_forbidden(const std::string& text) {
  return text.find('\0') != std::string::npos ||
         text.find(kSeparator) != std::string::npos;
}

// Case-insensitive prefix test. A text shorter than the prefix fails before folding. Example:
// "Smith" with prefix "sm" folds to "sm" == "sm", which is true.
bool starts_with_folded(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         fold(text.substr(0, prefix.size())) == fold(prefix);
}

// Maps the one condition bit of get's flags to a test of the found key f against the given key g.
// A value of 16, or any unlisted value, passes. Example: 256 with found "abc" and given "abd"
// passes, since "abc" sorts first.
bool condition_passes(int condition, const std::string& f,
                      const std::string& g) {
  const int c = fold_compare(f, g);
  switch (condition) {
    case 32:
      return c == 0;
    case 64:
      return starts_with_folded(f, g);
    case 128:
      return c != 0;
    case 256:
      return c < 0;
    case 512:
      return c > 0;
    case 1024:
      return c <= 0;
    case 2048:
      return c >= 0;
    default:
      return true;
  }
}

// True only for powers of two. Zero fails, which is why get replaces a zero mode or condition with
// its default before this test. Example: 6 & 5 = 4, so 6 fails.
bool single_bit(int v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Folds only ASCII A-Z; every other byte is kept as it is.
std::string fold(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Folds both sides, then compares the bytes as unsigned; when one text is a prefix of the other,
// the shorter sorts first. Example: "ABC" vs "abd" differ at index 2 ('c' < 'd'), giving -1; "ab"
// vs "ABC" match over 2 bytes, giving -1.
int fold_compare(const std::string& a, const std::string& b) {
  const std::string x = fold(a);
  const std::string y = fold(b);
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto p = static_cast<unsigned char>(x[i]);
    const auto q = static_cast<unsigned char>(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// A blank is skipped when nothing has been kept yet or the last kept byte is a blank; one trailing
// blank can remain and is dropped. Trace: "  X   Y " gives "X", "X ", "X Y", "X Y " and finally "X
// Y".
std::string normalize(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string RecordsModel::name_value(const ModelRecord& r) {
  return normalize(r.name);
}

std::string RecordsModel::city_value(const ModelRecord& r) {
  return normalize(r.city);
}

// Values that fold equal, such as a case-only change, leave the index untouched, so the stored
// letter case stays as first written. Empty values are never indexed, so a delete of an empty
// value also returns here.
void RecordsModel::update_index(SecondaryIndex& idx,
                                const std::string& old_value,
                                const std::string& new_value, bool had_old,
                                bool add_new, const std::string& primary) {
  if (fold_compare(old_value, new_value) == 0) return;
  if (had_old && !old_value.empty()) {
    idx.erase(old_value + kSeparator + primary);
  }
  if (add_new && !new_value.empty()) {
    const std::string key = new_value + kSeparator + primary;
    // The map's comparison is case-insensitive and emplace keeps an existing entry, so the entry
    // is erased first to store the new spelling.
    idx.erase(key);
    idx.emplace(key, Entry{new_value, primary});
  }
}

int RecordsModel::put(const std::string& raw_key, const ModelRecord& record,
                      int mode) {
  // Only the low three bits count. 0 and 4 mean any, 1 means add only, 2 means replace only; 3, 5,
  // 6 and 7 give kBadParameter. Higher bits are ignored: mode 8 gives bits 0 and acts as any.
  const int bits = mode & 7;
  if (bits != 0 && bits != 1 && bits != 2 && bits != 4) return kBadParameter;
  const int put_mode = bits == 4 ? 0 : bits;
  // The key is checked after normalizing, so "   " is empty and invalid, and "a  b" is stored as
  // "a b". The length limit of 12 also applies to the normalized text.
  const std::string key = normalize(raw_key);
  if (has_forbidden(raw_key) || key.empty() ||
      key.size() > static_cast<std::size_t>(kModelKeyLength)) {
    return kInvalidKey;
  }
  const auto old = records_.find(key);
  const bool had_old = old != records_.end();
  // These checks run in order (key, then the add or replace rule, then the secondary values). For
  // example, an existing key with a 13-byte name in mode 1 gives 2, not 16.
  if (put_mode == 1 && had_old) return kUpdateViolation;
  if (put_mode == 2 && !had_old) return kUpdateViolation;
  if (record.name.size() > kModelNameMax || has_forbidden(record.name) ||
      has_forbidden(normalize(record.city))) {
    return kInvalidSecondary;
  }
  // The counter moves only once every check has passed, so a failing put leaves both counters
  // unchanged.
  ++modificationCount_;
  const std::string old_name = had_old ? name_value(old->second) : "";
  const std::string old_city = had_old ? city_value(old->second) : "";
  // The record is erased and emplaced rather than assigned so that the stored key takes the new
  // letter case under the fold-ordered map.
  if (had_old) records_.erase(old);
  ModelRecord stored = record;
  stored.key = key;
  records_.emplace(key, stored);
  if (!had_old) ++recordCount_;
  update_index(names_, old_name, name_value(record), had_old, true, key);
  update_index(cities_, old_city, city_value(record), had_old, true, key);
  return 0;
}

// Uses the same key checks as put. A missing key gives kNotFound without touching the modification
// counter.
int RecordsModel::del(const std::string& raw_key) {
  const std::string key = normalize(raw_key);
  if (has_forbidden(raw_key) || key.empty() ||
      key.size() > static_cast<std::size_t>(kModelKeyLength)) {
    return kInvalidKey;
  }
  const auto old = records_.find(key);
  if (old == records_.end()) return kNotFound;
  ++modificationCount_;
  // Passing an empty new value with add_new false makes update_index only erase the old index key.
  update_index(names_, name_value(old->second), "", true, false, key);
  update_index(cities_, city_value(old->second), "", true, false, key);
  records_.erase(old);
  if (recordCount_ > 0) --recordCount_;
  return 0;
}

// For key 0, the stored primary keys are returned in fold order. For any other number, the value
// and primary key are joined by the separator, so equal values are ordered by primary key; numbers
// other than 1 read cities_.
std::vector<std::string> RecordsModel::index_keys(int key_number) const {
  std::vector<std::string> keys;
  if (key_number == 0) {
    for (const auto& [folded, r] : records_) keys.push_back(r.key);
    return keys;
  }
  const SecondaryIndex& idx = key_number == 1 ? names_ : cities_;
  for (const auto& [folded, e] : idx) {
    keys.push_back(e.value + kSeparator + e.primary);
  }
  return keys;
}

// The search of `mode` (1, 2, 4, 8) as the position rules say.
int RecordsModel::search(int key_number, int mode, const std::string& given,
                         std::string& found, std::string& primary) {
  // Works on a snapshot of the index. pos is this key's saved position in positions_, shared
  // between calls and moved by take.
  const std::vector<std::string> keys = index_keys(key_number);
  std::string& pos = position(key_number);
  const bool secondary = key_number != 0;
  // For a secondary key, take splits at the separator into value and primary; for key 0, found and
  // primary are both the whole key.
  const auto take = [&](const std::string& e) {
    pos = e;
    const std::size_t sep = e.find(kSeparator);
    found = secondary ? e.substr(0, sep) : e;
    primary =
        secondary ? (sep == std::string::npos ? "" : e.substr(sep + 1)) : e;
    return 0;
  };
  const auto first_above = [&](const std::string& p) -> const std::string* {
    for (const auto& e : keys) {
      if (fold_compare(e, p) > 0) return &e;
    }
    return nullptr;
  };
  const auto exact = [&](const std::string& p) -> const std::string* {
    for (const auto& e : keys) {
      if (fold_compare(e, p) == 0) return &e;
    }
    return nullptr;
  };
  switch (mode) {
    case 1: {
      // In equal mode pos becomes the given text even on failure, so a following next or previous
      // continues from it.
      const std::size_t longest = key_number == 0   ? kModelKeyLength
                                  : key_number == 1 ? kModelNameMax
                                                    : kModelCityWidth;
      if (given.empty() || given.size() > longest) return kInvalidKey;
      pos = given;
      // A secondary equal search takes the first index key above the value and accepts it only if
      // it begins with value plus separator. Example: "smith" finds "SMITH\x01k1". found is then
      // reset to the given text, not the stored case.
      const std::string* e = secondary ? first_above(given) : exact(given);
      if (e == nullptr ||
          (secondary && !starts_with_folded(*e, given + kSeparator))) {
        return kNotFound;
      }
      take(*e);
      found = given;
      return 0;
    }
    case 2: {
      if (const std::string* e = first_above(pos)) return take(*e);
      // On failure pos gets a first byte of 0xFF and keeps its tail, so it sorts after every key
      // with a lower first byte.
      pos = pos.empty() ? std::string("\xFF") : "\xFF" + pos.substr(1);
      return kNotFound;
    }
    case 4: {
      const std::string* last = nullptr;
      for (const auto& e : keys) {
        if (fold_compare(e, pos) < 0) last = &e;
      }
      if (last != nullptr) return take(*last);
      // With nothing below, pos is cleared, so a following next starts at the first key.
      pos.clear();
      return kNotFound;
    }
    default: {
      if (const std::string* e = exact(pos)) return take(*e);
      // A pos without a separator, as an equal search leaves it, is matched as a bare secondary
      // value against the first index key carrying that value.
      if (secondary && pos.find(kSeparator) == std::string::npos) {
        const std::string* e = first_above(pos);
        if (e != nullptr && starts_with_folded(*e, pos + kSeparator)) {
          return take(*e);
        }
      }
      return kNotFound;
    }
  }
}

ModelGet RecordsModel::get(int key_number, int flags,
                           const std::string& raw_key) {
  ModelGet out;
  // The low 4 bits give the mode, the bits 0xFF0 the condition, and 0x3000 the result bits.
  // Example: 0x2002 gives mode 2 (next), condition 16 and no record read.
  int mode = flags & 0xF;
  int condition = flags & 0xFF0;
  if (mode == 0) mode = 1;
  if (condition == 0) condition = 16;
  if (!single_bit(mode) || !single_bit(condition) ||
      (flags & 0x3000) == 0x3000 || (mode == 1 && condition != 16)) {
    out.code = kBadParameter;
    return out;
  }
  // Flag errors are checked before the key number, so bad flags with key 4 still give 7 through
  // the first test.
  if (!valid_key_number(key_number)) {
    out.code = kBadParameter;
    return out;
  }
  // The empty text passes here; only equal mode rejects it, inside search.
  if (has_forbidden(raw_key)) {
    out.code = kInvalidKey;
    return out;
  }
  const std::string given = normalize(raw_key);
  std::string found, primary;
  out.code = search(key_number, mode, given, found, primary);
  // On failure found and primary stay unset, which the test reads as the "?" the host variables
  // held.
  if (out.code != 0) return out;
  out.found = found;
  // The condition is tested after the move: the position has advanced and found is reported, but
  // primary is not. Example: next with condition 32 and given "b", landing on "c", gives 1 with
  // found "c".
  if (mode != 1 && !condition_passes(condition, found, given)) {
    out.code = kNotFound;
    return out;
  }
  out.primary = primary;
  // When the result bits are 0x2000, no record is looked up, so an index key with no record still
  // gives 0.
  if ((flags & 0x3000) == 0x2000) return out;
  const auto r = records_.find(primary);
  if (r == records_.end()) {
    out.code = key_number > 0 ? kSecondaryWithoutRecord : kNotFound;
    return out;
  }
  out.record = &r->second;
  return out;
}

// An empty position makes next start at the first key and previous find nothing.
int RecordsModel::bof(int key_number) {
  if (!valid_key_number(key_number)) return kBadParameter;
  position(key_number).clear();
  return 0;
}

int RecordsModel::eof(int key_number) {
  if (!valid_key_number(key_number)) return kBadParameter;
  // 254 bytes of 0xFF sort above every key whose first byte is lower, so a previous search then
  // takes the last such key.
  position(key_number) = std::string(254, '\xFF');
  return 0;
}

void RecordsModel::reopen() {
  // Records and counters survive the reopen; only the positions are lost, as the header comment of
  // the model says an open leaves them.
  for (std::string& p : positions_) p.clear();
}

}  // namespace recmgr::records::testing
