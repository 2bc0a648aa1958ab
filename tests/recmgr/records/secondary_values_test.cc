// Tests of the secondary-key routines on an attached dataset: the values
// taken from records by the layout, their limits and the records that do
// not fit the layout.
#include "recmgr/records/secondary_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/layout/key_descriptor.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::records::testing {
namespace {

// Fields: 1 `$` key (up to 5), 2 `%`, 3 `$*4` key, 4 `$`.
constexpr const char* kLayout = "X5$,%,X$*4,$";

// A record data block holding `data`, freed with the object.
class DataBlock {
 public:
  // Lays out a record block: a two-byte length word, low byte first, at offset 0, then the bytes
  // of `data` from offset 2. GHND asks for zero-filled memory, so the third spare byte after the
  // data stays 0.
  explicit DataBlock(const std::string& data) {
    handle_ = GlobalAlloc(GHND, static_cast<uint32_t>(data.size() + 3));
    auto* base = static_cast<uint8_t*>(GlobalLock(handle_));
    base[0] = static_cast<uint8_t>(data.size());
    base[1] = static_cast<uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), base + 2);
    GlobalUnlock(handle_);
  }
  // The block is freed here, so a `DataBlock` must outlive every use of `handle()`.
  ~DataBlock() { GlobalFree(handle_); }
  uint16_t handle() const { return handle_; }

 private:
  uint16_t handle_ = 0;
};

// A string field: its length word and bytes.
std::string field(const std::string& text) {
  // The length goes into the first byte and the second byte is always zero, so only texts shorter
  // than 256 bytes fit; `field("abc")` gives 03 00 'a' 'b' 'c'.
  return std::string{static_cast<char>(text.size()), '\0'} + text;
}

// Copies exactly `value_length(v)` bytes from `v.value()`, so embedded bytes are kept and an empty
// value gives "".
std::string value_text(const layout::TaggedValue& v) {
  return std::string(v.value(), layout::value_length(v));
}

class SecondaryValuesTest : public RecordsTest {};

TEST_F(SecondaryValuesTest, ValuesAreTakenByTheLayoutOrRefused) {
  const int16_t ds = make(10, kLayout);
  // Two bytes filling the `%` field that lies between the two key fields; the "ends inside the
  // number" case keeps only one of them.
  const std::string two = std::string("\x07\x00", 2);
  const struct {
    std::string data;
    int code;
    const char* first;
    const char* second;
    const char* note;
  } cases[] = {
      {field("abc") + two + field("xy") + field("rest"), 0, "abc", "xy",
       "whole record"},
      {field("a  b") + two + field(" x ") + field(""), 0, "a b", "x",
       "values blank-normalised"},
      {field("abc") + two, 0, "abc", "", "record ends before field 3"},
      {field("abc"), 0, "abc", "", "record ends after field 1"},
      {field("") + two + field("wxyz"), 0, "", "wxyz", "empty first value"},
      {field("abc") + std::string(1, '\x07'), kFieldPastRecordEnd, "abc", "",
       "ends inside the number"},
      {std::string("\x09\x00", 2) + "ab", kFieldPastRecordEnd, "", "",
       "length past the end"},
      {std::string(1, '\x03'), kFieldPastRecordEnd, "", "",
       "half a length word"},
      {field("abcdef") + two + field("x"), ORD_INVALID_SECONDARY_KEY, "", "",
       "first value longer than 5"},
      {field("a") + two + field("vwxyz"), ORD_INVALID_SECONDARY_KEY, "a", "",
       "fixed value longer than 4"},
      {field(std::string("a\x01"
                         "b",
                         3)),
       ORD_INVALID_SECONDARY_KEY, "", "", "01h in a value"},
      {field(std::string("a\0b", 3)), ORD_INVALID_SECONDARY_KEY, "", "",
       "00h in a value"},
      {field("abc") + two + field("xy") + std::string("\xff\xff", 2), 0, "abc",
       "xy", "the last key field ends the walk"},
  };
  // Each case gets a fresh block and clears the values first, so a refused case cannot show values
  // left by the one before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const DataBlock block(c.data);
    ASSERT_EQ(with_block(ds,
                         [&](files::ControlBlock& cb) {
                           clear_secondary_values(cb);
                           EXPECT_EQ(take_secondary_values(cb, block.handle(),
                                                           ValueTarget::kNew),
                                     c.code);
                           // Entries 1 and 2 are read as the values of the first and the second
                           // key field; the third entry is not checked.
                           const auto all = layout::descriptors_of(cb);
                           ASSERT_EQ(all.size(), 3u);
                           EXPECT_EQ(value_text(all[1].newValue), c.first);
                           EXPECT_EQ(value_text(all[2].newValue), c.second);
                           // Taking into the new target must leave the old values untouched, and
                           // they are empty after the clear.
                           EXPECT_EQ(value_text(all[1].oldValue), "");
                         }),
              0);
  }
}

TEST_F(SecondaryValuesTest, OldTargetAndClearingTouchTheirOwnValues) {
  const int16_t ds = make(10, kLayout);
  // The two zero bytes fill the `%` field, so "o" is read as the second key's value.
  const DataBlock block(field("old") + std::string("\0\0", 2) + field("o"));
  ASSERT_EQ(with_block(ds,
                       [&](files::ControlBlock& cb) {
                         clear_secondary_values(cb);
                         ASSERT_EQ(take_secondary_values(cb, block.handle(),
                                                         ValueTarget::kOld),
                                   0);
                         // The checks after the second clear read `all` again without calling
                         // `descriptors_of`, so they rely on `all` seeing the cleared values.
                         auto all = layout::descriptors_of(cb);
                         EXPECT_EQ(value_text(all[1].oldValue), "old");
                         EXPECT_EQ(value_text(all[2].oldValue), "o");
                         EXPECT_EQ(value_text(all[1].newValue), "");
                         clear_secondary_values(cb);
                         EXPECT_EQ(value_text(all[1].oldValue), "");
                         EXPECT_EQ(value_text(all[2].oldValue), "");
                       }),
            0);
}

TEST_F(SecondaryValuesTest, MissingBlockOrLayoutIsRefused) {
  const int16_t ds = make(10, kLayout);
  ASSERT_EQ(
      with_block(
          ds,
          [&](files::ControlBlock& cb) {
            // Both a zero handle and a handle this test never allocated must be refused before any
            // layout is read.
            EXPECT_EQ(take_secondary_values(cb, 0, ValueTarget::kNew),
                      kRecordBlockUnusable);
            EXPECT_EQ(take_secondary_values(cb, 0x7FF0, ValueTarget::kNew),
                      kRecordBlockUnusable);
            const DataBlock block(field("abc"));
            // The first layout character is saved and put back afterwards, so the rest of the
            // callback and `with_block` see the layout unchanged. An empty layout and one starting
            // with '?' must both give ORD_BAD_FORMAT.
            const char saved = cb.layoutText[0];
            cb.layoutText[0] = '\0';
            EXPECT_EQ(
                take_secondary_values(cb, block.handle(), ValueTarget::kNew),
                ORD_BAD_FORMAT);
            cb.layoutText[0] = '?';
            EXPECT_EQ(
                take_secondary_values(cb, block.handle(), ValueTarget::kNew),
                ORD_BAD_FORMAT);
            cb.layoutText[0] = saved;
          }),
      0);
}

}  // namespace
}  // namespace recmgr::records::testing
