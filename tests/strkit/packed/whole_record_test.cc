// tests/strkit/packed/whole_record_test.cc - SS_STOREALL and SS_FETCHALL:
// record fields to packed items and back, $ arrays through their stride-2
// handles, record bounds, and every code of their failure lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/strkit/packed/packed_test_support.h"

namespace strkit::packed::testing {
namespace {

using WholeRecord = PackedTest;

// Copies exactly n record bytes into a std::string, so comparisons see every byte, including NUL
// and 0xEE fillers, with no terminator needed.
std::string field(const uint8_t* at, size_t n) {
  return std::string(reinterpret_cast<const char*>(at), n);
}

// A $*10 field packs as a two-byte length, low byte first, then the text without its trailing
// spaces: "AB" plus eight spaces gives 2, 0, 'A', 'B'. Overwriting the record with 'z' before the
// fetch shows that the fetch rewrites all ten bytes and pads with spaces again.
TEST_F(WholeRecord, FixedTextLosesTrailingSpacesAndGetsThemBack) {
  uint8_t* rec = record(10);
  std::memcpy(rec, "AB        ", 10);
  const HSTR packed = str("");
  const HSTR layout = str("$*10");
  EXPECT_EQ(SS_STOREALL(rec, layout, packed), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({2, 0, 'A', 'B'}));
  std::memset(rec, 'z', 10);
  EXPECT_EQ(SS_FETCHALL(packed, layout, rec), SS_OK);
  EXPECT_EQ(field(rec, 10), "AB        ");
}

TEST_F(WholeRecord, FixedTextKeepsEveryByteButTrailingSpaces) {
  struct Case {
    std::string field;
    std::string packed;
    const char* note;
  };
  // Only trailing 0x20 bytes are cut. A leading space, a tab, or a NUL before the spaces stays
  // part of the text and counts in the length.
  const Case cases[] = {
      {"    ", bytes_of({0, 0}), "only spaces: length 0"},
      {"abcd", bytes_of({4, 0, 'a', 'b', 'c', 'd'}), "no trailing space"},
      {std::string("a\0  ", 4), bytes_of({2, 0, 'a', 0}), "NUL is text"},
      {" a\t ", bytes_of({3, 0, ' ', 'a', '\t'}), "only 0x20 is dropped"},
  };
  // Each case gets a new 4-byte record and an empty packed string, so no earlier case's result can
  // leak into the next comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    uint8_t* rec = record(4);
    std::memcpy(rec, c.field.data(), 4);
    const HSTR packed = str("");
    EXPECT_EQ(SS_STOREALL(rec, str("$*4"), packed), SS_OK);
    EXPECT_EQ(text(packed), c.packed);
  }
}

// The $ field is a four-byte handle at offset 0, and % is the two bytes at offset 4. A zero handle
// packs as the empty item 0, 0, and the % bytes are copied as they are.
TEST_F(WholeRecord, StringFieldHoldingZeroStoresAnEmptyItem) {
  uint8_t* rec = record(6);
  rec[4] = 0x11;
  rec[5] = 0x22;
  const HSTR packed = str("");
  EXPECT_EQ(SS_STOREALL(rec, str("$%"), packed), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({0, 0, 0x11, 0x22}));
}

// A zero $ field receives a newly made string. adopt hands it to the fixture so it is freed, and
// the live count rises by exactly one.
TEST_F(WholeRecord, FetchIntoAZeroFieldCreatesTheString) {
  uint8_t* rec = record(4);
  const HSTR packed = str(bytes_of({3, 0, 'x', 'y', 'z'}));
  const HSTR layout = str("$");
  const uint32_t before = OrdxLiveStrings();
  EXPECT_EQ(SS_FETCHALL(packed, layout, rec), SS_OK);
  const HSTR made = adopt(handle_at(rec));
  ASSERT_NE(made, 0u);
  EXPECT_EQ(text(made), "xyz");
  EXPECT_EQ(OrdxLiveStrings(), before + 1);
}

// An empty item does not leave an empty string in the field. The string is freed, the field is set
// back to 0, and its data can no longer be had.
TEST_F(WholeRecord, FetchOfAnEmptyItemReleasesASingleString) {
  uint8_t* rec = record(4);
  const HSTR held = str("text");
  put_handle(rec, held);
  const HSTR packed = str(bytes_of({0, 0}));
  const HSTR layout = str("$");
  const uint32_t before = OrdxLiveStrings();
  EXPECT_EQ(SS_FETCHALL(packed, layout, rec), SS_OK);
  EXPECT_EQ(handle_at(rec), 0u);
  EXPECT_EQ(OrdxLiveStrings(), before - 1);
  EXPECT_EQ(HostStrData(held), nullptr);
}

// Layout: handles at offsets 0 and 4, then % at 8. Each array's items sit at its handle and its
// handle plus 2. The store walks first, first+2, second, second+2, then %; the unset second item
// packs as 0, 0. The fetch writes the new items back to the same four strings and puts 9 into
// rec[8].
TEST_F(WholeRecord, ArraysReachTheirStringsThroughStrideTwoHandles) {
  // R2A2$: two pieces of two strings each, then a % field.
  uint8_t* rec = record(10);
  const HSTR first = str_array(2);
  const HSTR second = str_array(2);
  set(first, "a");
  set(first + 2, "bc");
  set(second + 2, "d");
  put_handle(rec, first);
  put_handle(rec + 4, second);
  rec[8] = 7;
  const HSTR packed = str("");
  const HSTR layout = str("R2A2$%");
  EXPECT_EQ(SS_STOREALL(rec, layout, packed), SS_OK);
  EXPECT_EQ(text(packed),
            bytes_of({1, 0, 'a', 2, 0, 'b', 'c', 0, 0, 1, 0, 'd', 7, 0}));
  set(packed, bytes_of({0, 0, 1, 0, 'q', 2, 0, 'r', 's', 0, 0, 9, 0}));
  EXPECT_EQ(SS_FETCHALL(packed, layout, rec), SS_OK);
  EXPECT_EQ(text(first), "");
  EXPECT_EQ(text(first + 2), "q");
  EXPECT_EQ(text(second), "rs");
  EXPECT_EQ(text(second + 2), "") << "an array item is emptied, not released";
  // The array handle in the record is kept; only the strings it reaches are changed.
  EXPECT_EQ(handle_at(rec), first);
  EXPECT_EQ(rec[8], 9);
}

// A zero array handle is refused in both directions. The store fails without touching packed, and
// the fetch does not create strings the way a single zero $ field does.
TEST_F(WholeRecord, ArrayFieldHoldingZero) {
  uint8_t* rec = record(4);
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(rec, str("A2$"), packed), SS_BAD_LAYOUT)
      << "the second handle advanced from 0 is no variable";
  EXPECT_EQ(text(packed), "kept");
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 0, 'a', 0, 0})), str("A2$"), rec),
            SS_NULL_ARRAY_HANDLE);
  EXPECT_EQ(handle_at(rec), 0u);
}

// A layout that yields no packed item leaves packed with its old text; it is not emptied.
TEST_F(WholeRecord, StoreAllOfALayoutWithoutItemsChangesNothing) {
  uint8_t* rec = record(4);
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(rec, str("X5"), packed), SS_OK);
  EXPECT_EQ(text(packed), "kept");
}

// When the bytes run out exactly between two fields, the walk stops with SS_OK. Only the first %
// is written, and the last four bytes keep their 0xEE.
TEST_F(WholeRecord, FetchAllOfFewerItemsFillsTheLeadingFields) {
  uint8_t* rec = record(6);
  std::memset(rec, 0xEE, 6);
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 2})), str("%%%"), rec), SS_OK);
  EXPECT_EQ(field(rec, 6), bytes_of({1, 2, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// With three bytes for R3%, the first element takes 1, 2. The single byte left cannot make a
// second two-byte element, so the fetch gives SS_TYPE_MISMATCH, and the element written before it
// stays written.
TEST_F(WholeRecord, FetchAllShortInsideAnElementIsTooShort) {
  uint8_t* rec = record(6);
  std::memset(rec, 0xEE, 6);
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 2, 3})), str("R3%"), rec),
            SS_TYPE_MISMATCH);
  EXPECT_EQ(field(rec, 6), bytes_of({1, 2, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// Five bytes for two % fields: both fields are filled, and the one byte left over makes the result
// SS_MALFORMED.
TEST_F(WholeRecord, FetchAllOfMoreItemsFillsAllAndIsMalformed) {
  uint8_t* rec = record(4);
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 2, 3, 4, 5})), str("%%"), rec),
            SS_MALFORMED);
  EXPECT_EQ(field(rec, 4), bytes_of({1, 2, 3, 4}));
}

// A four-byte text does not fit a three-byte field, so the fetch fails before it writes anything
// to the field.
TEST_F(WholeRecord, FetchAllRefusesATextLongerThanItsField) {
  uint8_t* rec = record(3);
  std::memcpy(rec, "old", 3);
  EXPECT_EQ(
      SS_FETCHALL(str(bytes_of({4, 0, 'a', 'b', 'c', 'd'})), str("$*3"), rec),
      SS_TYPE_MISMATCH);
  EXPECT_EQ(field(rec, 3), "old") << "tested before the field is blanked";
}

// The same damage gives different codes depending on the field. For % and $*n it is
// SS_TYPE_MISMATCH, and for $ it is SS_MALFORMED. With %Q, the walk reaches Q only when bytes
// remain after the first field.
TEST_F(WholeRecord, FetchAllCodesForDamagedPackedStrings) {
  struct Case {
    std::string packed;
    const char* layout;
    int16_t expected;
    const char* note;
  };
  const Case cases[] = {
      {bytes_of({1}), "%", SS_TYPE_MISMATCH, "short number"},
      {bytes_of({1}), "$*4", SS_TYPE_MISMATCH, "$*n without a length"},
      {bytes_of({3, 0, 'a'}), "$*4", SS_TYPE_MISMATCH, "$*n length past end"},
      {bytes_of({1}), "$", SS_MALFORMED, "$ without a length"},
      {bytes_of({3, 0, 'a'}), "$", SS_MALFORMED, "$ length past the end"},
      {bytes_of({1, 2}), "%Q", SS_OK, "bytes end before the stop"},
      {bytes_of({1, 2, 3}), "%Q", SS_BAD_LAYOUT, "the layout stops"},
  };
  // Each case uses a new 8-byte record. Only the code is checked here, not what was written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    uint8_t* rec = record(8);
    EXPECT_EQ(SS_FETCHALL(str(c.packed), str(c.layout), rec), c.expected);
  }
}

TEST_F(WholeRecord, FetchAllReadsAPrivateCopyOfThePackedBytes) {
  // The packed variable is itself the record's first $ field: assigning it
  // must not change the bytes the walk reads next.
  uint8_t* rec = record(8);
  // Two items are packed: "x" for the first field, and "yz" for the second. After "x" has been
  // assigned to packed, the second item still comes from the bytes read before.
  const HSTR packed = str(bytes_of({1, 0, 'x', 2, 0, 'y', 'z'}));
  const HSTR other = str("");
  put_handle(rec, packed);
  put_handle(rec + 4, other);
  EXPECT_EQ(SS_FETCHALL(packed, str("$$"), rec), SS_OK);
  EXPECT_EQ(text(packed), "x");
  EXPECT_EQ(text(other), "yz");
}

// The record is 512 bytes, so 255 % fields (510 bytes) fit. An empty or 256-character layout is
// refused before packed changes. 255 fields pack to 255 × 2 = 510 bytes. A NUL after the first %
// leaves a one-field layout, so 2 bytes are packed and Q is never read.
TEST_F(WholeRecord, RecordLayoutMustHaveOneTo255Characters) {
  uint8_t* rec = record(512);
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(rec, str(""), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_STOREALL(rec, str(std::string(256, '%')), packed),
            SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHALL(packed, str(""), rec), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHALL(packed, str(std::string(256, '%')), rec),
            SS_BAD_LAYOUT);
  EXPECT_EQ(text(packed), "kept");
  EXPECT_EQ(SS_STOREALL(rec, str(std::string(255, '%')), packed), SS_OK);
  EXPECT_EQ(HostStrLen(packed), 510);
  EXPECT_EQ(SS_STOREALL(rec, str(std::string("%\0Q", 3)), packed), SS_OK)
      << "a NUL ends the layout";
  EXPECT_EQ(HostStrLen(packed), 2);
}

// A stack array and nullptr both fail with SS_MALFORMED. Neither the record nor packed is written.
TEST_F(WholeRecord, RecordMustLieInALiveBlock) {
  uint8_t stack_record[8] = {};
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(stack_record, str("%"), packed), SS_MALFORMED);
  EXPECT_EQ(SS_STOREALL(nullptr, str("%"), packed), SS_MALFORMED);
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 2})), str("%"), stack_record),
            SS_MALFORMED);
  EXPECT_EQ(stack_record[0], 0);
  EXPECT_EQ(text(packed), "kept");
}

// rec has two bytes left before its block ends. One % fits exactly and packs as 0, 0. Layouts
// needing more room (%% needs 4, a $ handle needs 4, $*3 needs 3) and the layout ! are refused
// here without touching packed. The %% fetch writes its first field before it fails.
TEST_F(WholeRecord, BlockEndBoundsTheRecordWalk) {
  uint8_t* block = record(8);
  uint8_t* rec = block + 6;  // two bytes before the end
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(rec, str("%"), packed), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({0, 0}));
  set(packed, "kept");
  EXPECT_EQ(SS_STOREALL(rec, str("!"), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_STOREALL(rec, str("%%"), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_STOREALL(rec, str("$"), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_STOREALL(rec, str("$*3"), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(text(packed), "kept");
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 2, 3, 4})), str("%%"), rec),
            SS_BAD_LAYOUT);
  EXPECT_EQ(field(rec, 2), bytes_of({1, 2})) << "fields before it are filled";
}

// A handle that has already been freed is refused by the store, and also by the fetch whether the
// item has text or is empty.
TEST_F(WholeRecord, InvalidHandleInARecordIsRefused) {
  uint8_t* rec = record(4);
  const HSTR gone = str("x");
  free_str(gone);
  put_handle(rec, gone);
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(rec, str("$"), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(text(packed), "kept");
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 0, 'a'})), str("$"), rec),
            SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({0, 0})), str("$"), rec), SS_BAD_LAYOUT);
  put_handle(rec, 0x1234);  // high word 0: never a variable
  EXPECT_EQ(SS_STOREALL(rec, str("$"), packed), SS_BAD_LAYOUT);
}

// When the packed handle is 0, no string is made for the result, and the call gives SS_MALFORMED.
TEST_F(WholeRecord, StoreAllIntoHandleZeroMakesNoVariable) {
  uint8_t* rec = record(2);
  EXPECT_EQ(SS_STOREALL(rec, str("%"), 0), SS_MALFORMED);
}

// Two 40,000-byte texts plus two length words come to 80,004 bytes, which is more than one string
// holds, so packed stays "kept". 65,531 + 2 = 65,533 is accepted, and 65,532 + 2 = 65,534 is
// refused.
TEST_F(WholeRecord, StoreAllRefusesMoreThanFitsOneString) {
  uint8_t* rec = record(8);
  const std::string big(40000, 'b');
  put_handle(rec, str(big));
  put_handle(rec + 4, str(big));
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(rec, str("R2$"), packed), SS_MALFORMED);
  EXPECT_EQ(text(packed), "kept");
  // 65,533 bytes is the largest: a 65,531-byte text and its length word.
  put_handle(rec, str(std::string(65531, 'c')));
  EXPECT_EQ(SS_STOREALL(rec, str("$"), packed), SS_OK);
  EXPECT_EQ(HostStrLen(packed), 65533);
  put_handle(rec, str(std::string(65532, 'c')));
  EXPECT_EQ(SS_STOREALL(rec, str("$"), packed), SS_MALFORMED);
}

TEST_F(WholeRecord, StoreAllFailuresLeaveThePackedString) {
  const OrdxHookOp ops[] = {ORDX_OP_GLOBAL_ALLOC, ORDX_OP_GLOBAL_LOCK,
                            ORDX_OP_STR_ASSIGN};
  // Each service in turn is made to fail once. Every failure gives SS_MALFORMED and leaves packed
  // as it was.
  for (OrdxHookOp op : ops) {
    SCOPED_TRACE(op);
    uint8_t* rec = record(6);
    put_handle(rec + 2, str("abc"));
    const HSTR packed = str("kept");
    const HSTR layout = str("%$");
    // The record's own lock in the extent check is the first lock.
    OrdxHookFail(op, op == ORDX_OP_GLOBAL_LOCK ? 2 : 1, 0, 8);
    EXPECT_EQ(SS_STOREALL(rec, layout, packed), SS_MALFORMED);
    // The hook is reset before packed is read back, so the check itself runs with no failure
    // armed.
    OrdxHookReset();
    EXPECT_EQ(text(packed), "kept");
  }
}

// With a zero field, no failing step may leave a string in the record. The first characters call
// goes to the layout, so nth 2 is the packed bytes.
TEST_F(WholeRecord, FetchAllFailuresGiveMalformed) {
  struct Case {
    OrdxHookOp op;
    uint32_t nth;
    const char* note;
  };
  const Case cases[] = {
      {ORDX_OP_GLOBAL_ALLOC, 1, "no block for the private copy"},
      {ORDX_OP_GLOBAL_LOCK, 1, "private copy not locked"},
      {ORDX_OP_GLOBAL_LOCK, 2, "record block not locked"},
      {ORDX_OP_STR_CHARS, 2, "packed bytes cannot be had (after the layout)"},
      {ORDX_OP_STR_CREATE, 1, "the new string cannot be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    uint8_t* rec = record(4);
    const HSTR packed = str(bytes_of({2, 0, 'h', 'i'}));
    const HSTR layout = str("$");
    OrdxHookFail(c.op, c.nth, 0, 8);
    EXPECT_EQ(SS_FETCHALL(packed, layout, rec), SS_MALFORMED);
    OrdxHookReset();
    EXPECT_EQ(handle_at(rec), 0u);
  }
  // When assigning to an existing string fails, the string keeps its old text and still belongs to
  // the record.
  uint8_t* rec = record(4);
  const HSTR held = str("old");
  put_handle(rec, held);
  const HSTR packed = str(bytes_of({2, 0, 'h', 'i'}));
  const HSTR layout = str("$");
  OrdxHookFail(ORDX_OP_STR_ASSIGN, 1, 0, 8);
  EXPECT_EQ(SS_FETCHALL(packed, layout, rec), SS_MALFORMED);
  OrdxHookReset();
  EXPECT_EQ(text(held), "old");
}

}  // namespace
}  // namespace strkit::packed::testing
