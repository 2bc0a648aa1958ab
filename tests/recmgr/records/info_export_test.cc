// Tests of ODXINFO through the export frame: the information record of
// fresh and filled datasets, the layout string made or reused, records that
// lie outside memory, foreign handles, and layout notes that are missing or
// malformed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "recmgr/format/header_format.h"
#include "recmgr/format/notes_format.h"
#include "recmgr/layout/notes.h"
#include "tests/recmgr/records/notes_info_fixture.h"

namespace recmgr::records::testing {
namespace {

// The free note bytes of a fresh dataset: 1011 less the layout note, whose
// value is the key slot size, a comma and the layout.
int fresh_free_note_bytes(int key_length, const std::string& layout) {
  // Example: key length 10 and layout "X20$,%,X10$" give the value "13,X20$,%,X10$" of 14 bytes,
  // so 1011 - (4 + 14 + 2) = 991. A key length of 255 caps the number at 255.
  const std::string value =
      std::to_string(std::min(key_length + 3, 255)) + "," + layout;
  return 1011 - static_cast<int>(4 + value.size() + 2);
}

// Fixture with a by-value wrapper for ODXINFO and a helper that releases the layout string it
// returned.
class InfoExportTest : public NotesInfoTest {
 protected:
  static int info(int16_t ds, void* record) { return ODXINFO(&ds, record); }

  // Frees the layout string an ODXINFO call made in `record`.
  static void free_layout(Block& record) {
    HostStrFree(record.u32_at(ORD_INFO_LAYOUT));
    // Zeroing matters: a field still holding a freed handle makes the next ODXINFO fail with
    // ORD_OUT_OF_MEMORY, as LayoutStringThatCannotBeHadGivesOutOfMemory shows.
    record.set_u32(ORD_INFO_LAYOUT, 0);
  }
};

// Each case gets its own dataset. The reported key length is the layout note's number less 3, so
// 255, whose number is capped at 255, reports 252, the same as 252 itself.
TEST_F(InfoExportTest, FreshDatasetReportsItsShape) {
  const struct {
    int16_t key_length;
    const char* layout;
    int16_t reported;
    const char* note;
  } cases[] = {
      {10, "X20$,%,X10$", 10, "key length 10"},
      {255, "%", 252, "key length 255 reports 252"},
      {252, "$*4", 252, "252 itself"},
      {1, "x8$", 1, "layout kept as written"},
      {200, "X53$", 200, "largest index key slot"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string name = "d" + std::to_string(n++);
    const int16_t ds = make(c.key_length, c.layout, name);
    Block record(ORD_INFO_SIZE);
    // Bytes before the layout field are set to 0xEE, so each number read must have been written by
    // the call. The layout field stays 0, so a new string is made.
    std::fill(record.data(), record.data() + ORD_INFO_LAYOUT, uint8_t{0xEE});
    ASSERT_EQ(info(ds, record.data()), 0);
    EXPECT_EQ(record.u32_at(ORD_INFO_RECORDS), 0u);
    EXPECT_EQ(record.i16_at(ORD_INFO_PAGES_IN_USE), 1);
    EXPECT_EQ(record.i16_at(ORD_INFO_FREE_PAGES), 0);
    EXPECT_EQ(record.i16_at(ORD_INFO_KEY_LENGTH), c.reported);
    EXPECT_EQ(record.i16_at(ORD_INFO_PAGE_SIZE), 2048);
    EXPECT_EQ(record.i16_at(ORD_INFO_RESERVED), 0);
    EXPECT_EQ(record.i16_at(ORD_INFO_INITIAL_PAGES), 1);
    EXPECT_EQ(record.i16_at(ORD_INFO_GROWTH_PAGES), 1);
    EXPECT_EQ(record.i16_at(ORD_INFO_FREE_NOTE_BYTES),
              fresh_free_note_bytes(c.key_length, c.layout));
    EXPECT_EQ(text_of(record.u32_at(ORD_INFO_LAYOUT)), c.layout);
    free_layout(record);
    ASSERT_EQ(close(ds), 0);
  }
}

TEST_F(InfoExportTest, SecondCallReusesLayoutString) {
  const int16_t ds = make(10, "X20$,%,X10$");
  Block record(ORD_INFO_SIZE);
  ASSERT_EQ(info(ds, record.data()), 0);
  const HSTR made = record.u32_at(ORD_INFO_LAYOUT);
  ASSERT_NE(made, 0u);
  // Overwrites the string with junk so the second call must rewrite it. The live strings are
  // counted to show that no new one is created.
  ASSERT_EQ(HostStrSet(made, "junk", 4), 0);
  const uint32_t strings = OrdxLiveStrings();
  ASSERT_EQ(info(ds, record.data()), 0);
  EXPECT_EQ(record.u32_at(ORD_INFO_LAYOUT), made) << "the same variable";
  EXPECT_EQ(text_of(made), "X20$,%,X10$");
  EXPECT_EQ(OrdxLiveStrings(), strings) << "no new string";
  free_layout(record);
}

// 300 puts under "key 1000" to "key 1299", then every third key is deleted through its upper-case
// spelling, which ODXDELETE also finds: 100 go and 200 remain.
TEST_F(InfoExportTest, CountsFollowRecordsPagesAndNotes) {
  const int16_t ds = make(20, "$");
  Block var(4);
  for (int i = 0; i < 300; ++i) {
    const std::string key = "key " + std::to_string(1000 + i);
    const HostText k(key);
    const HostText value(std::string(40, char('a' + i % 26)));
    var.set_u32(0, value.get());
    const int16_t mode = ORD_PUT_ANY;
    // The block holds the host string handle of the single field of the "$" layout.
    ASSERT_EQ(ODXPUT(&ds, k.get(), var.data(), &mode), 0) << key;
  }
  for (int i = 0; i < 300; i += 3) {
    const HostText k("KEY " + std::to_string(1000 + i));
    ASSERT_EQ(ODXDELETE(&ds, k.get()), 0);
  }
  ASSERT_EQ(write_note(ds, "N", "12345"), 0);
  Block record(ORD_INFO_SIZE);
  ASSERT_EQ(info(ds, record.data()), 0);
  free_layout(record);
  // Flushes before reading the header so that its page counts match what ODXINFO reported.
  ASSERT_EQ(flush(ds), 0);
  const Bytes h = header();
  EXPECT_EQ(record.u32_at(ORD_INFO_RECORDS), 200u);
  EXPECT_EQ(record.u16_at(ORD_INFO_PAGES_IN_USE),
            format::load_u16(h, format::kPageCountOffset));
  EXPECT_GT(record.u16_at(ORD_INFO_PAGES_IN_USE), 1);
  EXPECT_EQ(record.u16_at(ORD_INFO_FREE_PAGES),
            format::load_u16(h, format::kFreePagesOffset));
  // The note N with value 12345 takes 1 + 5 + 2 = 8 more bytes of note space.
  EXPECT_EQ(record.i16_at(ORD_INFO_FREE_NOTE_BYTES),
            fresh_free_note_bytes(20, "$") - (1 + 5 + 2));
}

// Another task, handle 0, a null handle pointer and a closed handle are each refused, and the 0x5A
// bytes must come back unchanged.
TEST_F(InfoExportTest, ForeignClosedOrNullHandleLeavesRecordAlone) {
  const int16_t ds = make(10, "%");
  Block record(ORD_INFO_SIZE);
  std::fill(record.data(), record.data() + ORD_INFO_SIZE, uint8_t{0x5A});
  const Bytes before = record.copy();
  SetCurrentTask(0x4321);
  EXPECT_EQ(info(ds, record.data()), ORD_BAD_DATASET_NUMBER);
  SetCurrentTask(0);
  EXPECT_EQ(info(0, record.data()), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(ODXINFO(nullptr, record.data()), ORD_BAD_PARAMETER_VALUE);
  ASSERT_EQ(close(ds), 0);
  EXPECT_EQ(info(ds, record.data()), ORD_BAD_DATASET_NUMBER);
  EXPECT_EQ(record.copy(), before);
}

// Code 456 comes back when the record is not a whole ORD_INFO_SIZE bytes inside one memory block:
// null, on the stack, one byte short, or starting 7 bytes into a block only 6 bytes longer. None
// of these is written. Starting 6 bytes in leaves exactly enough room and succeeds.
TEST_F(InfoExportTest, RecordOutsideOneMemoryBlockIsRefused) {
  const int16_t ds = make(10, "%");
  std::array<uint8_t, ORD_INFO_SIZE> stack{};
  EXPECT_EQ(info(ds, nullptr), 456);
  EXPECT_EQ(info(ds, stack.data()), 456);
  EXPECT_EQ(stack, (std::array<uint8_t, ORD_INFO_SIZE>{}));
  Block small(ORD_INFO_SIZE - 1);
  EXPECT_EQ(info(ds, small.data()), 456) << "a block one byte short";
  EXPECT_EQ(small.copy(), Bytes(ORD_INFO_SIZE - 1, 0));
  Block wide(ORD_INFO_SIZE + 6);
  EXPECT_EQ(info(ds, wide.data() + 7), 456) << "23 bytes before the end";
  EXPECT_EQ(wide.copy(), Bytes(ORD_INFO_SIZE + 6, 0));
  ASSERT_EQ(info(ds, wide.data() + 6), 0) << "24 bytes before the end";
  EXPECT_EQ(wide.i16_at(6 + ORD_INFO_PAGE_SIZE), 2048);
  HostStrFree(wide.u32_at(6 + ORD_INFO_LAYOUT));
}

// When the layout string cannot be created, the numeric fields are still filled and the layout
// field stays 0.
TEST_F(InfoExportTest, LayoutStringThatCannotBeHadGivesOutOfMemory) {
  const int16_t ds = make(10, "%");
  Block record(ORD_INFO_SIZE);
  OrdxHookFail(ORDX_OP_STR_CREATE, 1, 1, 8);
  EXPECT_EQ(info(ds, record.data()), ORD_OUT_OF_MEMORY);
  OrdxHookReset();
  EXPECT_EQ(record.u32_at(ORD_INFO_LAYOUT), 0u);
  EXPECT_EQ(record.i16_at(ORD_INFO_PAGE_SIZE), 2048) << "numbers filled";
  EXPECT_EQ(record.i16_at(ORD_INFO_KEY_LENGTH), 10);
  // A field holding a handle of no live string cannot be assigned.
  const HSTR dead = HostStrNew("gone", 4);
  HostStrFree(dead);
  record.set_u32(ORD_INFO_LAYOUT, dead);
  EXPECT_EQ(info(ds, record.data()), ORD_OUT_OF_MEMORY);
  EXPECT_EQ(record.u32_at(ORD_INFO_LAYOUT), dead) << "the field is kept";
}

// Rewrites the layout note through the engine. The key length is the number before the comma less
// 3 and is read even when the rest is malformed: 13 gives 10, -4 gives -7, and no digits give 0 -
// 3 = -3.
TEST_F(InfoExportTest, MissingOrMalformedLayoutNoteIsReported) {
  const int16_t ds = make(10, "%");
  const auto set_layout_note = [&](const std::string& value) {
    ASSERT_EQ(
        with_block(ds,
                   [&](files::ControlBlock& cb) {
                     std::span<const char> v(value.data(), value.size());
                     EXPECT_EQ(
                         layout::write_note(cb, format::kLayoutNoteName, v), 0);
                   }),
        0);
  };
  const struct {
    std::string value;  // the layout note's value; empty: no note
    int code;
    int16_t key_length;  // 777: left as it was
    const char* note;
  } cases[] = {
      {"13", ORD_BAD_FORMAT, 10, "no comma"},
      {"13,", ORD_BAD_FORMAT, 10, "nothing after the comma"},
      {"-4,$", 0, -7, "a signed number"},
      {"x,$", 0, -3, "no digits read as 0"},
      {"", ORD_NOT_FOUND, 777, "no layout note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    set_layout_note(c.value);
    Block record(ORD_INFO_SIZE);
    (void)format::store_i16(record.bytes(), ORD_INFO_KEY_LENGTH, 777);
    EXPECT_EQ(info(ds, record.data()), c.code);
    EXPECT_EQ(record.i16_at(ORD_INFO_KEY_LENGTH), c.key_length);
    EXPECT_EQ(record.i16_at(ORD_INFO_PAGES_IN_USE), 1) << "numbers filled";
    if (c.code == 0) {
      EXPECT_EQ(text_of(record.u32_at(ORD_INFO_LAYOUT)), "$");
      free_layout(record);
    } else {
      EXPECT_EQ(record.u32_at(ORD_INFO_LAYOUT), 0u);
    }
  }
  // Without a layout note every note is the host's and is listed.
  ASSERT_EQ(write_note(ds, "A", "1"), 0);
  EXPECT_EQ(read_note(ds, "").value, "A");
}

}  // namespace
}  // namespace recmgr::records::testing
