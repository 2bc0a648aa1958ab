// tests/recmgr/records/records_model.h - an in-memory model of the record
// operations for the randomized tests: records under case-insensitive,
// blank-normalised primary keys, two secondary keys with their index keys
// (letter case as stored), each key's position, and the header counters.
// It knows nothing of pages: it states what the operations promise.
#ifndef ORDX_TESTS_RECMGR_RECORDS_RECORDS_MODEL_H
#define ORDX_TESTS_RECMGR_RECORDS_RECORDS_MODEL_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace recmgr::records::testing {

// The model's layout: name (key 1, up to 12), age, city (key 3, a fixed
// string of 6) and a data string of any length.
inline constexpr const char* kModelLayout = "X12$,%,X$*6,$";
inline constexpr int16_t kModelKeyLength = 12;
inline constexpr std::size_t kModelNameMax = 12;
inline constexpr std::size_t kModelCityWidth = 6;

// Keys compare as the engine orders them: A-Z as a-z, bytes unsigned, a
// shorter key first.
int fold_compare(const std::string& a, const std::string& b);
std::string fold(const std::string& text);
// Leading and trailing blanks removed, inner runs of blanks made one.
std::string normalize(const std::string& text);

struct FoldLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return fold_compare(a, b) < 0;
  }
};

struct ModelRecord {
  std::string key;   // the primary key as last written
  std::string name;  // the name as the host wrote it
  int16_t age = 0;
  std::string city;  // the 6 characters of the fixed field
  std::string data;
};

// What an ODXGET is expected to give.
struct ModelGet {
  int code = 0;
  std::optional<std::string> found;     // assigned key found, if any
  std::optional<std::string> primary;   // assigned primary key, if any
  const ModelRecord* record = nullptr;  // the record to be read, if any
};

class RecordsModel {
 public:
  // ODXPUT with the host's key text and record, `mode` as the host wrote it.
  int put(const std::string& raw_key, const ModelRecord& record, int mode);
  // ODXDELETE.
  int del(const std::string& raw_key);
  // ODXGET for key number 0, 1 or 3 (others give 7).
  ModelGet get(int key_number, int flags, const std::string& raw_key);
  // ODXBOF and ODXEOF.
  int bof(int key_number);
  int eof(int key_number);
  // What an open leaves: every position empty.
  void reopen();

  uint32_t record_count() const { return recordCount_; }
  uint32_t modification_count() const { return modificationCount_; }
  std::size_t size() const { return records_.size(); }
  // The stored index keys (without tag) of a key, in order.
  std::vector<std::string> index_keys(int key_number) const;

 private:
  struct Entry {
    std::string value;
    std::string primary;
  };
  using SecondaryIndex = std::map<std::string, Entry, FoldLess>;

  static bool valid_key_number(int key_number) {
    return key_number == 0 || key_number == 1 || key_number == 3;
  }
  SecondaryIndex& index(int key_number) {
    return key_number == 1 ? names_ : cities_;
  }
  std::string& position(int key_number) { return positions_[key_number]; }
  static std::string name_value(const ModelRecord& r);
  static std::string city_value(const ModelRecord& r);
  void update_index(SecondaryIndex& index, const std::string& old_value,
                    const std::string& new_value, bool had_old, bool add_new,
                    const std::string& primary);
  int search(int key_number, int mode, const std::string& given,
             std::string& found, std::string& primary);

  std::map<std::string, ModelRecord, FoldLess> records_;
  SecondaryIndex names_;
  SecondaryIndex cities_;
  std::string positions_[4];
  uint32_t recordCount_ = 0;
  uint32_t modificationCount_ = 0;
};

}  // namespace recmgr::records::testing

#endif  // ORDX_TESTS_RECMGR_RECORDS_RECORDS_MODEL_H
