// tests/recmgr/support/record_model.h - the model of one dataset that the
// tests of the record operations run beside the library: records,
// secondary index entries and notes in SQLite tables (keys as NOCASE text,
// which orders them as the engine does), key positions as key values, the
// modification counter, and the answer every operation must give, worked
// out from the documented behaviour. It knows nothing of pages.
//
// The dataset's layout is "X<m>$,<n>,X$*<w>,$" (a ModelShape): field 1 a
// string and key 1 (values up to m bytes), field 2 a number of type n,
// field 3 a fixed string of w bytes and key 3, field 4 a string (large
// values make multi-fragment records).
#ifndef ORDX_TESTS_RECMGR_SUPPORT_RECORD_MODEL_H
#define ORDX_TESTS_RECMGR_SUPPORT_RECORD_MODEL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/recmgr/support/sqlite_db.h"

namespace recmgr::testing {

// The create's key length and the layout's sizes.
struct ModelShape {
  int keyLength = 0;      // as given to the create
  int nameMax = 0;        // m: the longest value of field 1
  char numberType = '&';  // n: '%' (16 bits) or '&' (32 bits)
  int fixedWidth = 0;     // w: the bytes of field 3
};

// A host record as the model sees it. On a put: the host's fields (the
// fixed string as its w bytes). On a read: what decoding gives.
struct ModelRecord {
  std::string name;    // field 1 (`X<m>$`, key 1)
  int32_t number = 0;  // field 2 (`%` or `&`)
  std::string code;    // field 3 (`X$*<w>`, key 3), always w bytes
  std::string notes;   // field 4 (`$`)

  bool operator==(const ModelRecord&) const = default;
};

// What one ODXGET must give. Unassigned outputs are nullopt.
struct GetOutcome {
  int code = 0;
  std::optional<std::string> found;
  std::optional<std::string> primary;
  std::optional<ModelRecord> record;
};

// What one ODXREADNOTE must give.
struct NoteOutcome {
  int code = 0;
  std::optional<std::string> value;
};

// The key rules, written from the documented behaviour.
// Leading and trailing blanks removed, inner runs of blanks made one.
std::string normalise_blanks(const std::string& text);
// Negative, 0 or positive; A-Z as a-z, bytes unsigned, shorter first.
int fold_compare(const std::string& a, const std::string& b);
// Whether the key found `f` passes the ODXGET condition `condition` (16 to
// 2048) against the key given `g`.
bool condition_passes(int condition, const std::string& f,
                      const std::string& g);

// Case-insensitive key order, as the library keeps its keys.
struct FoldLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return fold_compare(a, b) < 0;
  }
};

class RecordModel {
 public:
  explicit RecordModel(const ModelShape& shape);

  // The layout text of the shape, as the create is given it.
  std::string layout() const;
  // What the model's database reported last ("" while it works).
  const std::string& error() const { return db_.error(); }

  // ODXPUT with the host's key text and record, `mode` as the host wrote it.
  int put(const std::string& key, const ModelRecord& record, int mode);
  // ODXDELETE.
  int remove(const std::string& key);
  // ODXBOF and ODXEOF.
  int bof(int key_number);
  int eof(int key_number);
  // ODXGET through key 0, 1 or 3 (others give 7).
  GetOutcome get(int key_number, int flags, const std::string& key);
  int write_note(const std::string& name, const std::string& value);
  NoteOutcome read_note(const std::string& name);
  // What an open leaves: every position before its first key.
  void reopen();

  int64_t record_count();
  // The header's modificationCount: one for each put or delete that
  // changed the dataset.
  uint32_t modification_count() const { return modifications_; }
  int free_note_bytes();
  // The keys of `key_number` in order: (key found, primary key).
  std::vector<std::pair<std::string, std::string>> keys(int key_number);
  // A stored primary key picked by `index` modulo the count ("" if none).
  std::string stored_key(uint64_t index);

 private:
  struct Hit {
    std::string entry;  // the index key without its tag
    std::string found;
    std::string primary;
  };
  int max_length(int key_number) const;
  std::optional<ModelRecord> stored(const std::string& key);
  // The secondary values of a record for keys 1 and 3, or 16.
  int secondary_values(const ModelRecord& r, std::array<std::string, 2>& out);
  void update_secondary(const std::array<std::string, 2>& old_values,
                        const std::array<std::string, 2>& new_values,
                        bool had_old, bool add_new, const std::string& primary);
  std::optional<Hit> search(int key_number, const std::string& where,
                            const std::string& key, bool descending);
  int run_search(int key_number, int mode, const std::string& given, Hit& hit);
  int notes_used();

  SqliteDb db_;
  ModelShape shape_;
  std::array<std::string, 4> positions_;  // by key number (0, 1, 3)
  int64_t note_order_ = 0;
  uint32_t modifications_ = 0;
};

}  // namespace recmgr::testing

#endif  // ORDX_TESTS_RECMGR_SUPPORT_RECORD_MODEL_H
