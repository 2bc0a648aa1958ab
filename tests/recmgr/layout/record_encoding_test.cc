// Tests of encode_record and decode_record: the encoded bytes of each field
// type, the fence of the host record's block, the size limit, truncated and
// damaged records, and host string handling.
#include <gtest/gtest.h>

#include <string>

#include "recmgr/codes/return_codes.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/layout/record_decoder.h"
#include "recmgr/layout/record_encoder.h"
#include "tests/recmgr/layout/layout_fixture.h"

namespace recmgr::layout {
namespace {

using testing::Bytes;
using testing::HostBlock;
using testing::new_string;
using testing::text_of;

// The data of a record data block, which is then freed.
Bytes take_block(uint16_t block) {
  // A zero handle means encode_record made no block, so the result is empty and there is nothing
  // to free.
  if (block == 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  const std::size_t size = GlobalSize(block);
  const auto image = std::span<const uint8_t>(bytes, size);
  // The block holds a length word at offset 0 and the data from kRecordDataOffset on. The check
  // requires the allocation to be exactly that long, so an encoder that allocates more fails here
  // even when the data match.
  const std::size_t length = format::load_u16(image, 0);
  EXPECT_EQ(size, length + format::kRecordDataOffset) << "not exact size";
  Bytes data(bytes + format::kRecordDataOffset,
             bytes + format::kRecordDataOffset + length);
  GlobalUnlock(block);
  // Freed here, so each encode() leaves the test owning no record block.
  GlobalFree(block);
  return data;
}

// A new record data block holding `data` behind `stated` as its length.
uint16_t make_block(const Bytes& data, int stated = -1) {
  // A two-byte length, low byte first, then the data. The block is always data.size() + 2 bytes
  // whatever `stated` says, so a larger `stated` claims bytes the block does not have.
  const uint16_t block = GlobalAlloc(GHND, uint32_t(data.size() + 2));
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  const auto length = static_cast<uint16_t>(stated < 0 ? data.size() : stated);
  bytes[0] = static_cast<uint8_t>(length);
  bytes[1] = static_cast<uint8_t>(length >> 8);
  std::copy(data.begin(), data.end(), bytes + 2);
  GlobalUnlock(block);
  return block;
}

class RecordEncodingTest : public testing::LayoutTest {
 protected:
  // Encodes and returns the data (empty for no block).
  int encode(HostBlock& host, const std::string& layout, Bytes& data) {
    // Seeded non-zero so that a failure which left the handle untouched shows as 7 rather than 0.
    uint16_t block = 7;
    const int rc = encode_record(host.record(), layout, block);
    if (rc != 0) {
      EXPECT_EQ(block, 0);
    }
    data = take_block(block);
    return rc;
  }

  // The block carries the data's true length and is freed after decoding, so only the host record
  // keeps the result.
  int decode(const Bytes& data, const std::string& layout, HostBlock& host) {
    const uint16_t block = make_block(data);
    const int rc = decode_record(block, layout, host.record());
    GlobalFree(block);
    return rc;
  }
};

// Host bytes go in and encoded bytes come out. `%` copies 2 bytes, `$` reads a 4-byte string
// handle and writes a length word plus its characters, and `$*N` writes N host bytes less trailing
// blanks behind a length word. In the last case `X10` and `X` take no host bytes: the null handle
// at 0..3 gives 00 00, and `$*2` encodes the zero bytes at 4..5 as 02 00 00 00.
TEST_F(RecordEncodingTest, EachFieldTypeEncodesAsTabled) {
  HostBlock host(64);
  ASSERT_TRUE(host.ok());
  const HSTR ab = new_string("AB");
  const HSTR empty = new_string("");
  const struct {
    std::string layout;
    Bytes record;  // the host variable's bytes
    Bytes expected;
    const char* note;
  } cases[] = {
      {"%$", {1, 0}, {1, 0, 2, 0, 'A', 'B'}, "integer 1 and AB"},
      {"$*5", {'A', 'B', ' ', ' ', ' '}, {2, 0, 'A', 'B'}, "blanks dropped"},
      {"$*5", {' ', 'A', ' ', 0, ' '}, {4, 0, ' ', 'A', ' ', 0}, "NUL kept"},
      {"$*0", {}, {0, 0}, "always-empty fixed string"},
      {"%&!#@",
       Bytes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
       Bytes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
             14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
       "numbers unchanged"},
      {"X10$ ,X$*2, 12",
       {0, 0, 0, 0, 0, 0},
       {0, 0, 2, 0, 0, 0},
       "markers, digits, separators passed over; 00h is no blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    std::fill(host.bytes().begin(), host.bytes().end(), uint8_t{0});
    host.put(0, c.record);
    // Only this case reads a handle, placed right after its 2-byte integer.
    if (c.layout == "%$") host.put_handle(2, ab);
    Bytes data;
    ASSERT_EQ(encode(host, c.layout, data), 0);
    EXPECT_EQ(data, c.expected);
  }
  // `$` fields: a null handle and an empty string both encode as 00 00.
  host.put_handle(0, 0);
  // The handles at 0, 4 and 8 line up with the three `$` fields, since X3 and the commas take no
  // host bytes.
  host.put_handle(4, empty);
  host.put_handle(8, ab);
  Bytes data;
  ASSERT_EQ(encode(host, "X3$,$,$", data), 0);
  EXPECT_EQ(data, (Bytes{0, 0, 0, 0, 2, 0, 'A', 'B'}));
  HostStrFree(ab);
  HostStrFree(empty);
}

// With a 16-byte host, nine `%` fields need 18 bytes and `$*17` needs 17, so both run past the
// end. A layout is accepted up to 255 characters and refused at 256. The `$` case fails because
// the handle at 0 names a freed string.
TEST_F(RecordEncodingTest, RefusedLayoutsAndHandles) {
  HostBlock host(16);
  const HSTR dead = new_string("gone");
  HostStrFree(dead);
  host.put_handle(0, dead);
  const struct {
    std::string layout;
    int expected;
    const char* note;
  } cases[] = {
      {"x5$", kOrdBadFormat, "lower-case marker"},
      {"%;", kOrdBadFormat, "semicolon"},
      {std::string("%\0", 2), kOrdBadFormat, "NUL"},
      {"$", kOrdBadFormat, "handle that names no string"},
      {"%%%%%%%%%", kOrdBadFormat, "past the block's end"},
      {"$*17", kOrdBadFormat, "fixed string past the end"},
      {"$*99999999999", kOrdBadFormat, "saturated width"},
      {std::string(256, ','), kOrdBadFormat, "layout of 256"},
      {std::string(255, ','), 0, "layout of 255, no field"},
      {" , ,", 0, "separators only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Bytes data;
    EXPECT_EQ(encode(host, c.layout, data), c.expected);
    // Empty both for refusals and for an accepted layout with no field.
    EXPECT_TRUE(data.empty());
  }
}

// Six bytes remain before the block's end. `%$*4` and `%&` take exactly 6 and pass, `%$*5` needs 7
// and is refused, and the zero-width field in `%&$*0` ending at byte 6 is still accepted.
TEST_F(RecordEncodingTest, FieldsMayEndExactlyAtTheBlocksEnd) {
  // The variable starts 10 bytes into a 16-byte block: 6 bytes are its.
  HostBlock host(16, 10);
  host.put(0, {1, 2, 'a', 'b', ' ', ' '});
  const HSTR s = new_string("xyz");
  const struct {
    std::string layout;
    int expected;
    const char* note;
  } cases[] = {
      {"%$*4", 0, "fixed string ends at the end"},
      {"%&", 0, "number ends at the end"},
      {"%$*5", kOrdBadFormat, "one byte past"},
      {"%&%", kOrdBadFormat, "number wholly past"},
      {"%&$*0", 0, "empty fixed string at the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    Bytes data;
    EXPECT_EQ(encode(host, c.layout, data), c.expected);
  }
  // The 4-byte handle at 2 ends exactly at the end of the block, so 'xyz' follows the integer
  // bytes 1, 2 as 03 00 'x' 'y' 'z'.
  host.put_handle(2, s);
  Bytes data;
  EXPECT_EQ(encode(host, "%$", data), 0);
  EXPECT_EQ(data, (Bytes{1, 2, 3, 0, 'x', 'y', 'z'}));
  HostBlock tight(16, 13);  // 3 bytes: a handle does not fit
  EXPECT_EQ(encode(tight, "$", data), kOrdBadFormat);
  HostStrFree(s);
}

// An address counts only inside a live allocated block. Null, a stack variable, one past an 8-byte
// block and an address in a freed block are each refused.
TEST_F(RecordEncodingTest, AddressesOutsideEveryBlockAreRefused) {
  uint16_t block = 0;
  EXPECT_EQ(encode_record(nullptr, "%", block), kRecordAddressUnusable);
  int on_stack = 0;
  EXPECT_EQ(encode_record(&on_stack, "%", block), kRecordAddressUnusable);
  // Refused even though block 0 alone decodes to nothing with a usable host, so the address is
  // checked regardless of the block.
  EXPECT_EQ(decode_record(0, "%", &on_stack), kRecordAddressUnusable);
  const uint16_t handle = GlobalAlloc(GHND, 8);
  auto* base = static_cast<uint8_t*>(GlobalLock(handle));
  EXPECT_EQ(encode_record(base + 8, "%", block), kRecordAddressUnusable);
  // base + 7 lies inside the block, and an empty layout has no field that must fit.
  EXPECT_EQ(encode_record(base + 7, "", block), 0);
  GlobalUnlock(handle);
  GlobalFree(handle);
  EXPECT_EQ(encode_record(base, "%", block), kRecordAddressUnusable);
  EXPECT_EQ(block, 0);
  HostBlock host(8);
  // The encoder's first lock is the host block's, taken to find its bounds; when it fails, the
  // address is reported unusable.
  OrdxHookFail(ORDX_OP_GLOBAL_LOCK, 1, 0, 8);  // the fence's lock
  EXPECT_EQ(encode_record(host.record(), "%", block), kRecordAddressUnusable);
}

TEST_F(RecordEncodingTest, EncodingLongerThanTheEngineDeliversIsRefused) {
  HostBlock host(65600);
  std::fill(host.bytes().begin(), host.bytes().end(), uint8_t{'z'});
  Bytes data;
  // 65,497 'z' bytes behind the 2-byte length come to 65,499. One more byte is refused, as is any
  // layout whose fields together go over.
  ASSERT_EQ(encode(host, "$*65497", data), 0);  // 2 + 65,497 = 65,499
  EXPECT_EQ(data.size(), format::kMaxEncodedLength);
  EXPECT_EQ(encode(host, "$*65498", data), kOrdBadFormat);
  EXPECT_EQ(encode(host, "$*65535,$*1", data), kOrdBadFormat);
  // Blanks do not count: a wide field of blanks encodes small.
  std::fill(host.bytes().begin(), host.bytes().end(), uint8_t{' '});
  ASSERT_EQ(encode(host, "$*65590", data), 0);
  EXPECT_EQ(data, (Bytes{0, 0}));
  // Strings add up too.
  const std::string big(40000, 's');
  const HSTR a = new_string(big), b = new_string(big);
  host.put_handle(0, a);
  host.put_handle(4, b);
  // One 40,000-character string encodes to 40,002 bytes; two make 80,004, past the limit.
  EXPECT_EQ(encode(host, "$", data), 0);
  EXPECT_EQ(encode(host, "$$", data), kOrdBadFormat);
  HostStrFree(a);
  HostStrFree(b);
}

// Each case fails one step of encoding a `$` field. The block must come back 0 and only the host's
// own block may stay live. The lock armed is the second because the first is the host's bounds
// check.
TEST_F(RecordEncodingTest, EncodingFailuresLeaveNothingAllocated) {
  HostBlock host(8);
  const HSTR s = new_string("text");
  host.put_handle(0, s);
  const struct {
    OrdxHookOp op;
    uint32_t nth;
    int expected;
    const char* note;
  } cases[] = {
      {ORDX_OP_GLOBAL_ALLOC, 1, kOrdOutOfMemory, "record block"},
      {ORDX_OP_GLOBAL_LOCK, 2, kOrdOutOfMemory, "record block's lock"},
      {ORDX_OP_STR_CHARS, 1, kOrdBadFormat, "string's characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    OrdxHookFail(c.op, c.nth, 0, 8);
    uint16_t block = 0;
    EXPECT_EQ(encode_record(host.record(), "$", block), c.expected);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(OrdxHookInjected(c.op), 1u);
    EXPECT_EQ(OrdxLiveBlocks(), live_at_setup().blocks + 1);  // the host's own
    OrdxHookReset();
  }
  HostStrFree(s);
}

// `%` copies 34 12 to bytes 0..1, `$*5` puts 'AB' at 2..3 and blanks 4..6, and `&` copies four
// bytes to 7..10; encoding drops the blanks again.
TEST_F(RecordEncodingTest, DecodingFillsFieldsAsTabled) {
  HostBlock host(32);
  Bytes data = {0x34, 0x12, 2, 0, 'A', 'B', 9, 8, 7, 6};
  ASSERT_EQ(decode(data, "%$*5&", host), 0);
  EXPECT_EQ(host.get(0, 11),
            (Bytes{0x34, 0x12, 'A', 'B', ' ', ' ', ' ', 9, 8, 7, 6}));
  // Round trip of the fixed string.
  Bytes again;
  ASSERT_EQ(encode(host, "%$*5&", again), 0);
  EXPECT_EQ(again, data);
}

TEST_F(RecordEncodingTest, StringFieldsTakeNewStringsAndReleaseOldOnes) {
  HostBlock host(8);
  const HSTR old1 = new_string("old one"), old2 = new_string("old two");
  host.put_handle(0, old1);
  host.put_handle(4, old2);
  const uint32_t live = OrdxLiveStrings();
  // The first `$` gets 'new' in place of old1. The second has length 0, so old2 is freed and its
  // handle set to 0: one string made, two freed.
  ASSERT_EQ(decode({3, 0, 'n', 'e', 'w', 0, 0}, "$$", host), 0);
  EXPECT_EQ(OrdxLiveStrings(), live - 1);  // old1 replaced, old2 released
  EXPECT_EQ(HostStrData(old1), nullptr);
  EXPECT_EQ(HostStrData(old2), nullptr);
  EXPECT_EQ(text_of(host.handle_at(0)), "new");
  EXPECT_EQ(host.handle_at(4), 0u);
  HostStrFree(host.handle_at(0));
}

// Fields are filled in order and decoding stops at the first problem, keeping what came before.
// Running out of data between fields succeeds, and a bad character is an error only while data
// remain. A `$*N` field is blanked before its length is checked, so 6 stored into width 5 leaves
// five blanks.
TEST_F(RecordEncodingTest, ShortAndDamagedRecords) {
  const struct {
    Bytes data;
    std::string layout;
    int expected;
    Bytes filled;  // the first 8 host bytes afterwards (start: all 0xEE)
    const char* note;
  } cases[] = {
      {{1, 0, 2, 0},
       "%%%%",
       0,
       {1, 0, 2, 0, 0xEE, 0xEE, 0xEE, 0xEE},
       "first two of four fields"},
      {{1, 0},
       "%;",
       0,
       {1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
       "data ends before the bad character"},
      {{1, 0, 2, 0},
       "%;",
       kOrdBadFormat,
       {1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
       "bad character with data left"},
      {{1, 0, 2, 0, 3},
       "%&",
       kStoredRecordTruncated,
       {1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
       "ends inside a 4-byte field"},
      {{6, 0, 'a', 'b', 'c', 'd', 'e', 'f'},
       "$*5",
       kStoredRecordTruncated,
       {' ', ' ', ' ', ' ', ' ', 0xEE, 0xEE, 0xEE},
       "stored 6 into 5"},
      {{4, 0, 'a'},
       "$*5",
       kStoredRecordTruncated,
       {' ', ' ', ' ', ' ', ' ', 0xEE, 0xEE, 0xEE},
       "fixed bytes missing"},
      {{1},
       "$*5",
       kStoredRecordTruncated,
       {' ', ' ', ' ', ' ', ' ', 0xEE, 0xEE, 0xEE},
       "half a length word"},
      {{9, 0, 'a'},
       "$",
       kStoredRecordTruncated,
       {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
       "string past the end"},
      {{1, 0, 2},
       "%x",
       kOrdBadFormat,
       {1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
       "lower-case x"},
      {{1, 0, 2, 0, 3, 0, 4, 0, 5, 0},
       "%%%%%",
       kOrdBadFormat,
       {1, 0, 2, 0, 3, 0, 4, 0},
       "field past the host block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    HostBlock host(8);
    std::fill(host.bytes().begin(), host.bytes().end(), uint8_t{0xEE});
    EXPECT_EQ(decode(c.data, c.layout, host), c.expected);
    EXPECT_EQ(host.get(0, 8), c.filled);
  }
}

// The block has 4 bytes but claims 100. `&` needs 4 data bytes where only 2 exist, so it is
// truncated, while `%%` fills the first field and stops at the real end.
TEST_F(RecordEncodingTest, BlockLengthIsNeverTrustedBeyondTheBlock) {
  HostBlock host(8);
  const uint16_t block = make_block({1, 0}, 100);  // claims 100 bytes
  EXPECT_EQ(decode_record(block, "&", host.record()), kStoredRecordTruncated);
  EXPECT_EQ(decode_record(block, "%%", host.record()), 0);
  EXPECT_EQ(host.get(0, 4), (Bytes{1, 0, 0, 0}));
  GlobalFree(block);
  // No block, an empty block and one without memory change nothing.
  host.put(0, {9, 9});
  // Block 0, a 0-byte block and a 1-byte block, too short for a length word, each decode as empty
  // and leave {9, 9} in place.
  EXPECT_EQ(decode_record(0, "%", host.record()), 0);
  const uint16_t empty = GlobalAlloc(GHND, 0);
  EXPECT_EQ(decode_record(empty, "%", host.record()), 0);
  GlobalFree(empty);
  const uint16_t tiny = GlobalAlloc(GHND, 1);
  EXPECT_EQ(decode_record(tiny, "%", host.record()), 0);
  GlobalFree(tiny);
  EXPECT_EQ(host.get(0, 2), (Bytes{9, 9}));
}

// A zero-length value releases the handle already in the field. A handle naming no string is
// refused and kept, while a non-empty value replaces it outright.
TEST_F(RecordEncodingTest, EmptyStringFieldWithUnusableHandleIsRefused) {
  HostBlock host(8);
  const HSTR dead = new_string("x");
  HostStrFree(dead);
  host.put_handle(0, dead);
  EXPECT_EQ(decode({0, 0}, "$", host), kOrdBadFormat);
  EXPECT_EQ(host.handle_at(0), dead);
  // A non-empty value simply replaces the dead handle.
  ASSERT_EQ(decode({1, 0, 'q'}, "$", host), 0);
  EXPECT_EQ(text_of(host.handle_at(0)), "q");
  HostStrFree(host.handle_at(0));
}

// When the new string cannot be made, the old handle is neither freed nor replaced, so 'keep'
// stays readable through the field.
TEST_F(RecordEncodingTest, StringThatCannotBeMadeLeavesTheFieldWhole) {
  HostBlock host(8);
  const HSTR old = new_string("keep");
  host.put_handle(2, old);
  OrdxHookFail(ORDX_OP_STR_CREATE, 1, 0, 8);
  EXPECT_EQ(decode({7, 0, 3, 0, 'n', 'e', 'w'}, "%$", host), kOrdOutOfMemory);
  EXPECT_EQ(host.get(0, 2), (Bytes{7, 0}));  // fields before it are filled
  EXPECT_EQ(host.handle_at(2), old);
  EXPECT_EQ(text_of(old), "keep");
  HostStrFree(old);
}

}  // namespace
}  // namespace recmgr::layout
