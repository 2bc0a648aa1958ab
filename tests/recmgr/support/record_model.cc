// tests/recmgr/support/record_model.cc - the model's operations over
// its SQLite tables.
#include "tests/recmgr/support/record_model.h"

#include <algorithm>

namespace recmgr::testing {
namespace {

// Result codes the model gives back, compared with what the library returns. kOk is zero, so
// callers treat any non-zero code as the answer to return.
constexpr int kOk = 0, kNotFound = 1, kUpdateViolation = 2, kInvalidKey = 6,
              kBadParameter = 7, kNoRoom = 10, kInvalidSecondary = 16,
              kSecondaryWithoutRecord = 345;
// ODXGET modes live in the low four bits of the flags. Each mode is one bit, and get accepts
// exactly one of them.
constexpr int kEqual = 1, kNext = 2, kPrevious = 4, kCurrent = 8;
// Total bytes that notes may take. notes_used charges the layout note and every stored note
// against this.
constexpr int kNotesCapacity = 1012;
// Reserved name of the layout note, matched after trimming blanks. write_note refuses it and
// read_note reports it as not found.
const std::string kLayoutNoteName("\x04\x0F\x0E\x17", 4);

bool holds(const std::string& text, char c) {
  return text.find(c) != std::string::npos;
}

// Strips only the space byte, not tabs, from both ends. An empty or all-blank text gives "". For "
// ab c " the first kept byte is at 2 and the last at 5, so substr(2, 4) gives "ab c".
std::string trim_blanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool is_layout_note(const std::string& name) {
  return trim_blanks(name) == kLayoutNoteName;
}

}  // namespace

// Trimming runs first, so no leading space reaches the loop. A space is then dropped only when the
// byte kept before it is also a space: "  a   b " gives "a b".
std::string normalise_blanks(const std::string& text) {
  std::string out;
  for (char c : trim_blanks(text)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// Only A-Z fold, and bytes compare unsigned, so 80h to FFh sort after every ASCII letter. On a
// common prefix the shorter string is less: "AB" against "abc" gives -1.
int fold_compare(const std::string& a, const std::string& b) {
  const auto fold = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + 32 : u;
  };
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The condition is a single bit from 32 to 2048. Condition 16, and any other value, passes every
// key. Condition 64 is a prefix test: f "Smithson" passes against g "smith" because the first five
// folded bytes match.
bool condition_passes(int condition, const std::string& f,
                      const std::string& g) {
  const int order = fold_compare(f, g);
  switch (condition) {
    case 32:
      return order == 0;
    case 64:
      return f.size() >= g.size() &&
             fold_compare(f.substr(0, g.size()), g) == 0;
    case 128:
      return order != 0;
    case 256:
      return order < 0;
    case 512:
      return order > 0;
    case 1024:
      return order <= 0;
    case 2048:
      return order >= 0;
    default:
      return true;
  }
}

// The NOCASE collation makes key lookups and ordering ignore ASCII case. An idx entry is the
// value, a 01h byte and the primary key, so two records with equal values still get distinct
// entries. The seq column of note keeps the order in which notes were written.
RecordModel::RecordModel(const ModelShape& shape) : shape_(shape) {
  db_.exec(
      "CREATE TABLE rec(pk TEXT PRIMARY KEY COLLATE NOCASE, name BLOB,"
      " number INTEGER, code BLOB, notes BLOB);"
      "CREATE TABLE idx(keyno INTEGER, entry TEXT COLLATE NOCASE,"
      " value TEXT COLLATE NOCASE, pk TEXT, PRIMARY KEY(keyno, entry));"
      "CREATE TABLE note(seq INTEGER PRIMARY KEY,"
      " name TEXT UNIQUE COLLATE NOCASE, value BLOB);");
}

// For nameMax 20, numberType '&' and fixedWidth 8 this gives "X20$,&,X$*8,$".
std::string RecordModel::layout() const {
  std::string text("X");
  text += std::to_string(shape_.nameMax);
  text += "$,";
  text += shape_.numberType;
  text += ",X$*";
  text += std::to_string(shape_.fixedWidth);
  text += ",$";
  return text;
}

// Only keys 0, 1 and 3 exist. The -1 for any other number is turned into kBadParameter by every
// caller.
int RecordModel::max_length(int key_number) const {
  switch (key_number) {
    case 0:
      return shape_.keyLength;
    case 1:
      return shape_.nameMax;
    case 3:
      return shape_.fixedWidth;
    default:
      return -1;  // names no key
  }
}

// Expects a key already normalised by the caller. Field 2 is taken from the integer view of its
// column, and the other fields as raw bytes.
std::optional<ModelRecord> RecordModel::stored(const std::string& key) {
  const auto rows = db_.query(
      "SELECT name, number, code, notes FROM rec WHERE pk = ?", {key});
  if (rows.empty()) return std::nullopt;
  return ModelRecord{rows[0].text[0], static_cast<int32_t>(rows[0].number[1]),
                     rows[0].text[2], rows[0].text[3]};
}

// out[0] is the key 1 value from the name and out[1] the key 3 value from the code, each
// blank-normalised. A 01h byte is refused because it is the separator inside idx entries. An empty
// value is accepted and later produces no index entry.
int RecordModel::secondary_values(const ModelRecord& r,
                                  std::array<std::string, 2>& out) {
  // The fixed string is stored without its trailing blanks; that length is
  // what the key's limit is tested against.
  std::string code = r.code;
  while (!code.empty() && code.back() == ' ') code.pop_back();
  const std::string* raw[2] = {&r.name, &code};
  const int limits[2] = {shape_.nameMax, shape_.fixedWidth};
  for (int i = 0; i < 2; ++i) {
    if (static_cast<int>(raw[i]->size()) > limits[i] || holds(*raw[i], '\0') ||
        holds(*raw[i], '\x01')) {
      return kInvalidSecondary;
    }
    out[i] = normalise_blanks(*raw[i]);
  }
  return kOk;
}

// Index 0 is key 1 and index 1 is key 3. A value equal under fold_compare, which includes a change
// of case only, keeps its old entry. Otherwise the old entry goes only if a record existed, and
// the new one is added only when add_new is set and the value is non-empty.
void RecordModel::update_secondary(const std::array<std::string, 2>& old_values,
                                   const std::array<std::string, 2>& new_values,
                                   bool had_old, bool add_new,
                                   const std::string& primary) {
  const int64_t key_numbers[2] = {1, 3};
  for (int i = 0; i < 2; ++i) {
    if (fold_compare(old_values[i], new_values[i]) == 0) continue;
    if (had_old && !old_values[i].empty()) {
      db_.query("DELETE FROM idx WHERE keyno = ? AND entry = ?",
                {key_numbers[i], old_values[i] + '\x01' + primary});
    }
    if (add_new && !new_values[i].empty()) {
      db_.query("INSERT OR REPLACE INTO idx VALUES (?, ?, ?, ?)",
                {key_numbers[i], new_values[i] + '\x01' + primary,
                 new_values[i], primary});
    }
  }
}

int RecordModel::put(const std::string& key, const ModelRecord& record,
                     int mode) {
  // Only the low three bits count. Modes 0, 1, 2 and 4 pass; 3, 5, 6 and 7 give kBadParameter.
  const int m = mode & 7;
  if (m == 3 || m > 4) return kBadParameter;
  // These checks apply to the raw key before normalising: length over 255, or a 00h or 01h byte.
  if (key.size() > 255 || holds(key, '\0') || holds(key, '\x01')) {
    return kInvalidKey;
  }
  // The length limit is tested after normalising, so "  a  b " (7 bytes) counts as 3.
  const std::string g = normalise_blanks(key);
  if (g.empty() || static_cast<int>(g.size()) > shape_.keyLength) {
    return kInvalidKey;
  }
  const std::optional<ModelRecord> old = stored(g);
  // Mode 1 only adds a new record and mode 2 only replaces an existing one. Modes 0 and 4 do
  // either.
  if ((old && m == 1) || (!old && m == 2)) return kUpdateViolation;
  std::array<std::string, 2> old_values, new_values;
  // The old record passed these checks when it was stored, so the result code is not needed here.
  if (old) (void)secondary_values(*old, old_values);
  // The new values are checked before any table or the counter changes, so a failed put leaves the
  // model exactly as it was.
  if (const int rc = secondary_values(record, new_values); rc != 0) {
    return rc;
  }
  // The counter rises only once every check has passed.
  ++modifications_;
  db_.query("DELETE FROM rec WHERE pk = ?", {g});
  db_.query("INSERT INTO rec VALUES (?, ?, ?, ?, ?)",
            {g, Blob{record.name}, int64_t{record.number}, Blob{record.code},
             Blob{record.notes}});
  // When there was no old record, old_values stay empty and nothing is removed.
  update_secondary(old_values, new_values, old.has_value(), true, g);
  return kOk;
}

int RecordModel::remove(const std::string& key) {
  if (key.size() > 255 || holds(key, '\0') || holds(key, '\x01')) {
    return kInvalidKey;
  }
  const std::string g = normalise_blanks(key);
  if (g.empty() || static_cast<int>(g.size()) > shape_.keyLength) {
    return kInvalidKey;
  }
  const std::optional<ModelRecord> old = stored(g);
  if (!old) return kNotFound;
  ++modifications_;
  std::array<std::string, 2> old_values;
  (void)secondary_values(*old, old_values);
  // With add_new false, each non-empty old value differs from the empty new one, so its entry is
  // deleted and none is added.
  update_secondary(old_values, {}, true, false, g);
  db_.query("DELETE FROM rec WHERE pk = ?", {g});
  return kOk;
}

// An empty position sorts before every key, so the next kNext returns the first key.
int RecordModel::bof(int key_number) {
  if (max_length(key_number) < 0) return kBadParameter;
  positions_[key_number].clear();
  return kOk;
}

int RecordModel::eof(int key_number) {
  if (max_length(key_number) < 0) return kBadParameter;
  // The position becomes 254 FFh bytes, and kPrevious then searches for the greatest key below it.
  positions_[key_number] = std::string(254, '\xFF');
  return kOk;
}

// `where` is a column with its operator, spliced into the SQL while the key stays a bound
// parameter. Each operator and direction therefore gets its own cached statement. Key 0 selects pk
// three times so the Hit has the same shape for both tables. ORDER BY with LIMIT 1 returns the
// nearest key past the bound.
std::optional<RecordModel::Hit> RecordModel::search(int key_number,
                                                    const std::string& where,
                                                    const std::string& key,
                                                    bool descending) {
  const std::string order = descending ? " DESC" : "";
  std::vector<Row> rows;
  if (key_number == 0) {
    rows = db_.query("SELECT pk, pk, pk FROM rec WHERE " + where +
                         " ? ORDER BY pk" + order + " LIMIT 1",
                     {key});
  } else {
    rows = db_.query("SELECT entry, value, pk FROM idx WHERE keyno = ? AND " +
                         where + " ? ORDER BY entry" + order + " LIMIT 1",
                     {int64_t{key_number}, key});
  }
  if (rows.empty()) return std::nullopt;
  return Hit{rows[0].text[0], rows[0].text[1], rows[0].text[2]};
}

// Each key number keeps its own position, which holds the last entry found, so kNext and kPrevious
// continue from it.
int RecordModel::run_search(int k, int mode, const std::string& given,
                            Hit& hit) {
  std::string& position = positions_[k];
  std::optional<Hit> e;
  if (mode == kEqual) {
    if (given.empty() || static_cast<int>(given.size()) > max_length(k)) {
      return kInvalidKey;
    }
    // The position takes the given key even when nothing matches it.
    position = given;
    e = search(k, k == 0 ? "pk =" : "value =", given, false);
    // `found` reports the key as given, not the stored spelling.
    if (e) e->found = given;
  } else if (mode == kNext) {
    // Secondary keys step by entry (value, 01h, primary), so records sharing a value are visited
    // one at a time.
    e = search(k, k == 0 ? "pk >" : "entry >", position, false);
    if (!e) {
      // Past the last key: the position's first byte becomes FFh.
      if (position.empty()) position.push_back('\xFF');
      position[0] = '\xFF';
    }
  } else if (mode == kPrevious) {
    e = search(k, k == 0 ? "pk <" : "entry <", position, true);
    // Running off the front clears the position, back to before the first key.
    if (!e) position.clear();
  } else {
    // A secondary position without 01h was set by kEqual, bof or eof and is matched by value. A
    // position with 01h names one exact entry.
    const bool bare = k != 0 && !holds(position, '\x01');
    e = search(k,
               k == 0 ? "pk ="
               : bare ? "value ="
                      : "entry =",
               position, false);
  }
  if (!e) return kNotFound;
  // On success the position moves to the entry found.
  position = e->entry;
  hit = *e;
  return kOk;
}

// The low four bits are the mode (0 means kEqual), bits 4 to 11 the condition (0 means 16), and
// bits 12 and 13 the result choice. For example, 0x2102 gives mode 2, condition 256 and result
// 0x2000.
GetOutcome RecordModel::get(int key_number, int flags, const std::string& key) {
  int mode = flags & 0xF;
  if (mode == 0) mode = kEqual;
  int condition = flags & 0x0FF0;
  if (condition == 0) condition = 16;
  const int result = flags & 0x3000;
  // A power of two from 16 to 2048. For example, 0x30 has two bits set and fails.
  const bool single_condition = condition >= 16 && condition <= 2048 &&
                                (condition & (condition - 1)) == 0;
  // This rejects an unknown mode, several condition bits, both result bits together, and any
  // condition other than 16 combined with kEqual.
  if ((mode != kEqual && mode != kNext && mode != kPrevious &&
       mode != kCurrent) ||
      !single_condition || result == 0x3000 ||
      (condition != 16 && mode == kEqual)) {
    return {kBadParameter, {}, {}, {}};
  }
  if (key_number < 0 || max_length(key_number) < 0)
    return {kBadParameter, {}, {}, {}};
  // The key is validated even for modes that then search from the stored position instead.
  if (key.size() > 255 || holds(key, '\0') || holds(key, '\x01')) {
    return {kInvalidKey, {}, {}, {}};
  }
  const std::string g = normalise_blanks(key);
  Hit hit;
  if (const int rc = run_search(key_number, mode, g, hit); rc != 0) {
    return {rc, {}, {}, {}};
  }
  GetOutcome out;
  out.found = hit.found;
  // `found` is returned even when the condition fails.
  if (!condition_passes(condition, hit.found, g)) {
    out.code = kNotFound;
    return out;
  }
  out.primary = hit.primary;
  // Result 0x2000 asks for the primary key only, so the record is not read.
  if (result != 0x2000) {
    // An index entry whose record is gone gives 345; a primary key's entry
    // is the record, so there it is simply not found.
    out.record = stored(hit.primary);
    if (!out.record) {
      out.code = key_number > 0 ? kSecondaryWithoutRecord : kNotFound;
    }
  }
  return out;
}

// The layout note is charged as if stored: 1 byte, plus its name, its value and 2. Its value is
// the key length plus 3 (at most 255), a comma, then the layout text. With keyLength 10 and layout
// "X20$,&,X$*8,$", the value "13,X20$,&,X$*8,$" is 16 bytes, so the total is 1+4+16+2 = 23. Each
// stored note adds its name, its value and 2.
int RecordModel::notes_used() {
  const std::string layout_value =
      std::to_string(std::min(shape_.keyLength + 3, 255)) + "," + layout();
  int used =
      1 + static_cast<int>(kLayoutNoteName.size() + layout_value.size() + 2);
  for (const Row& r : db_.query("SELECT name, value FROM note")) {
    used += static_cast<int>(r.text[0].size() + r.text[1].size() + 2);
  }
  return used;
}

int RecordModel::free_note_bytes() { return kNotesCapacity - notes_used(); }

// The raw name is checked before normalising, so the layout name is refused whatever its blanks.
int RecordModel::write_note(const std::string& name, const std::string& value) {
  if (name.empty() || name.size() > 255 || value.size() > 255 ||
      holds(name, '\0') || is_layout_note(name)) {
    return kBadParameter;
  }
  const std::string n = normalise_blanks(name);
  if (n.empty()) return kBadParameter;
  const auto rows = db_.query("SELECT value FROM note WHERE name = ?", {n});
  // Free space is measured before any change, so it still includes the existing value's bytes.
  const int free = free_note_bytes();
  if (!rows.empty()) {
    if (value.empty()) {
      db_.query("DELETE FROM note WHERE name = ?", {n});
      return kOk;
    }
    // A replacement only needs room for its growth over the old value.
    if (static_cast<int>(value.size()) -
            static_cast<int>(rows[0].text[0].size()) >
        free) {
      return kNoRoom;
    }
    db_.query("UPDATE note SET value = ? WHERE name = ?", {Blob{value}, n});
    return kOk;
  }
  // An empty value for a note that does not exist is reported as not found.
  if (value.empty()) return kNotFound;
  // The cost of a new note is its name, its value and 2, the same sum notes_used adds.
  if (static_cast<int>(n.size() + value.size() + 2) > free) return kNoRoom;
  // note_order_ only increases, giving read_note's list its write order.
  db_.query("INSERT INTO note VALUES (?, ?, ?)",
            {++note_order_, n, Blob{value}});
  return kOk;
}

NoteOutcome RecordModel::read_note(const std::string& name) {
  // The reserved name is tested first, so it reads as a missing note rather than an error.
  if (name.size() <= 255 && is_layout_note(name)) return {kNotFound, {}};
  if (name.size() > 255 || holds(name, '\0')) return {kBadParameter, {}};
  const std::string n = normalise_blanks(name);
  // A blank or empty name lists all note names in write order, separated by commas. With no notes
  // the answer is kNotFound.
  if (n.empty()) {
    std::string list;
    for (const Row& r : db_.query("SELECT name FROM note ORDER BY seq")) {
      list += (list.empty() ? "" : ",") + r.text[0];
    }
    if (list.empty()) return {kNotFound, {}};
    return {kOk, list};
  }
  const auto rows = db_.query("SELECT value FROM note WHERE name = ?", {n});
  if (rows.empty()) return {kNotFound, {}};
  return {kOk, rows[0].text[0]};
}

void RecordModel::reopen() {
  // Only the positions are reset. Records, notes and the counter stay as they are.
  for (std::string& p : positions_) p.clear();
}

int64_t RecordModel::record_count() {
  const auto rows = db_.query("SELECT count(*) FROM rec");
  // -1 when the count query returned no row.
  return rows.empty() ? -1 : rows[0].number[0];
}

std::vector<std::pair<std::string, std::string>> RecordModel::keys(
    int key_number) {
  std::vector<std::pair<std::string, std::string>> out;
  // Secondary keys come back in entry order, that is by value and then by primary key.
  const auto rows =
      key_number == 0
          ? db_.query("SELECT pk, pk FROM rec ORDER BY pk")
          : db_.query(
                "SELECT value, pk FROM idx WHERE keyno = ? ORDER BY entry",
                {int64_t{key_number}});
  for (const Row& r : rows) out.emplace_back(r.text[0], r.text[1]);
  return out;
}

// The index is taken modulo the count, so any index picks a key. Index 7 with 3 records gives
// offset 1, the second key in pk order.
std::string RecordModel::stored_key(uint64_t index) {
  const int64_t n = record_count();
  if (n <= 0) return "";
  const auto rows =
      db_.query("SELECT pk FROM rec ORDER BY pk LIMIT 1 OFFSET ?",
                {static_cast<int64_t>(index % static_cast<uint64_t>(n))});
  return rows.empty() ? "" : rows[0].text[0];
}

}  // namespace recmgr::testing
