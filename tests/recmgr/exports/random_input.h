// tests/recmgr/exports/random_input.h - the random operations and
// arguments of the differential test, from a fixed seed: keys with blanks
// to normalise, letter-case twins, bytes above 7Fh (never a leading FFh)
// and lengths at and past the limits; records with shared secondary
// values, values that change in letter case only, and data long enough to
// take several fragments at the dataset's page size; note names and
// values of every length.
#ifndef ORDX_TESTS_RECMGR_EXPORTS_RANDOM_INPUT_H
#define ORDX_TESTS_RECMGR_EXPORTS_RANDOM_INPUT_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/recmgr/exports/model_layout.h"

namespace recmgr::differential {

enum class Operation {
  kPut,
  kDelete,
  kGet,
  kPosition,
  kWriteNote,
  kReadNote,
  kInfo,
};

// The arguments of one ODXGET.
struct GetRequest {
  int16_t key_number = 0;
  int16_t flags = 0;
  std::string key;
  bool pass_record = true;  // a record variable is given
};

class RandomInput {
 public:
  // Record lengths are drawn as parts of a page of `page_size` bytes.
  RandomInput(uint32_t seed, int key_length, int name_max, uint16_t page_size);

  // The next operation; a shrinking phase deletes more than it adds, so
  // that pages empty and are removed as well as split.
  Operation operation();
  void set_shrinking(bool shrinking) { shrinking_ = shrinking; }
  uint16_t page_size() const { return page_size_; }
  bool coin() { return chance(50); }
  // A primary key: mostly a stored key or one of the pool, in another
  // letter case and with blanks to normalise; now and then one that is
  // refused.
  std::string primary_key(RecordModel& model);
  ModelRecord record();
  int16_t put_mode();
  // A key number: 0, 1 or 3, and now and then one that names no key.
  int16_t key_number();
  GetRequest get_request(RecordModel& model);
  std::string note_name();
  std::string note_value();

 private:
  bool chance(int percent);
  int between(int low, int high);
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(between(0, int(items.size()) - 1))];
  }
  // A normalised text of `length` bytes over the key alphabet.
  std::string base_text(int length);
  // `text` with letters in random case and blanks added around it and
  // inside it (the same key once normalised).
  std::string variant(const std::string& text);
  std::string name_value();
  std::string code_value();
  std::string key_for(int16_t key_number, RecordModel& model);
  int16_t get_flags();

  std::mt19937 rng_;
  int key_length_;
  int name_max_;
  uint16_t page_size_;
  std::vector<std::string> keys_;
  std::vector<std::string> names_;
  std::vector<std::string> codes_;
  std::vector<std::string> note_names_;
  bool shrinking_ = false;
};

}  // namespace recmgr::differential

#endif  // ORDX_TESTS_RECMGR_EXPORTS_RANDOM_INPUT_H
