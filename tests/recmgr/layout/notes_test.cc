// Tests of the notes area: appending, replacing, removing, reading and
// listing notes in a dataset's header image, and damaged areas.
#include "recmgr/layout/notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/notes_format.h"
#include "tests/recmgr/layout/layout_fixture.h"

namespace recmgr::layout {
namespace {

using testing::Bytes;
using testing::chars;

class NotesTest : public testing::LayoutTest {
 protected:
  int write(const std::string& name, const std::string& value) {
    return write_note(*cb_, chars(name), chars(value));
  }

  // read_note into a list-sized buffer; the text read (or "" on failure).
  int read(const std::string& name, std::string& text) {
    // The buffer is prefilled with 'z' and length is preset to 99, so the checks below show what
    // read_note actually wrote.
    std::vector<char> out(format::kNoteListBufferSize, 'z');
    std::size_t length = 99;
    const int rc = read_note(*cb_, chars(name), out, length);
    text = rc == 0 ? std::string(out.data(), length) : std::string();
    if (rc == 0) {
      // A successful read must also put a NUL right after the text.
      EXPECT_EQ(out[length], '\0');
    }
    return rc;
  }

  std::string list() {
    std::string text;
    EXPECT_EQ(read("", text), 0);
    return text;
  }

  int16_t used() const {
    return format::load_i16(cb_->header, format::kNotesUsedOffset);
  }

  Bytes area(std::size_t n) const {
    return Bytes(cb_->header + format::kNotesOffset,
                 cb_->header + format::kNotesOffset + n);
  }

  // Invariant 3: nothing but zeros after notesUsed.
  void expect_zero_tail() const {
    for (std::size_t i = static_cast<std::size_t>(used());
         i < format::kNotesSize; ++i) {
      ASSERT_EQ(cb_->header[format::kNotesOffset + i], 0) << "offset " << i;
    }
  }

  std::unique_ptr<files::ControlBlock> cb_ = new_block(10);
};

// Each entry is a length byte, the name, a length byte and the value, and a zero end byte follows
// the last entry. "A"/"1" costs 4, "Bee"/"two" costs 8, and the end byte adds 1, giving 13.
TEST_F(NotesTest, NewNotesAreAppendedInOrderOfWriting) {
  EXPECT_EQ(check_notes(cb_->header), 0);
  EXPECT_EQ(write("A", "1"), 0);
  EXPECT_EQ(cb_->headerDirty, 1);
  EXPECT_EQ(write("Bee", "two"), 0);
  EXPECT_EQ(used(), 1 + 4 + 8);
  EXPECT_EQ(area(14),
            (Bytes{1, 'A', 1, '1', 3, 'B', 'e', 'e', 3, 't', 'w', 'o', 0, 0}));
  EXPECT_EQ(list(), "A,Bee");
  std::string text;
  EXPECT_EQ(read("bEE", text), 0);
  EXPECT_EQ(text, "two");
  expect_zero_tail();
  EXPECT_EQ(check_notes(cb_->header), 0);
}

// Writing under a name that differs only in case replaces the value but keeps the first spelling
// and the note's position in the list.
TEST_F(NotesTest, ReplaceKeepsTheFirstNamesCaseAndPlace) {
  ASSERT_EQ(write("Author", "Ann"), 0);
  ASSERT_EQ(write("Title", "T"), 0);
  EXPECT_EQ(write("AUTHOR", "Bartholomew"), 0);
  EXPECT_EQ(list(), "Author,Title");
  std::string text;
  EXPECT_EQ(read("author", text), 0);
  EXPECT_EQ(text, "Bartholomew");
  EXPECT_EQ(read("Title", text), 0);
  EXPECT_EQ(text, "T");
  // The total is 1 + (6 + 11 + 2) + (5 + 1 + 2) = 28.
  EXPECT_EQ(used(), 1 + (6 + 11 + 2) + (5 + 1 + 2));
  expect_zero_tail();
}

// Going from "long value" (10 bytes) to "s" frees 9 bytes. Note B moves down and the freed tail is
// zeroed.
TEST_F(NotesTest, ShorterValueFreesTheDifferenceAndZeroesIt) {
  ASSERT_EQ(write("A", "long value"), 0);
  ASSERT_EQ(write("B", "b"), 0);
  const int16_t before = used();
  EXPECT_EQ(write("a", "s"), 0);
  EXPECT_EQ(used(), before - 9);
  EXPECT_EQ(area(9), (Bytes{1, 'A', 1, 's', 1, 'B', 1, 'b', 0}));
  expect_zero_tail();
}

// Removing B shifts C down into the gap: 1 + 4 + 4 = 9 bytes used.
TEST_F(NotesTest, EmptyValueRemovesTheNoteAndClosesTheGap) {
  ASSERT_EQ(write("A", "1"), 0);
  ASSERT_EQ(write("B", "22"), 0);
  ASSERT_EQ(write("C", "3"), 0);
  EXPECT_EQ(write("b", ""), 0);
  EXPECT_EQ(list(), "A,C");
  EXPECT_EQ(area(9), (Bytes{1, 'A', 1, '1', 1, 'C', 1, '3', 0}));
  EXPECT_EQ(used(), 9);
  expect_zero_tail();
  std::string text;
  EXPECT_EQ(read("B", text), kOrdNotFound);
}

// Because headerDirty was cleared first, this shows that removing a missing note does not even
// mark the header dirty.
TEST_F(NotesTest, RemovingAMissingNoteFindsNothingAndChangesNothing) {
  ASSERT_EQ(write("A", "1"), 0);
  cb_->headerDirty = 0;
  const Bytes before = header_of(*cb_);
  EXPECT_EQ(write("B", ""), kOrdNotFound);
  EXPECT_EQ(header_of(*cb_), before);
  EXPECT_EQ(cb_->headerDirty, 0);
}

// One note with a 255-byte name and a 255-byte value takes 512 bytes. Of the 1012 capacity, 513
// are then used and 499 remain, which exactly fit 255 + 242 + 2. A refused write must leave the
// header byte for byte unchanged.
TEST_F(NotesTest, FullAreaRefusesWhatDoesNotFitAndStaysUnchanged) {
  const std::string name1(255, 'a'), name2(255, 'b'), name3(255, 'c');
  ASSERT_EQ(write(name1, std::string(255, 'v')), 0);  // 512 bytes
  EXPECT_EQ(used(), 513);
  const Bytes before = header_of(*cb_);
  EXPECT_EQ(write(name2, std::string(255, 'w')), kOrdNoRoom);
  EXPECT_EQ(header_of(*cb_), before);

  // 499 bytes are left: a note of exactly that size fills the area.
  ASSERT_EQ(write(name2, std::string(242, 'w')), 0);
  EXPECT_EQ(used(), format::kNotesCapacity);
  const Bytes full = header_of(*cb_);
  EXPECT_EQ(write("x", "y"), kOrdNoRoom);
  EXPECT_EQ(write(name2, std::string(243, 'w')), kOrdNoRoom);
  EXPECT_EQ(header_of(*cb_), full);
  // With the area full, a value of the same length still fits, and removing an absent name gives
  // kOrdNotFound rather than kOrdNoRoom.
  EXPECT_EQ(write(name1, std::string(255, 'V')), 0);  // same length fits
  EXPECT_EQ(write(name3, ""), kOrdNotFound);
  EXPECT_EQ(list(), name1 + "," + name2);

  // Shrinking the 255-byte value to 5 bytes frees 250 bytes.
  EXPECT_EQ(write(name1, "short"), 0);
  EXPECT_EQ(used(), format::kNotesCapacity - 250);
  expect_zero_tail();
  EXPECT_EQ(check_notes(cb_->header), 0);
}

// Names must be 1 to 255 bytes with no 00h, and values at most 255 bytes. A 00h in the name is
// refused even for a removal and for a read.
TEST_F(NotesTest, RefusedArgumentsChangeNothing) {
  ASSERT_EQ(write("A", "1"), 0);
  const struct {
    std::string name;
    std::string value;
    int expected;
    const char* note;
  } cases[] = {
      {"", "v", kOrdBadParameterValue, "empty name"},
      {std::string(256, 'n'), "v", kOrdBadParameterValue, "name of 256"},
      {"N", std::string(256, 'v'), kOrdBadParameterValue, "value of 256"},
      {std::string("a\0b", 3), "v", kOrdBadParameterValue, "00h in name"},
      {std::string("\0", 1), "", kOrdBadParameterValue, "00h name, remove"},
  };
  const Bytes before = header_of(*cb_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(write(c.name, c.value), c.expected);
    EXPECT_EQ(header_of(*cb_), before);
  }
  std::string text;
  EXPECT_EQ(read(std::string("A\0", 2), text), kOrdBadParameterValue);
}

// A dataset that is not writable refuses writes with kOrdAccessDenied and leaves the header
// untouched.
TEST_F(NotesTest, ReadOnlyDatasetRefusesWrites) {
  cb_->writable = 0;
  const Bytes before = header_of(*cb_);
  EXPECT_EQ(write("A", "1"), kOrdAccessDenied);
  EXPECT_EQ(header_of(*cb_), before);
}

// Names may hold any byte other than 00h, and values may hold 00h as well.
TEST_F(NotesTest, NoteNamesAndValuesMayHoldAnyOtherByte) {
  const std::string name = "\x01\x7F\xFF n";
  const std::string value("\x00\xFF\x20", 3);
  EXPECT_EQ(write(name, value), 0);
  std::string text;
  EXPECT_EQ(read(name, text), 0);
  EXPECT_EQ(text, value);
}

// Listing an empty area succeeds with length 0 and a lone NUL, even into a small buffer.
TEST_F(NotesTest, ListingAnEmptyAreaGivesTheEmptyText) {
  std::vector<char> out(4, 'z');
  std::size_t length = 7;
  EXPECT_EQ(read_note(*cb_, {}, out, length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(out[0], '\0');
  std::string text;
  EXPECT_EQ(read("A", text), kOrdNotFound);
}

// A 255-byte value needs kNoteValueBufferSize bytes including its NUL. A buffer one byte shorter
// is refused, and length is set to 0 with a NUL at the start instead of the text being cut.
TEST_F(NotesTest, TextThatDoesNotFitTheOutputIsRefusedInsideIt) {
  ASSERT_EQ(write("V", std::string(255, 'v')), 0);
  ASSERT_EQ(write("W", "w"), 0);
  // Exactly sized heap buffers, so that a write past them is caught.
  std::vector<char> value_buffer(format::kNoteValueBufferSize);
  std::size_t length = 0;
  EXPECT_EQ(read_note(*cb_, chars("V"), value_buffer, length), 0);
  EXPECT_EQ(length, 255u);
  std::vector<char> one_short(format::kNoteValueBufferSize - 1, 'z');
  EXPECT_EQ(read_note(*cb_, chars("V"), one_short, length),
            kOrdBadParameterValue);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(one_short[0], '\0');
  // An empty span is refused as well, since there is no room even for the NUL.
  std::vector<char> list_buffer(3, 'z');  // "V,W" needs 4 with its NUL
  EXPECT_EQ(read_note(*cb_, {}, list_buffer, length), kOrdBadParameterValue);
  EXPECT_EQ(list_buffer[0], '\0');
  list_buffer.resize(4);
  EXPECT_EQ(read_note(*cb_, {}, list_buffer, length), 0);
  EXPECT_EQ(std::string(list_buffer.data()), "V,W");
  EXPECT_EQ(read_note(*cb_, {}, std::span<char>(), length),
            kOrdBadParameterValue);
}

// "255," plus 250 characters is 254 bytes; it must be readable into a buffer of the control
// block's layoutText size.
TEST_F(NotesTest, LayoutNoteValueFitsTheLayoutBuffer) {
  // The longest layout note: "255," and a layout of 250 characters.
  const std::string value = "255," + std::string(250, '%');
  ASSERT_EQ(write_note(*cb_, format::kLayoutNoteName, chars(value)), 0);
  std::vector<char> out(files::kLayoutTextSize);
  std::size_t length = 0;
  EXPECT_EQ(read_note(*cb_, format::kLayoutNoteName, out, length), 0);
  EXPECT_EQ(std::string(out.data(), length), value);
}

// The area must have notesUsed of at least 1 and no more than a capacity of at most 1012, and its
// entries must end with a zero end byte placed exactly at notesUsed - 1. Any breach makes every
// operation return kOrdBadFile without touching the header.
TEST_F(NotesTest, DamagedAreaIsRefusedWithoutLeavingIt) {
  const struct {
    int16_t used;
    int16_t capacity;
    Bytes area;
    const char* note;
  } cases[] = {
      {0, 1012, {0}, "notesUsed 0"},
      {-5, 1012, {0}, "negative notesUsed"},
      {20, 10, {0}, "used above capacity"},
      {1, 1013, {0}, "capacity above 1012"},
      {1500, 2000, {0}, "both beyond the area"},
      {10, 1012, {255, 'a'}, "name runs past the end byte"},
      {10, 1012, {1, 'a', 250}, "value runs past the end byte"},
      {5, 1012, {1, 'a', 1, 'b', 7}, "end byte not zero"},
      {4, 1012, {1, 'a', 1, 'b', 0}, "entries end after notesUsed"},
      {8, 1012, {1, 'a', 1, 'b', 0}, "entries end before notesUsed"},
      {1012, 1012, Bytes(1012, 3), "no end byte anywhere"},
  };
  // Each case starts from a fresh block so that the damage from one case does not carry into the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    cb_ = new_block(10);
    (void)format::store_i16(cb_->header, format::kNotesUsedOffset, c.used);
    (void)format::store_i16(cb_->header, format::kNotesCapacityOffset,
                            c.capacity);
    std::copy(c.area.begin(), c.area.end(), cb_->header + format::kNotesOffset);
    const Bytes before = header_of(*cb_);
    EXPECT_EQ(check_notes(cb_->header), kOrdBadFile);
    EXPECT_EQ(write("A", "1"), kOrdBadFile);
    EXPECT_EQ(write("a", ""), kOrdBadFile);
    std::string text;
    EXPECT_EQ(read("a", text), kOrdBadFile);
    EXPECT_EQ(read("", text), kOrdBadFile);
    EXPECT_EQ(header_of(*cb_), before);
  }
}

// All 65536 byte pairs are checked: only 'A' to 'Z' fold onto 'a' to 'z', every other byte
// (including 80h and above) must match exactly, and names of different lengths never match.
TEST(NoteNames, MatchFoldsOnlyAsciiLettersOverAllByteValues) {
  const auto reference_fold = [](int c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  };
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char x = static_cast<char>(a);
      const char y = static_cast<char>(b);
      ASSERT_EQ(note_names_match({&x, 1}, {&y, 1}),
                reference_fold(a) == reference_fold(b))
          << a << " " << b;
    }
  }
  EXPECT_FALSE(note_names_match(chars("ab"), chars("abc")));
  EXPECT_TRUE(note_names_match(chars("Author"), chars("aUTHOR")));
}

// The stored layout note name is still recognised when padded with leading or trailing spaces
// (20h) only. Tabs, inner blanks, a trailing NUL or any other length do not match.
TEST(NoteNames, LayoutNoteNameIsRecognisedAfterBlankNormalisation) {
  const std::string layout_name = "\x04\x0F\x0E\x17";
  const struct {
    std::string name;
    bool expected;
    const char* note;
  } cases[] = {
      {layout_name, true, "as stored"},
      {"  " + layout_name, true, "leading blanks"},
      {layout_name + "   ", true, "trailing blanks"},
      {std::string(300, ' ') + layout_name, true, "long padding"},
      {"\x04\x0F \x0E\x17", false, "inner blank"},
      {"\x04\x0F\x0E", false, "three bytes"},
      {layout_name + "x", false, "five bytes"},
      {std::string("\x04\x0F\x0E\x17\0", 5), false, "NUL after it"},
      {"\t" + layout_name, false, "a tab is no blank"},
      {"", false, "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(is_layout_note_name(chars(c.name)), c.expected);
  }
}

}  // namespace
}  // namespace recmgr::layout
