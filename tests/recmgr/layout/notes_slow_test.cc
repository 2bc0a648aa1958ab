// Randomized test of the notes area against a plain model: long runs of
// additions, replacements and removals, with the area's invariants checked
// after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/layout/notes.h"
#include "tests/recmgr/layout/layout_fixture.h"

namespace recmgr::layout {
namespace {

using testing::chars;

// Notes as a list of {name, value} in order of first writing.
class NotesModel {
 public:
  // The model follows these rules: an empty value removes an existing note, or gives kOrdNotFound
  // if there is none. A replacement counts only the change in value size against the room. A new
  // note costs its name, its value and 2 length bytes.
  int write(const std::string& name, const std::string& value) {
    const auto it = find(name);
    const std::size_t used = this->used();
    if (it != notes_.end()) {
      if (value.empty()) {
        notes_.erase(it);
        return 0;
      }
      // For example, when the area is full, replacing a value with one of the same length still
      // fits, because the old size is subtracted first.
      if (used - it->second.size() + value.size() > format::kNotesSize) {
        return kOrdNoRoom;
      }
      it->second = value;
      return 0;
    }
    if (value.empty()) return kOrdNotFound;
    if (used + name.size() + value.size() + 2 > format::kNotesSize) {
      return kOrdNoRoom;
    }
    notes_.emplace_back(name, value);
    return 0;
  }

  // The count starts at 1 for the end byte. One note of 255-byte name and 255-byte value gives 1 +
  // 255 + 255 + 2 = 513.
  std::size_t used() const {
    std::size_t n = 1;
    for (const auto& [name, value] : notes_)
      n += name.size() + value.size() + 2;
    return n;
  }

  std::string list() const {
    std::string out;
    for (const auto& [name, value] : notes_) {
      out += (out.empty() ? "" : ",") + name;
    }
    return out;
  }

  const std::vector<std::pair<std::string, std::string>>& notes() const {
    return notes_;
  }

 private:
  // Names are looked up with the same note_names_match as the code under test, so the model folds
  // case exactly as it does.
  std::vector<std::pair<std::string, std::string>>::iterator find(
      const std::string& name) {
    return std::find_if(notes_.begin(), notes_.end(), [&](const auto& n) {
      return note_names_match(chars(n.first), chars(name));
    });
  }

  std::vector<std::pair<std::string, std::string>> notes_;
};

class NotesRandomTest : public testing::LayoutTest {};

std::string random_text(std::mt19937& rng, std::size_t length,
                        const std::string& alphabet) {
  std::string s(length, ' ');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

TEST_F(NotesRandomTest, AreaFollowsTheModelThroughLongRuns) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto cb = new_block(10);
    NotesModel model;
    for (int step = 0; step < 4000; ++step) {
      // Few distinct names, so that replacements and removals are common;
      // now and then long ones that fill the area.
      const bool big = rng() % 10 == 0;
      // Big names use only 'n' and 'N', so any two big names of the same length match once case is
      // folded. This forces replacements of notes of 200 to 255 bytes, which come close to filling
      // the area.
      const std::string name = big ? random_text(rng, 200 + rng() % 56, "nN")
                                   : random_text(rng, 1 + rng() % 3, "aAbB");
      // A quarter of the steps carry an empty value, which exercises both removal and the
      // kOrdNotFound path.
      const std::size_t value_length =
          rng() % 4 == 0 ? 0 : (big ? 100 + rng() % 156 : rng() % 40);
      const std::string value = random_text(rng, value_length, "xyz \x01");
      // Return codes must agree step by step, including kOrdNoRoom; the checks after it then
      // confirm that a refused write left the area as the model has it.
      ASSERT_EQ(write_note(*cb, chars(name), chars(value)),
                model.write(name, value))
          << "step " << step;
      ASSERT_EQ(check_notes(cb->header), 0);
      const auto used = static_cast<std::size_t>(
          format::load_i16(cb->header, format::kNotesUsedOffset));
      ASSERT_EQ(used, model.used());
      // Bytes past notesUsed must stay zero after every kind of step, including shrinking and
      // removal.
      for (std::size_t i = used; i < format::kNotesSize; ++i) {
        ASSERT_EQ(cb->header[format::kNotesOffset + i], 0);
      }
      char out[format::kNoteListBufferSize];
      std::size_t length = 0;
      // An empty name asks for the comma-separated list of names.
      ASSERT_EQ(read_note(*cb, {}, out, length), 0);
      ASSERT_EQ(std::string(out, length), model.list());
      for (const auto& [stored, expected] : model.notes()) {
        ASSERT_EQ(read_note(*cb, chars(stored), out, length), 0);
        ASSERT_EQ(std::string(out, length), expected);
      }
    }
  }
}

}  // namespace
}  // namespace recmgr::layout
