// tests/strkit/packed/item_format_test.cc - the packed item string format:
// golden bytes written from the format table, and the format checker.
#include "strkit/packed/item_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/strkit/packed/packed_test_support.h"

namespace strkit::packed::testing {
namespace {

constexpr char kLayout[] = "%!&#@$$*3";

// Every type once, from the format table: little-endian numbers unchanged,
// strings as a length word and the text.
const std::string kGolden = bytes_of({
    0x34, 0x12,                                      // % 0x1234
    0x00, 0x00, 0xC0, 0x3F,                          // ! 1.5f
    0x04, 0x03, 0x02, 0x01,                          // & 0x01020304
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // # 2.0
    0x39, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // @ 12345
    0x02, 0x00, 'a',  'b',                           // $ "ab"
    0x03, 0x00, 'x',  'y',  'z',                     // $*3 "xyz"
});

using ItemFormat = PackedTest;

TEST_F(ItemFormat, StoreItemWritesTheGoldenBytes) {
  const HSTR packed = str("");
  const HSTR layout = str(kLayout);
  int16_t i16 = 0x1234;
  float f32 = 1.5f;
  int32_t i32 = 0x01020304;
  double f64 = 2.0;
  int64_t cur = 12345;
  const uintptr_t values[] = {addr(&i16), addr(&f32), addr(&i32), addr(&f64),
                              addr(&cur), str("ab"),  str("xyz")};
  const char* types[] = {"%", "!", "&", "#", "@", "$", "$*3"};
  for (int16_t item = 1; item <= 7; ++item) {
    SCOPED_TRACE(item);
    EXPECT_EQ(SS_STOREITEM(packed, layout, &item, str(types[item - 1]),
                           values[item - 1]),
              SS_OK);
  }
  EXPECT_EQ(text(packed), kGolden);
  EXPECT_EQ(
      check_packed_items(std::string_view(kLayout),
                         std::span<const uint8_t>(
                             reinterpret_cast<const uint8_t*>(kGolden.data()),
                             kGolden.size())),
      kPackedOk);
}

TEST_F(ItemFormat, StoreAllWritesTheGoldenBytes) {
  // The record: % ! & # @ fields, a $ handle field, a 3-byte $*3 field.
  uint8_t* rec = record(33);
  const int16_t i16 = 0x1234;
  const float f32 = 1.5f;
  const int32_t i32 = 0x01020304;
  const double f64 = 2.0;
  const int64_t cur = 12345;
  std::memcpy(rec + 0, &i16, 2);
  std::memcpy(rec + 2, &f32, 4);
  std::memcpy(rec + 6, &i32, 4);
  std::memcpy(rec + 10, &f64, 8);
  std::memcpy(rec + 18, &cur, 8);
  put_handle(rec + 26, str("ab"));
  std::memcpy(rec + 30, "xyz", 3);
  const HSTR packed = str("old");
  EXPECT_EQ(SS_STOREALL(rec, str(kLayout), packed), SS_OK);
  EXPECT_EQ(text(packed), kGolden);
}

TEST(ItemFormatCheck, FindsEachKindOfDamage) {
  struct Case {
    const char* layout;
    std::string bytes;
    int expected;
    const char* note;
  };
  const Case cases[] = {
      {"%$", bytes_of({0x34, 0x12, 0, 0}), kPackedOk, "whole"},
      {"%$", bytes_of({0x34, 0x12, 2, 0, 'a', 'b'}), kPackedOk, "whole"},
      {"%!$*5$", std::string(10, '\0'), kPackedOk, "empty packed form"},
      {"%$", bytes_of({0x34, 0x12}), kPackedTooShort, "no length word"},
      {"%$", bytes_of({0x34}), kPackedTooShort, "inside a number"},
      {"%$", bytes_of({0x34, 0x12, 5, 0, 'a'}), kPackedBadLength,
       "length passes the end"},
      {"%$", bytes_of({0x34, 0x12, 0, 0, 9}), kPackedTrailing,
       "a byte after the last item"},
      {"%Q$", bytes_of({0x34, 0x12}), kPackedLayoutStops, "layout stops"},
      {"", "", kPackedOk, "no items, no bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(
        check_packed_items(std::string_view(c.layout),
                           std::span<const uint8_t>(
                               reinterpret_cast<const uint8_t*>(c.bytes.data()),
                               c.bytes.size())),
        c.expected);
  }
}

TEST(ItemFormatCheck, RefusesMoreThanOneHostString) {
  const std::string big(kMaxPackedBytes + 1, '\0');
  EXPECT_EQ(check_packed_items(
                std::string_view("$"),
                std::span<const uint8_t>(
                    reinterpret_cast<const uint8_t*>(big.data()), big.size())),
            kPackedTooLong);
}

TEST(ItemFormatBytes, LoadsAndStoresLittleEndian) {
  uint8_t b[4] = {};
  store_u16(std::span<uint8_t, 2>(b, 2), 0, 0xA1B2);
  EXPECT_EQ(b[0], 0xB2);
  EXPECT_EQ(b[1], 0xA1);
  EXPECT_EQ(load_u16(std::span<const uint8_t, 2>(b, 2), 0), 0xA1B2);
  store_u32(std::span<uint8_t, 4>(b, 4), 0, 0x01020304u);
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  EXPECT_EQ(load_u32(std::span<const uint8_t, 4>(b, 4), 0), 0x01020304u);
  EXPECT_EQ(next_array_handle(0x0003FFFEu), 0x00030000u)
      << "the low word wraps, the high word stays";
  EXPECT_EQ(next_array_handle(0x00030010u), 0x00030012u);
}

}  // namespace
}  // namespace strkit::packed::testing
