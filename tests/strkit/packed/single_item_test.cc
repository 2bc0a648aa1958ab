// tests/strkit/packed/single_item_test.cc - SS_STOREITEM, SS_FETCHITEM and
// SS_FETCHELEMENT: the shared item walk, the empty packed form, in-place and
// resizing stores, and every code of their failure table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/strkit/packed/packed_test_support.h"

namespace strkit::packed::testing {
namespace {

// Each helper wraps one export, making host strings for the layout and the type text and passing
// the item number by address.
class SingleItem : public PackedTest {
 protected:
  int16_t store(HSTR packed, const char* layout, int16_t item, const char* type,
                uintptr_t value) {
    return SS_STOREITEM(packed, str(layout), &item, str(type), value);
  }
  int16_t fetch(HSTR packed, const char* layout, int16_t item, const char* type,
                uintptr_t destination) {
    return SS_FETCHITEM(packed, str(layout), &item, str(type), destination);
  }
  // Takes a raw address of packed bytes instead of a host string handle.
  int16_t element(const void* data, const char* layout, int16_t item,
                  const char* type, uintptr_t destination) {
    return SS_FETCHELEMENT(data, str(layout), &item, str(type), destination);
  }
};

// Layout "%$%" holding 0x0201, "abc", 0x0403.
const std::string kThree =
    bytes_of({0x01, 0x02, 3, 0, 'a', 'b', 'c', 0x03, 0x04});

// An empty packed variable is first given the layout's empty form, with zero numbers and
// zero-length strings, and only then is the item stored. Storing 0x0102 in "%$" gives 02 01 00 00,
// while "hi" in "%$#" turns the 12-byte empty form into 14 bytes.
TEST_F(SingleItem, StoreIntoEmptyPackedStringGivesTheEmptyFormFirst) {
  const HSTR packed = str("");
  int16_t value = 0x0102;
  EXPECT_EQ(store(packed, "%$", 1, "%", addr(&value)), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({0x02, 0x01, 0, 0}));

  const HSTR second = str("");
  EXPECT_EQ(store(second, "%$#", 2, "$", str("hi")), SS_OK);
  EXPECT_EQ(text(second),
            bytes_of({0, 0, 2, 0, 'h', 'i', 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Bad layouts, items outside the layout and type mismatches are all refused before the empty form
// is made. Items outside the layout return SS_OK, and in every case the variable stays empty.
TEST_F(SingleItem, StoreIntoEmptyPackedStringRefusesBeforeMakingIt) {
  int16_t value = 7;
  struct Case {
    const char* layout;
    int16_t item;
    const char* type;
    int16_t expected;
    const char* note;
  };
  const Case cases[] = {
      {"%Q$", 1, "%", SS_BAD_LAYOUT, "the layout has a stop"},
      {"X5", 1, "%", SS_BAD_LAYOUT, "the layout has no bytes"},
      {"", 1, "%", SS_BAD_LAYOUT, "empty layout"},
      {"%$", 3, "%", SS_OK, "item past the end"},
      {"%$", 0, "%", SS_OK, "item 0"},
      {"%$", -1, "%", SS_OK, "negative item"},
      {"!$", 1, "&", SS_TYPE_MISMATCH, "type mismatch"},
      {"!$", 1, "", SS_TYPE_MISMATCH, "empty type text never matches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const HSTR packed = str("");
    EXPECT_EQ(store(packed, c.layout, c.item, c.type, addr(&value)),
              c.expected);
    EXPECT_EQ(HostStrLen(packed), 0) << "the variable stays empty";
  }
}

// A number of the same width is overwritten in place, 0x7F7E as 7E 7F, with no allocation,
// assignment or string creation counted by the hooks.
TEST_F(SingleItem, StoreNumberWorksInPlace) {
  const HSTR packed = str(kThree);
  int16_t value = 0x7F7E;
  OrdxHookReset();
  EXPECT_EQ(store(packed, "%$%", 3, "%", addr(&value)), SS_OK);
  EXPECT_EQ(text(packed),
            bytes_of({0x01, 0x02, 3, 0, 'a', 'b', 'c', 0x7E, 0x7F}));
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_GLOBAL_ALLOC), 0u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_STR_ASSIGN), 0u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_STR_CREATE), 0u);
}

// Empty type text is accepted here for a $ item, while elsewhere it gives SS_TYPE_MISMATCH for
// numeric items.
TEST_F(SingleItem, StoreTextOfTheSameLengthWorksInPlace) {
  const HSTR packed = str(kThree);
  const HSTR value = str("xyz");
  OrdxHookReset();
  EXPECT_EQ(store(packed, "%$%", 2, "", value), SS_OK);
  EXPECT_EQ(text(packed),
            bytes_of({0x01, 0x02, 3, 0, 'x', 'y', 'z', 0x03, 0x04}));
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_GLOBAL_ALLOC), 0u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_STR_ASSIGN), 0u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_STR_CREATE), 0u);
}

// The length prefix is rewritten and the following item moves: "abcde" makes kThree two bytes
// longer (11).
TEST_F(SingleItem, StoreTextOfAnotherLengthResizesTheString) {
  struct Case {
    std::string value;
    std::string expected;
    const char* note;
  };
  const Case cases[] = {
      {"abcde",
       bytes_of({0x01, 0x02, 5, 0, 'a', 'b', 'c', 'd', 'e', 0x03, 0x04}),
       "longer by 2"},
      {"q", bytes_of({0x01, 0x02, 1, 0, 'q', 0x03, 0x04}), "shorter by 2"},
      {"", bytes_of({0x01, 0x02, 0, 0, 0x03, 0x04}), "empty text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const HSTR packed = str(kThree);
    EXPECT_EQ(store(packed, "%$%", 2, "$", str(c.value)), SS_OK);
    EXPECT_EQ(text(packed), c.expected);
  }
}

// Handle 0 stores empty text, so the length becomes 0 and the four text bytes go (8 bytes become
// 4).
TEST_F(SingleItem, StoreEmptyTextIntoItemOfLengthFourShortensByFour) {
  const std::string before = bytes_of({4, 0, 'w', 'x', 'y', 'z', 9, 0});
  const HSTR packed = str(before);
  EXPECT_EQ(store(packed, "$%", 1, "$", 0), SS_OK) << "handle 0 is empty";
  EXPECT_EQ(HostStrLen(packed), before.size() - 4);
  EXPECT_EQ(text(packed), bytes_of({0, 0, 9, 0}));
}

// $*3 type text is accepted, and the stored item keeps all six characters with length 6.
TEST_F(SingleItem, StoreDoesNotEnforceTheFixedWidth) {
  const HSTR packed = str(bytes_of({0, 0}));
  EXPECT_EQ(store(packed, "$*3", 1, "$*3", str("longer")), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({6, 0, 'l', 'o', 'n', 'g', 'e', 'r'}));
}

// The value is the packed variable itself, so its five bytes as they were before the store become
// item 2's text: 01 00 'z', then 05 00 and the copy.
TEST_F(SingleItem, StoreTakesItsTextFromThePackedVariableItself) {
  const HSTR packed = str(bytes_of({1, 0, 'z', 0, 0}));
  EXPECT_EQ(store(packed, "$$", 2, "$", packed), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({1, 0, 'z', 5, 0, 1, 0, 'z', 0, 0}));
}

// Items past the end or behind a stop return SS_OK untouched, whereas bytes that run out before an
// item the layout has give SS_MALFORMED. Fetch returns SS_OK for that same case.
TEST_F(SingleItem, StoreRefusalsLeaveThePackedStringAlone) {
  int32_t value = 5;
  struct Case {
    std::string packed;
    const char* layout;
    int16_t item;
    const char* type;
    int16_t expected;
    const char* note;
  };
  const Case cases[] = {
      {bytes_of({0, 0, 0, 0, 0, 0}), "%!", 2, "&", SS_TYPE_MISMATCH,
       "! item with & type text"},
      {bytes_of({0, 0, 0, 0}), "%%", 3, "%", SS_OK, "item past the end"},
      {bytes_of({0, 0, 0, 0}), "%%Q%", 3, "%", SS_OK, "item behind a stop"},
      {bytes_of({0, 0, 0}), "%!", 2, "!", SS_MALFORMED,
       "bytes end inside the item"},
      {bytes_of({0, 0, 9, 0, 'a'}), "%$%", 3, "%", SS_MALFORMED,
       "a length passes the end"},
      {bytes_of({0, 0}), "%%", 2, "%", SS_MALFORMED,
       "bytes end before an item the layout has"},
      {bytes_of({0, 0}), "%%", 3, "%", SS_OK,
       "bytes end, item not in the layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const HSTR packed = str(c.packed);
    EXPECT_EQ(store(packed, c.layout, c.item, c.type, addr(&value)),
              c.expected);
    EXPECT_EQ(text(packed), c.packed);
  }
}

// Each failing memory or string operation turns the store into SS_MALFORMED, and kThree is left as
// it was. "abcdef" takes the growing path and "a" the shrinking one.
TEST_F(SingleItem, StoreFailuresOfMemoryAndStringsLeaveThePackedString) {
  struct Case {
    OrdxHookOp op;
    std::string value;
    const char* note;
  };
  const Case cases[] = {
      {ORDX_OP_GLOBAL_ALLOC, "abcdef", "longer: no block"},
      {ORDX_OP_GLOBAL_LOCK, "abcdef", "longer: block not locked"},
      {ORDX_OP_STR_ASSIGN, "abcdef", "longer: assignment fails"},
      {ORDX_OP_STR_CREATE, "a", "shorter: no string"},
      {ORDX_OP_STR_ASSIGN, "a", "shorter: assignment fails"},
      {ORDX_OP_STR_CHARS, "abc", "the packed bytes cannot be had"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const HSTR packed = str(kThree);
    const HSTR layout = str("%$%");
    const HSTR type = str("$");
    const HSTR value = str(c.value);
    int16_t item = 2;
    OrdxHookFail(c.op, 1, 1, 8);
    EXPECT_EQ(SS_STOREITEM(packed, layout, &item, type, value), SS_MALFORMED);
    OrdxHookReset();
    EXPECT_EQ(text(packed), kThree);
  }
}

// A failure while building the empty form also leaves the variable empty.
TEST_F(SingleItem, StoreIntoEmptyPackedStringFailsCleanly) {
  int16_t value = 1;
  const OrdxHookOp ops[] = {ORDX_OP_GLOBAL_ALLOC, ORDX_OP_GLOBAL_LOCK,
                            ORDX_OP_STR_ASSIGN};
  for (OrdxHookOp op : ops) {
    SCOPED_TRACE(op);
    const HSTR packed = str("");
    const HSTR layout = str("%$");
    const HSTR type = str("%");
    int16_t item = 1;
    OrdxHookFail(op, 1, 1, 8);
    EXPECT_EQ(SS_STOREITEM(packed, layout, &item, type, addr(&value)),
              SS_MALFORMED);
    OrdxHookReset();
    EXPECT_EQ(HostStrLen(packed), 0);
  }
}

// A number is copied to the address given; a text is assigned to the destination string.
TEST_F(SingleItem, FetchCopiesNumbersAndAssignsTexts) {
  const HSTR packed = str(kThree);
  int16_t number = 0;
  EXPECT_EQ(fetch(packed, "%$%", 3, "%", addr(&number)), SS_OK);
  EXPECT_EQ(number, 0x0403);
  const HSTR destination = str("previous text");
  EXPECT_EQ(fetch(packed, "%$%", 2, "$", destination), SS_OK);
  EXPECT_EQ(text(destination), "abc");
}

// An empty item empties a destination that holds text, but a destination already empty is not
// reassigned, and handle 0 is left as it is.
TEST_F(SingleItem, FetchOfAnEmptyItemEmptiesTheDestination) {
  const HSTR packed = str(bytes_of({0, 0}));
  const HSTR full = str("text");
  EXPECT_EQ(fetch(packed, "$", 1, "$", full), SS_OK);
  EXPECT_EQ(HostStrLen(full), 0);

  const HSTR empty = str("");
  OrdxHookReset();
  EXPECT_EQ(fetch(packed, "$", 1, "$", empty), SS_OK);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_STR_ASSIGN), 0u)
      << "a variable that holds no text is left alone";
  EXPECT_EQ(fetch(packed, "$", 1, "$", 0), SS_OK) << "handle 0 is left alone";
}

// Text that is not empty cannot go to handle 0, because no variable is created for it.
TEST_F(SingleItem, FetchOfTextIntoHandleZeroMakesNoVariable) {
  const HSTR packed = str(kThree);
  EXPECT_EQ(fetch(packed, "%$%", 2, "$", 0), SS_MALFORMED);
}

// The item's text replaces the packed variable it was read from.
TEST_F(SingleItem, FetchIntoThePackedVariableItself) {
  const HSTR packed = str(kThree);
  EXPECT_EQ(fetch(packed, "%$%", 2, "$", packed), SS_OK);
  EXPECT_EQ(text(packed), "abc");
}

// number starts as 0x5555 and must keep it in every row. {2, 0, 'a'} claims 2 bytes with only 1
// left, while {1, 2} under "%%" ends exactly where item 2 would begin, which ends the walk with
// SS_OK.
TEST_F(SingleItem, FetchRefusalsLeaveTheDestinationAlone) {
  struct Case {
    std::string packed;
    const char* layout;
    int16_t item;
    const char* type;
    int16_t expected;
    const char* note;
  };
  const Case cases[] = {
      {kThree, "%$%", 4, "%", SS_OK, "item past the end"},
      {kThree, "%$%", 0, "%", SS_OK, "item 0"},
      {kThree, "%$%", -3, "%", SS_OK, "negative item"},
      {kThree, "%$%", 3, "!", SS_TYPE_MISMATCH, "type mismatch"},
      {kThree, "%$%", 3, "", SS_TYPE_MISMATCH, "empty type text"},
      {bytes_of({1, 2, 3}), "%%", 2, "%", SS_MALFORMED,
       "bytes end inside the item"},
      {bytes_of({1, 2, 3}), "R2%", 2, "%", SS_MALFORMED,
       "bytes end inside the element"},
      {bytes_of({9, 0, 1}), "$%", 2, "%", SS_MALFORMED,
       "a length passes the end"},
      {bytes_of({1}), "$%", 2, "%", SS_MALFORMED, "no room for a length"},
      {bytes_of({2, 0, 'a'}), "$%", 2, "%", SS_MALFORMED,
       "a text one byte longer than what is left"},
      {bytes_of({1, 2}), "%%", 2, "%", SS_OK,
       "bytes end before an element: the walk ends"},
      {"", "%", 1, "%", SS_OK, "empty packed string"},
      {kThree, "%Q$%", 3, "%", SS_OK, "item behind a stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    int16_t number = 0x5555;
    EXPECT_EQ(fetch(str(c.packed), c.layout, c.item, c.type, addr(&number)),
              c.expected);
    EXPECT_EQ(number, 0x5555);
  }
}

// A stop does not spoil the items before it: item 1 reads as it does under "%", while item 2,
// behind the stop, leaves the destination as "kept".
TEST_F(SingleItem, FetchWithAStopSeesTheItemsBeforeIt) {
  const HSTR packed = str(kThree);
  int16_t plain = 0;
  int16_t stopped = 0;
  EXPECT_EQ(fetch(packed, "%", 1, "%", addr(&plain)), SS_OK);
  EXPECT_EQ(fetch(packed, "%Q$", 1, "%", addr(&stopped)), SS_OK);
  EXPECT_EQ(plain, 0x0201);
  EXPECT_EQ(stopped, plain);
  const HSTR destination = str("kept");
  EXPECT_EQ(fetch(packed, "%Q$", 2, "$", destination), SS_OK);
  EXPECT_EQ(text(destination), "kept");
}

// Handle 0 and a freed handle both count as a missing packed string.
TEST_F(SingleItem, FetchOfAMissingPackedStringIsMalformed) {
  int16_t number = 0;
  EXPECT_EQ(fetch(0, "%", 1, "%", addr(&number)), SS_MALFORMED);
  const HSTR gone = str("ab");
  free_str(gone);
  EXPECT_EQ(fetch(gone, "%", 1, "%", addr(&number)), SS_MALFORMED);
}

TEST_F(SingleItem, FetchAssignmentFailureIsMalformed) {
  const HSTR packed = str(kThree);
  const HSTR destination = str("old");
  const HSTR layout = str("%$%");
  const HSTR type = str("$");
  int16_t item = 2;
  OrdxHookFail(ORDX_OP_STR_ASSIGN, 1, 1, 8);
  EXPECT_EQ(SS_FETCHITEM(packed, layout, &item, type, destination),
            SS_MALFORMED);
  OrdxHookReset();
  EXPECT_EQ(text(destination), "old");
}

// Reading the bytes of kThree at an address gives the same results as SS_FETCHITEM on the
// variable.
TEST_F(SingleItem, FetchElementReadsPackedBytesAtAnAddress) {
  const std::vector<uint8_t> data(kThree.begin(), kThree.end());
  int16_t number = 0;
  EXPECT_EQ(element(data.data(), "%$%", 3, "%", addr(&number)), SS_OK);
  EXPECT_EQ(number, 0x0403);
  const HSTR destination = str("");
  EXPECT_EQ(element(data.data(), "%$%", 2, "$", destination), SS_OK);
  EXPECT_EQ(text(destination), "abc");
  EXPECT_EQ(element(data.data(), "%$%", 1, "&", addr(&number)),
            SS_TYPE_MISMATCH);
}

// Item 1 needs a read and fails on the null address; the others return SS_OK without touching it.
TEST_F(SingleItem, FetchElementOutsideTheLayoutReadsNothing) {
  int16_t number = 3;
  // A null address shows that no byte is read for these item numbers.
  EXPECT_EQ(element(nullptr, "%$%", 4, "%", addr(&number)), SS_OK);
  EXPECT_EQ(element(nullptr, "%$%", 0, "%", addr(&number)), SS_OK);
  EXPECT_EQ(element(nullptr, "%Q$", 2, "$", str("x")), SS_OK);
  // number stays 3 because none of these calls wrote to it.
  EXPECT_EQ(element(nullptr, "%$%", 1, "%", addr(&number)), SS_MALFORMED);
  EXPECT_EQ(number, 3);
}

// The block's 6 bytes bound the read: item 1 is 7, item 2 claims 9 bytes with only 2 left, and the
// destination keeps "kept".
TEST_F(SingleItem, FetchElementStaysInsideTheBlockItLiesIn) {
  // The block ends inside the string item: its length passes the end.
  uint8_t* block = record(6);
  std::memcpy(block, bytes_of({7, 0, 9, 0, 'a', 'b'}).data(), 6);
  const HSTR destination = str("kept");
  EXPECT_EQ(element(block, "%$", 2, "$", destination), SS_MALFORMED);
  EXPECT_EQ(text(destination), "kept");
  int16_t number = 0;
  // From block+4 the two bytes 'a' and 'b' form the little-endian number.
  EXPECT_EQ(element(block + 4, "%", 1, "%", addr(&number)), SS_OK);
  EXPECT_EQ(number, 'a' | ('b' << 8));
  EXPECT_EQ(element(block + 5, "%", 1, "%", addr(&number)), SS_MALFORMED)
      << "a number across the block's end";
}

// A numeric address inside a block is bounded by that block. Eight bytes from block+1 would pass
// its end, so nothing is written, and a store reading 8 bytes from block+4 fails the same way,
// leaving the packed string unchanged.
TEST_F(SingleItem, NumericVariablesInABlockAreBoundedByIt) {
  const HSTR packed = str(bytes_of({1, 2, 3, 4, 5, 6, 7, 8}));
  uint8_t* block = record(8);
  EXPECT_EQ(fetch(packed, "#", 1, "#", addr(block + 1)), SS_MALFORMED);
  EXPECT_EQ(block[1], 0) << "nothing written";
  EXPECT_EQ(fetch(packed, "#", 1, "#", addr(block)), SS_OK);
  EXPECT_EQ(block[7], 8);
  EXPECT_EQ(store(packed, "#", 1, "#", addr(block + 4)), SS_MALFORMED);
  EXPECT_EQ(text(packed), bytes_of({1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace strkit::packed::testing
