// Tests of ODXWRITENOTE and ODXREADNOTE through the export frame: names
// blank-normalised and matched without regard to case, the layout note
// hidden from reads, writes and the list, the counters of a note write, and
// bad arguments.
#include <gtest/gtest.h>

#include <string>

#include "recmgr/exports/ordinal_table.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/records/notes_info_fixture.h"

namespace recmgr::records::testing {
namespace {

// The layout note's name as four bytes with an explicit length; the tests only pass it, bare or
// padded with blanks, as a name the exports must never reach.
const std::string kLayoutName("\x04\x0F\x0E\x17", 4);
// With the key length of 10 given in SetUp, the stored layout note takes 20 bytes of the notes
// area, which the free-space arithmetic of the later tests counts on.
constexpr const char* kLayout = "X20$,%,X10$";

// Each test gets a fresh dataset whose notes area holds only the layout note, so a list starts
// empty.
class NoteExportsTest : public NotesInfoTest {
 protected:
  void SetUp() override {
    NotesInfoTest::SetUp();
    ds_ = make(10, kLayout);
  }

  // An empty name asks ODXREADNOTE for the comma-separated names with the layout note left out;
  // the code is dropped here, so an empty list shows as the untouched "?".
  std::string list() { return read_note(ds_, "").value; }

  // modificationCount and writeStamp as the file holds them after a flush.
  std::pair<uint32_t, uint32_t> counters() {
    // The flush comes first so that the map file's header holds every counted write; EXPECT rather
    // than ASSERT still lets the caller compare the pair.
    EXPECT_EQ(flush(ds_), 0);
    return {header_u32(format::kModificationCountOffset),
            header_u32(format::kWriteStampOffset)};
  }

  int16_t ds_ = 0;
};

TEST_F(NoteExportsTest, NamesAreStoredAndFoundBlankNormalised) {
  // Blanks at both ends of the name are trimmed and each inner run becomes one blank; the value is
  // stored exactly as passed.
  ASSERT_EQ(write_note(ds_, "  my   own  note ", "  kept  as is "), 0);
  const struct {
    const char* name;
    const char* note;
  } reads[] = {
      {"my own note", "normalised form"},
      {"MY OWN NOTE", "letter case ignored"},
      {"   my own    note", "padded and doubled again"},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.note);
    const NoteRead got = read_note(ds_, r.name);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.value, "  kept  as is ") << "values keep their blanks";
  }
  EXPECT_EQ(list(), "my own note");
  // Normalising collapses runs of blanks to one blank and never removes them, so the unspaced name
  // is a different note.
  EXPECT_EQ(read_note(ds_, "myownnote").code, ORD_NOT_FOUND);
}

TEST_F(NoteExportsTest, SecondWriteInOtherCaseReplacesValueAndKeepsName) {
  ASSERT_EQ(write_note(ds_, "Author", "first"), 0);
  ASSERT_EQ(write_note(ds_, "AUTHOR", "second"), 0);
  // The second write matches "Author" without regard to case and replaces only its value; the
  // stored name keeps the first write's spelling.
  EXPECT_EQ(list(), "Author");
  EXPECT_EQ(read_note(ds_, "author").value, "second");
}

TEST_F(NoteExportsTest, EmptyValueRemovesNoteOrFindsNone) {
  ASSERT_EQ(write_note(ds_, "A", "1"), 0);
  ASSERT_EQ(write_note(ds_, "B", "2"), 0);
  // The empty value removes the note, which is found without regard to case; removing it a second
  // time gives ORD_NOT_FOUND.
  EXPECT_EQ(write_note(ds_, "a", ""), 0);
  EXPECT_EQ(list(), "B");
  EXPECT_EQ(write_note(ds_, "A", ""), ORD_NOT_FOUND);
  EXPECT_EQ(read_note(ds_, "A").code, ORD_NOT_FOUND);
  // A value handle of 0 is the empty value as well.
  const HostText name("B");
  // This removes B as well, so the list that follows is empty.
  EXPECT_EQ(ODXWRITENOTE(&ds_, name.get(), 0), 0);
  const NoteRead none = read_note(ds_, "");
  EXPECT_EQ(none.code, ORD_NOT_FOUND);
  EXPECT_EQ(none.value, "?") << "the variable is not changed";
}

TEST_F(NoteExportsTest, ListLeavesOutLayoutNote) {
  const NoteRead only_layout = read_note(ds_, "");
  EXPECT_EQ(only_layout.code, ORD_NOT_FOUND) << "the layout note is alone";
  EXPECT_EQ(only_layout.value, "?");
  ASSERT_EQ(write_note(ds_, "A", "x"), 0);
  ASSERT_EQ(write_note(ds_, "B", "y"), 0);
  EXPECT_EQ(list(), "A,B");
  // A blanks-only name lists too (it is empty once normalised).
  EXPECT_EQ(read_note(ds_, "   ").value, "A,B");
  // So does a name handle of 0.
  const HostText out("?");
  // A name handle of 0 also gives the list, written into the output variable.
  EXPECT_EQ(ODXREADNOTE(&ds_, 0, out.get()), 0);
  EXPECT_EQ(text_of(out.get()), "A,B");
}

TEST_F(NoteExportsTest, LayoutNoteNameIsNeverReachedAsPassedOrPadded) {
  ASSERT_EQ(flush(ds_), 0);
  const Bytes before = notes_bytes();
  const auto counts = counters();
  const std::string names[] = {kLayoutName, "  " + kLayoutName,
                               kLayoutName + "   ", " " + kLayoutName + " "};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const NoteRead r = read_note(ds_, name);
    EXPECT_EQ(r.code, ORD_NOT_FOUND);
    EXPECT_EQ(r.value, "?");
    // An empty value, which would remove the note, is refused for this name just the same.
    EXPECT_EQ(write_note(ds_, name, "X9$"), ORD_BAD_PARAMETER_VALUE);
    EXPECT_EQ(write_note(ds_, name, ""), ORD_BAD_PARAMETER_VALUE);
  }
  ASSERT_EQ(flush(ds_), 0);
  EXPECT_EQ(notes_bytes(), before) << "the layout note is unchanged";
  EXPECT_EQ(counters(), counts) << "refused arguments count nothing";
}

TEST_F(NoteExportsTest, NameThatOnlyBeginsWithLayoutBytesIsOrdinary) {
  const std::string name = kLayoutName + "x";
  ASSERT_EQ(write_note(ds_, name, "v"), 0);
  EXPECT_EQ(read_note(ds_, name).value, "v");
  // Only a name equal to the layout name once its blanks are trimmed is guarded; any longer name
  // is an ordinary note.
  EXPECT_EQ(list(), name) << "listed whole, the layout note left out";
}

TEST_F(NoteExportsTest, BadNamesAndValuesAreRefused) {
  const std::string long_text(256, 'n');
  const std::string longest(255, 'n');
  const struct {
    std::string name;
    std::string value;
    int write_code;
    int read_code;
    const char* note;
  } cases[] = {
      {std::string("ab\0cd", 5), "v", ORD_BAD_PARAMETER_VALUE,
       ORD_BAD_PARAMETER_VALUE, "00h inside the name"},
      {std::string("\0", 1), "v", ORD_BAD_PARAMETER_VALUE,
       ORD_BAD_PARAMETER_VALUE, "00h alone"},
      {long_text, "v", ORD_BAD_PARAMETER_VALUE, ORD_BAD_PARAMETER_VALUE,
       "name of 256 bytes"},
      {"ok", long_text, ORD_BAD_PARAMETER_VALUE, ORD_NOT_FOUND,
       "value of 256 bytes"},
      {"", "v", ORD_BAD_PARAMETER_VALUE, ORD_NOT_FOUND, "empty name"},
      {"    ", "v", ORD_BAD_PARAMETER_VALUE, ORD_NOT_FOUND, "blanks-only name"},
      {longest, longest, 0, 0, "255 bytes each fit"},
  };
  // The rows share ds_ and run in order. For an empty or blanks-only name the read is a list, and
  // it gives ORD_NOT_FOUND because no note is stored yet; the last row's note is the only one that
  // gets stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(write_note(ds_, c.name, c.value), c.write_code);
    const NoteRead r = read_note(ds_, c.name);
    EXPECT_EQ(r.code, c.read_code);
    if (c.read_code == 0) {
      EXPECT_EQ(r.value, c.value);
    }
  }
  EXPECT_EQ(list(), longest) << "only the accepted note is stored";
}

TEST_F(NoteExportsTest, NullAndForeignArgumentsGiveCodes) {
  ASSERT_EQ(write_note(ds_, "A", "1"), 0);
  const HostText name("A");
  const HostText out("?");
  // Null by-reference dataset numbers.
  EXPECT_EQ(ODXWRITENOTE(nullptr, name.get(), name.get()),
            ORD_BAD_PARAMETER_VALUE);
  EXPECT_EQ(ODXREADNOTE(nullptr, name.get(), out.get()),
            ORD_BAD_PARAMETER_VALUE);
  // A missing output variable: 7 once the note was read, 1 before.
  EXPECT_EQ(ODXREADNOTE(&ds_, name.get(), 0), ORD_BAD_PARAMETER_VALUE);
  const HostText missing("none");
  EXPECT_EQ(ODXREADNOTE(&ds_, missing.get(), 0), ORD_NOT_FOUND);
  // A string handle that names no live string.
  HSTR dead = HostStrNew("gone", 4);
  HostStrFree(dead);
  EXPECT_EQ(ODXWRITENOTE(&ds_, dead, name.get()), ORD_BAD_FORMAT);
  EXPECT_EQ(ODXWRITENOTE(&ds_, name.get(), dead), ORD_BAD_FORMAT);
  EXPECT_EQ(ODXREADNOTE(&ds_, dead, out.get()), ORD_BAD_FORMAT);
  // The name is found, but putting the text into the freed output variable fails, so the code is
  // ORD_OUT_OF_MEMORY rather than ORD_BAD_FORMAT.
  EXPECT_EQ(ODXREADNOTE(&ds_, name.get(), dead), ORD_OUT_OF_MEMORY)
      << "the output variable cannot take the text";
  // Handles that are not open for this task.
  const int16_t zero = 0;
  EXPECT_EQ(ODXWRITENOTE(&zero, name.get(), name.get()),
            ORD_BAD_DATASET_NUMBER);
  // Under another current task ds_ belongs to no open dataset; the task goes back to 0 at once so
  // that later calls reach it again.
  SetCurrentTask(0x4321);
  EXPECT_EQ(ODXWRITENOTE(&ds_, name.get(), name.get()), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(ODXREADNOTE(&ds_, name.get(), out.get()), ORD_BAD_DATASET_NUMBER);
  SetCurrentTask(0);
  EXPECT_EQ(text_of(out.get()), "?");
  EXPECT_EQ(read_note(ds_, "A").value, "1") << "nothing was written";
  // The number is kept across the close so that it can be passed again once it no longer names an
  // open dataset.
  const int16_t closed = ds_;
  ASSERT_EQ(close(ds_), 0);
  EXPECT_EQ(ODXWRITENOTE(&closed, name.get(), name.get()),
            ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(ODXREADNOTE(&closed, name.get(), out.get()),
            ORD_BAD_DATASET_NUMBER);
}

TEST_F(NoteExportsTest, FullAreaRefusesWithNoRoomButCountsWrite) {
  // The layout note "13,X20$,%,X10$" takes 20 of 1011 free bytes; a note of
  // a 255-byte name and a 255-byte value takes 512.
  const std::string big(255, 'v');
  ASSERT_EQ(write_note(ds_, std::string(255, 'a'), big), 0);
  ASSERT_EQ(flush(ds_), 0);
  const Bytes before = notes_bytes();
  const auto [changes, stamp] = counters();
  // 1011 free minus 20 for the layout note minus 512 for the first note leaves 479 bytes, less
  // than the 512 that a second such note needs.
  EXPECT_EQ(write_note(ds_, std::string(255, 'b'), big), ORD_NO_ROOM);
  const auto after = counters();
  EXPECT_EQ(notes_bytes(), before) << "nothing changed in the area";
  // The refused write is still counted, unlike the refused arguments in the layout-note test.
  EXPECT_EQ(after.first, changes + 1) << "modificationCount";
  EXPECT_EQ(after.second, stamp + 1) << "writeStamp";
  // A removal of a missing note counts as well.
  EXPECT_EQ(write_note(ds_, "missing", ""), ORD_NOT_FOUND);
  EXPECT_EQ(counters().first, changes + 2);
  // 479 bytes are left; a note of 255 + 200 + 2 leaves 22, and growing its
  // value by 55 bytes is refused the same way.
  const std::string name(255, 'c');
  // 255 + 200 + 2 = 457 bytes leaves 479 - 457 = 22; growing the value to 255 bytes needs 55 more,
  // to 222 bytes exactly 22 more.
  ASSERT_EQ(write_note(ds_, name, std::string(200, 'w')), 0);
  EXPECT_EQ(write_note(ds_, name, big), ORD_NO_ROOM);
  EXPECT_EQ(read_note(ds_, name).value, std::string(200, 'w'));
  EXPECT_EQ(write_note(ds_, name, std::string(222, 'w')), 0)
      << "growth by exactly the free space fits";
}

TEST_F(NoteExportsTest, ShorterValueFreesDifferenceAndZeroesTail) {
  ASSERT_EQ(write_note(ds_, "N", std::string(200, 'x')), 0);
  ASSERT_EQ(write_note(ds_, "N", "short"), 0);
  ASSERT_EQ(flush(ds_), 0);
  const Bytes h = header();
  const int16_t used = format::load_i16(h, format::kNotesUsedOffset);
  // Layout note 20 bytes, N 1 + 5 + 2 = 8 bytes, the end byte: 29.
  EXPECT_EQ(used, 29);
  for (std::size_t i = format::kNotesOffset + used;
       i < format::kModificationCountOffset; ++i) {
    ASSERT_EQ(h[i], 0) << "header offset " << i;
  }
}

TEST_F(NoteExportsTest, NotesSurviveCloseAndReopen) {
  ASSERT_EQ(write_note(ds_, "Kept", "value 1"), 0);
  ASSERT_EQ(write_note(ds_, "Other", "value 2"), 0);
  ASSERT_EQ(close(ds_), 0);
  // An empty string from check() means the closed dataset checks sound.
  EXPECT_EQ(check(), "");
  ASSERT_EQ(open(ds_), 0);
  EXPECT_EQ(list(), "Kept,Other");
  EXPECT_EQ(read_note(ds_, "kept").value, "value 1");
}

TEST_F(NoteExportsTest, FailedAssignmentGivesOutOfMemory) {
  ASSERT_EQ(write_note(ds_, "A", "1"), 0);
  // The hook fails the string assignment that fills the output variable; it is reset at once so
  // that later calls run without it.
  OrdxHookFail(ORDX_OP_STR_ASSIGN, 1, 1, 8);
  const NoteRead r = read_note(ds_, "A");
  OrdxHookReset();
  EXPECT_EQ(r.code, ORD_OUT_OF_MEMORY);
  EXPECT_EQ(r.value, "?");
}

TEST_F(NoteExportsTest, DatasetThatMayNotBeWrittenRefusesWrites) {
  ASSERT_EQ(write_note(ds_, "A", "1"), 0);
  ASSERT_EQ(with_block(ds_, [](files::ControlBlock& cb) { cb.writable = 0; }),
            0);
  EXPECT_EQ(write_note(ds_, "A", "2"), ORD_ACCESS_DENIED);
  // The name is refused only after writability is checked, so even the layout name gets
  // ORD_ACCESS_DENIED here.
  EXPECT_EQ(write_note(ds_, kLayoutName, "2"), ORD_ACCESS_DENIED)
      << "writability is tested before the name";
  EXPECT_EQ(read_note(ds_, "A").value, "1") << "reads still work";
  ASSERT_EQ(with_block(ds_, [](files::ControlBlock& cb) { cb.writable = 1; }),
            0);
  EXPECT_EQ(write_note(ds_, "A", "2"), 0);
}

TEST_F(NoteExportsTest, ExportsAreInOrdinalTable) {
  // Each ordinal has to resolve to the very export function the tests call.
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXWRITENOTE),
            reinterpret_cast<void*>(&ODXWRITENOTE));
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXREADNOTE),
            reinterpret_cast<void*>(&ODXREADNOTE));
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXINFO),
            reinterpret_cast<void*>(&ODXINFO));
}

}  // namespace
}  // namespace recmgr::records::testing
