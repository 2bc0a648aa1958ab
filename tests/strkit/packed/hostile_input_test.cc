// tests/strkit/packed/hostile_input_test.cc - hostile arguments to the SS_
// exports: layout lengths, huge and wrapping counts, bad handles, null
// numbers and memory at the edge of its block. Each gets its code and no
// access outside memory (the sanitizer build watches the last part).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/strkit/packed/packed_test_support.h"

namespace strkit::packed::testing {
namespace {

using HostileInput = PackedTest;

TEST_F(HostileInput, NullByReferenceNumbersGiveMinusOne) {
  const HSTR packed = str(bytes_of({1, 2}));
  const HSTR layout = str("%");
  const HSTR type = str("%");
  int16_t number = 0;
  EXPECT_EQ(SS_STOREITEM(packed, layout, nullptr, type, addr(&number)),
            SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHITEM(packed, layout, nullptr, type, addr(&number)),
            SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHELEMENT(HostStrData(packed), layout, nullptr, type,
                            addr(&number)),
            SS_BAD_LAYOUT);
  EXPECT_EQ(SS_PIECEITEMNO(layout, nullptr), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_PIECESIZE(layout, nullptr), SS_BAD_LAYOUT);
  EXPECT_EQ(text(packed), bytes_of({1, 2}));
}

TEST_F(HostileInput, NullNumericVariablesGiveMinusOne) {
  const HSTR packed = str(bytes_of({1, 2}));
  const HSTR layout = str("%");
  const HSTR type = str("%");
  int16_t item = 1;
  EXPECT_EQ(SS_STOREITEM(packed, layout, &item, type, 0), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHITEM(packed, layout, &item, type, 0), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHELEMENT(HostStrData(packed), layout, &item, type, 0),
            SS_BAD_LAYOUT);
  const HSTR empty = str("");
  EXPECT_EQ(SS_STOREITEM(empty, layout, &item, type, 0), SS_BAD_LAYOUT);
  EXPECT_EQ(HostStrLen(empty), 0);
  EXPECT_EQ(text(packed), bytes_of({1, 2}));
}

TEST_F(HostileInput, LayoutsOfZero255And256Characters) {
  const std::string l255(255, '%');
  const std::string l256(256, '%');
  std::vector<uint8_t> bytes(512, 0x41);
  const HSTR packed = str(std::string(512, 'A'));
  int16_t number = 0;
  int16_t item = 256;
  struct Case {
    std::string layout;
    int16_t fetch;  // item 256
    int16_t count;
  };
  const Case cases[] = {{"", SS_OK, 0}, {l255, SS_OK, 255}, {l256, SS_OK, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.size());
    const HSTR layout = str(c.layout);
    const HSTR type = str("%");
    number = 0;
    EXPECT_EQ(SS_FETCHITEM(packed, layout, &item, type, addr(&number)),
              c.fetch);
    EXPECT_EQ(number, c.layout.size() == 256 ? 0x4141 : 0);
    EXPECT_EQ(SS_ITEMCOUNT(layout), c.count);
    EXPECT_EQ(SS_FETCHELEMENT(bytes.data(), layout, &item, type, addr(&number)),
              SS_OK);
  }
  uint8_t* rec = record(512);
  EXPECT_EQ(SS_STOREALL(rec, str(""), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_STOREALL(rec, str(l256), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHALL(packed, str(l256), rec), SS_BAD_LAYOUT);
  EXPECT_EQ(SS_FETCHALL(packed, str(l255), rec), SS_MALFORMED)
      << "512 bytes for 255 items: bytes left over";
  EXPECT_EQ(rec[509], 0x41);
  EXPECT_EQ(rec[510], 0) << "nothing past the layout's 510 bytes";
}

TEST_F(HostileInput, HugeAndWrappingCounts) {
  const HSTR small = str(bytes_of({0, 0, 0, 0}));
  int16_t number = 0;
  int16_t item = 32767;
  const HSTR type = str("$");
  // The walk stops where the bytes end, whatever the counts promise.
  EXPECT_EQ(
      SS_FETCHITEM(small, str("R65535A65535$"), &item, type, addr(&number)),
      SS_MALFORMED);
  EXPECT_EQ(
      SS_FETCHITEM(small, str("R65535A65535%"), &item, str("%"), addr(&number)),
      SS_MALFORMED);
  // The empty form of a huge layout cannot be one host string.
  const HSTR empty = str("");
  item = 1;
  EXPECT_EQ(SS_STOREITEM(empty, str("R65535A65535$"), &item, type, str("x")),
            SS_MALFORMED);
  EXPECT_EQ(HostStrLen(empty), 0);
  // R65537 wraps to 1: one item, one field.
  uint8_t* rec = record(2);
  rec[0] = 5;
  const HSTR packed = str("");
  EXPECT_EQ(SS_STOREALL(rec, str("R65537%"), packed), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({5, 0}));
  EXPECT_EQ(SS_ITEMCOUNT(str("R65537A65538%")), 2);
  // Fields of no record bytes: a size, never a walk of 4 billion items.
  EXPECT_EQ(SS_STOREALL(rec, str("R65535A65535$*0"), packed), SS_MALFORMED);
  EXPECT_EQ(SS_STOREALL(rec, str("R65535A65535%"), packed), SS_BAD_LAYOUT);
  EXPECT_EQ(
      SS_FETCHALL(str(std::string(10, '\0')), str("R65535A65535$*0"), rec),
      SS_TYPE_MISMATCH)
      << "five empty texts, then the bytes end inside the element";
  uint8_t* rec4 = record(4);
  EXPECT_EQ(SS_FETCHALL(str(std::string(10, '\0')), str("R65535A65535$"), rec4),
            SS_NULL_ARRAY_HANDLE);
  // 65535 pieces of a $ element over a 2-byte record.
  EXPECT_EQ(SS_FETCHALL(str(std::string(10, '\0')), str("R65535$"), rec),
            SS_BAD_LAYOUT);
}

TEST_F(HostileInput, BadStringHandles) {
  const HSTR gone = str("xy");
  free_str(gone);
  int16_t number = 0;
  int16_t item = 1;
  const HSTR layout = str("%$");
  const HSTR type = str("%");
  EXPECT_EQ(SS_FETCHITEM(gone, layout, &item, type, addr(&number)),
            SS_MALFORMED);
  EXPECT_EQ(SS_STOREITEM(gone, layout, &item, type, addr(&number)),
            SS_MALFORMED)
      << "an unknown packed variable cannot be assigned";
  EXPECT_EQ(SS_STOREITEM(0, layout, &item, type, addr(&number)), SS_MALFORMED)
      << "no variable to assign";
  const HSTR packed = str(bytes_of({1, 0, 2, 0, 'h', 'i'}));
  item = 2;
  EXPECT_EQ(SS_FETCHITEM(packed, layout, &item, type, gone), SS_MALFORMED);
  const uintptr_t wide = uintptr_t{1} << 40;
  EXPECT_EQ(SS_FETCHITEM(packed, layout, &item, type, wide), SS_MALFORMED);
  EXPECT_EQ(SS_STOREITEM(packed, layout, &item, type, wide), SS_MALFORMED);
  EXPECT_EQ(text(packed), bytes_of({1, 0, 2, 0, 'h', 'i'}));
  // An unknown layout handle reads as the empty layout.
  EXPECT_EQ(SS_ITEMCOUNT(gone), 0);
  EXPECT_EQ(SS_FETCHITEM(packed, gone, &item, type, addr(&number)), SS_OK);
}

TEST_F(HostileInput, PackedLengthWordsPointingFarAway) {
  const std::string packed_bytes = bytes_of({0xFF, 0xFF, 'a'});
  const HSTR packed = str(packed_bytes);
  const HSTR destination = str("kept");
  int16_t item = 1;
  const HSTR layout = str("$");
  const HSTR type = str("$");
  EXPECT_EQ(SS_FETCHITEM(packed, layout, &item, type, destination),
            SS_MALFORMED);
  EXPECT_EQ(SS_STOREITEM(packed, layout, &item, type, str("b")), SS_MALFORMED);
  uint8_t* block = record(3);
  std::memcpy(block, packed_bytes.data(), 3);
  EXPECT_EQ(SS_FETCHELEMENT(block, layout, &item, type, destination),
            SS_MALFORMED);
  uint8_t* rec = record(4);
  EXPECT_EQ(SS_FETCHALL(packed, layout, rec), SS_MALFORMED);
  EXPECT_EQ(text(destination), "kept");
  EXPECT_EQ(text(packed), packed_bytes);
}

TEST_F(HostileInput, RecordsAtTheVeryEndOfTheirBlock) {
  uint8_t* block = record(16);
  uint8_t* last = block + 15;
  const HSTR packed = str("kept");
  EXPECT_EQ(SS_STOREALL(last, str("%"), packed), SS_BAD_LAYOUT);
  *last = ' ';
  EXPECT_EQ(SS_STOREALL(last, str("$*1"), packed), SS_OK);
  EXPECT_EQ(text(packed), bytes_of({0, 0}));
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({1, 0, 'z'})), str("$*1"), last), SS_OK);
  EXPECT_EQ(*last, 'z');
  EXPECT_EQ(SS_FETCHALL(str(bytes_of({0, 0, 0, 0})), str("$*1$"), last),
            SS_BAD_LAYOUT)
      << "the $ handle field would pass the block";
  EXPECT_EQ(SS_STOREALL(block + 16, str("%"), packed), SS_MALFORMED)
      << "one past the end lies in no block";
}

}  // namespace
}  // namespace strkit::packed::testing
