// tests/recmgr/exports/record_model.h - the model of one dataset that
// the differential test runs beside the library: records, secondary index
// entries and notes in SQLite tables (keys as NOCASE text, which orders
// them as the engine does), key positions as key values, and the answer
// every operation must give, worked out from the documented behaviour.
//
// The dataset's layout is "X<m>$,&,X$*12,$": field 1 a string and key 1
// (values up to m bytes), field 2 a 32-bit number, field 3 a fixed string
// of 12 and key 3, field 4 a string (large values make multi-fragment
// records).
#ifndef ORDX_TESTS_RECMGR_EXPORTS_RECORD_MODEL_H
#define ORDX_TESTS_RECMGR_EXPORTS_RECORD_MODEL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/recmgr/exports/sqlite_db.h"

namespace recmgr::differential {

inline constexpr int kFixedWidth = 12;

// A host record as the model sees it. On a put: the host's fields (the
// fixed string as its 12 bytes). On a read: what decoding gives.
struct ModelRecord {
  std::string name;    // field 1 (`$`, key 1)
  int32_t number = 0;  // field 2 (`&`)
  std::string code;    // field 3 (`$*12`, key 3), always 12 bytes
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
std::string normalise_blanks(const std::string& text);
// Negative, 0 or positive; A-Z as a-z, bytes unsigned, shorter first.
int fold_compare(const std::string& a, const std::string& b);
// Whether the key found `f` passes the ODXGET condition `condition` (16 to
// 2048) against the key given `g`.
bool condition_passes(int condition, const std::string& f,
                      const std::string& g);

class RecordModel {
 public:
  // `key_length` as given to the create; `name_max` the m of the layout.
  RecordModel(int key_length, int name_max);

  std::string layout() const;
  const std::string& error() const { return db_.error(); }

  int put(const std::string& key, const ModelRecord& record, int16_t mode);
  int remove(const std::string& key);
  int bof(int key_number);
  int eof(int key_number);
  GetOutcome get(int key_number, int16_t flags, const std::string& key);
  int write_note(const std::string& name, const std::string& value);
  NoteOutcome read_note(const std::string& name);
  // What an open leaves: every position before its first key.
  void reopen();

  int64_t record_count();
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
  // The secondary values of a stored record for keys 1 and 3, or 16.
  int secondary_values(const ModelRecord& r, std::array<std::string, 2>& out);
  void update_secondary(const std::array<std::string, 2>& old_values,
                        const std::array<std::string, 2>& new_values,
                        bool had_old, bool add_new, const std::string& primary);
  std::optional<Hit> search(int key_number, const std::string& where,
                            const std::string& key, bool descending);
  int run_search(int key_number, int mode, const std::string& given, Hit& hit);
  int notes_used();

  SqliteDb db_;
  int key_length_;
  int name_max_;
  std::array<std::string, 4> positions_;  // by key number (0, 1, 3)
  int64_t note_order_ = 0;
};

}  // namespace recmgr::differential

#endif  // ORDX_TESTS_RECMGR_EXPORTS_RECORD_MODEL_H
