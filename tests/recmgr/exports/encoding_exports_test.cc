// Tests of ODXENCODE and ODXDECODE through the export frame: layout and
// output arguments, code mapping, and host string and memory failures
// injected through the platform's hooks.
#include <gtest/gtest.h>

#include <string>

#include "include/ordxmgr.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/exports/ordinal_table.h"
#include "tests/recmgr/layout/layout_fixture.h"

namespace recmgr::layout {
namespace {

using testing::Bytes;
using testing::HostBlock;
using testing::new_string;
using testing::text_of;

// Fixture that converts between test byte vectors and host strings, so encoded output can be
// compared byte by byte with `Bytes` literals.
class EncodingExportsTest : public testing::LayoutTest {
 protected:
  // A host string holding `bytes`.
  static HSTR bytes_string(const Bytes& bytes) {
    // The byte count is narrowed to 16 bits, so each vector passed here must stay within 65535
    // bytes.
    return HostStrNew(bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  // Copies the characters `text_of` returns into a byte vector, so the result can be compared with
  // `Bytes` literals.
  static Bytes bytes_of(HSTR s) {
    const std::string text = text_of(s);
    return Bytes(text.begin(), text.end());
  }
};

// Each ordinal must map to the address of the exported function itself, so the two are compared as
// plain pointers.
TEST_F(EncodingExportsTest, ExportsAreAtTheirOrdinals) {
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXENCODE),
            reinterpret_cast<void*>(&ODXENCODE));
  EXPECT_EQ(exports::ordinal_function(ORDXMGR_ORD_ODXDECODE),
            reinterpret_cast<void*>(&ODXDECODE));
}

// The record holds a two-byte number {1,0} at offset 0 and a string handle at offset 2. With
// layout "%$", the number is written as its two bytes, then the string as a two-byte length {2,0}
// followed by 'A','B'. The earlier text "old" is replaced entirely.
TEST_F(EncodingExportsTest, EncodeAssignsTheEncodedBytes) {
  HostBlock host(8);
  host.put(0, {1, 0});
  const HSTR ab = new_string("AB");
  host.put_handle(2, ab);
  const HSTR layout = new_string("%$");
  const HSTR output = new_string("old");
  EXPECT_EQ(ODXENCODE(host.record(), layout, output), 0);
  EXPECT_EQ(bytes_of(output), (Bytes{1, 0, 2, 0, 'A', 'B'}));
  for (HSTR s : {ab, layout, output}) HostStrFree(s);
}

// The record starts with 'A','B' and three blanks. In the first case, the fixed-width "$*5" field
// drops the trailing blanks and encodes length 2 and "AB". A layout of 256 characters is refused,
// while 255 characters are accepted. A layout with no field succeeds and leaves the output as it
// was, or needs no output at all.
TEST_F(EncodingExportsTest, EncodeArgumentsAndTheirCodes) {
  HostBlock host(8);
  host.put(0, {'A', 'B', ' ', ' ', ' '});
  int on_stack = 0;
  const struct {
    std::string layout;  // "<none>": handle 0
    void* record;
    bool with_output;
    int expected;
    Bytes output;  // afterwards
    const char* note;
  } cases[] = {
      {"$*5", host.record(), true, 0, {2, 0, 'A', 'B'}, "trailing blanks"},
      {"<none>", host.record(), true, kOrdBadFormat, {'o'}, "no layout"},
      {"", host.record(), true, kOrdBadFormat, {'o'}, "empty layout"},
      {std::string(256, ','),
       host.record(),
       true,
       kOrdBadFormat,
       {'o'},
       "layout of 256"},
      {std::string(254, ',') + "%",
       host.record(),
       true,
       0,
       {'A', 'B'},
       "layout of 255"},
      {" , ,", host.record(), true, 0, {'o'}, "no field: output unchanged"},
      {" , ,", host.record(), false, 0, {}, "no field, no output"},
      {"x5$", host.record(), true, kOrdBadFormat, {'o'}, "lower-case x"},
      {"%", nullptr, true, kRecordAddressUnusable, {'o'}, "null record"},
      {"%", &on_stack, true, kRecordAddressUnusable, {'o'}, "stack record"},
      {"%", host.record(), false, kEncodeOutputNull, {}, "no output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const HSTR layout = c.layout == "<none>" ? 0 : new_string(c.layout);
    // The output starts as "o", so any case that must not assign it reads back as {'o'}.
    const HSTR output = c.with_output ? new_string("o") : 0;
    EXPECT_EQ(ODXENCODE(c.record, layout, output), c.expected);
    if (c.with_output) {
      EXPECT_EQ(bytes_of(output), c.output);
    }
    HostStrFree(layout);
    HostStrFree(output);
  }
}

// Layout "%$*5&" places a two-byte number at offset 0 and a string padded with blanks to five
// bytes at offsets 2 to 6. The four-byte "&" field sits at offsets 7 to 10. The full record
// therefore decodes into 11 bytes.
TEST_F(EncodingExportsTest, DecodeFillsTheRecordAndMapsTruncationToSeven) {
  HostBlock host(16);
  const HSTR layout = new_string("%$*5&");
  const HSTR full = bytes_string({1, 0, 2, 0, 'A', 'B', 1, 2, 3, 4});
  EXPECT_EQ(ODXDECODE(full, layout, host.record()), 0);
  EXPECT_EQ(host.get(0, 11),
            (Bytes{1, 0, 'A', 'B', ' ', ' ', ' ', 1, 2, 3, 4}));
  // The number is 5 and the string has length 0, which gives five blanks. Only 9,9 remain for the
  // four-byte "&" field, so the call returns kOrdBadParameterValue. The fields before it are still
  // written, and offsets 7 to 10 keep 1,2,3,4 from the previous decode.
  const HSTR partial = bytes_string({5, 0, 0, 0, 9, 9});  // ends inside &
  EXPECT_EQ(ODXDECODE(partial, layout, host.record()), kOrdBadParameterValue);
  EXPECT_EQ(host.get(0, 11),
            (Bytes{5, 0, ' ', ' ', ' ', ' ', ' ', 1, 2, 3, 4}));
  // A string length of 6 does not fit the five-byte fixed field, so it is refused with the same
  // code.
  const HSTR too_long =
      bytes_string({5, 0, 6, 0, 'a', 'b', 'c', 'd', 'e', 'f'});
  EXPECT_EQ(ODXDECODE(too_long, layout, host.record()), kOrdBadParameterValue);
  int on_stack = 0;
  EXPECT_EQ(ODXDECODE(full, layout, &on_stack), kRecordAddressUnusable);
  // ";" is not a layout character, and a null layout handle is refused in the same way.
  const HSTR bad_layout = new_string("%;");
  EXPECT_EQ(ODXDECODE(full, bad_layout, host.record()), kOrdBadFormat);
  EXPECT_EQ(ODXDECODE(full, 0, host.record()), kOrdBadFormat);
  // An empty record (or none) changes nothing.
  host.put(0, {7, 7});
  EXPECT_EQ(ODXDECODE(0, layout, host.record()), 0);
  const HSTR empty = new_string("");
  EXPECT_EQ(ODXDECODE(empty, layout, host.record()), 0);
  EXPECT_EQ(host.get(0, 2), (Bytes{7, 7}));
  for (HSTR s : {layout, full, partial, too_long, bad_layout, empty}) {
    HostStrFree(s);
  }
}

// A fresh four-byte block holds handle 0 at offset 0, which encodes as length {0,0}. Decoding that
// zero length back over a record holding "held" frees that string, so the live count drops by one.
// It stores handle 0, not an empty string.
TEST_F(EncodingExportsTest, NullStringEncodesAsEmptyAndDecodesToNull) {
  HostBlock host(4);
  const HSTR layout = new_string("$");
  const HSTR output = new_string("o");
  EXPECT_EQ(ODXENCODE(host.record(), layout, output), 0);
  EXPECT_EQ(bytes_of(output), (Bytes{0, 0}));
  host.put_handle(0, new_string("held"));
  const uint32_t live = OrdxLiveStrings();
  EXPECT_EQ(ODXDECODE(output, layout, host.record()), 0);
  EXPECT_EQ(host.handle_at(0), 0u);
  EXPECT_EQ(OrdxLiveStrings(), live - 1);
  HostStrFree(layout);
  HostStrFree(output);
}

// Every failure the platform can inject into one ODXENCODE call: its code,
// and nothing left allocated.
TEST_F(EncodingExportsTest, EncodeFailuresGiveTheirCodesWithoutLeaks) {
  HostBlock host(8);
  host.put(0, {1, 0});
  const HSTR text = new_string("AB");
  host.put_handle(2, text);
  const HSTR layout = new_string("%$");
  const HSTR output = new_string("o");
  // Each case makes the nth call of one host operation fail, which shows the order of calls inside
  // ODXENCODE. The first character read is the layout and the second is the record's string. The
  // first lock checks the record address, and a failure there gives kRecordAddressUnusable. The
  // alloc and the later locks work on the encoding block, and failures there give kOrdOutOfMemory.
  // The assignment comes last.
  const struct {
    OrdxHookOp op;
    uint32_t nth;
    int expected;
    const char* note;
  } cases[] = {
      {ORDX_OP_STR_CHARS, 1, kOrdBadFormat, "layout's characters"},
      {ORDX_OP_STR_CHARS, 2, kOrdBadFormat, "record string's characters"},
      {ORDX_OP_GLOBAL_LOCK, 1, kRecordAddressUnusable, "fence"},
      {ORDX_OP_GLOBAL_ALLOC, 1, kOrdOutOfMemory, "record block"},
      {ORDX_OP_GLOBAL_LOCK, 2, kOrdOutOfMemory, "record block's lock"},
      {ORDX_OP_GLOBAL_LOCK, 3, kOrdOutOfMemory, "lock to deliver"},
      {ORDX_OP_STR_ASSIGN, 1, kOrdOutOfMemory, "assignment"},
  };
  // The counts are taken once; every case must return to them, with the output still "o".
  const uint32_t blocks = OrdxLiveBlocks(), strings = OrdxLiveStrings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    OrdxHookFail(c.op, c.nth, 0, 8);
    EXPECT_EQ(ODXENCODE(host.record(), layout, output), c.expected);
    // Checks that the failure really fired, so a case whose call no longer reaches that operation
    // fails instead of passing.
    EXPECT_EQ(OrdxHookInjected(c.op), 1u);
    OrdxHookReset();
    EXPECT_EQ(text_of(output), "o");
    EXPECT_EQ(OrdxLiveBlocks(), blocks);
    EXPECT_EQ(OrdxLiveStrings(), strings);
  }
  for (HSTR s : {text, layout, output}) HostStrFree(s);
}

TEST_F(EncodingExportsTest, DecodeFailuresGiveTheirCodesWithoutLeaks) {
  HostBlock host(8);
  const HSTR layout = new_string("%$");
  const HSTR record = bytes_string({1, 0, 2, 0, 'A', 'B'});
  const HSTR old = new_string("old");
  // The decode order differs from encode. The block is allocated and locked before the record
  // address is checked, which is the second lock. A failing third lock returns 0 with nothing
  // done. When creating the new string fails, the number has already been written, but the old
  // handle is kept.
  const struct {
    OrdxHookOp op;
    uint32_t nth;
    int expected;
    bool number_filled;
    const char* note;
  } cases[] = {
      {ORDX_OP_STR_CHARS, 1, kOrdBadFormat, false, "layout's characters"},
      {ORDX_OP_STR_CHARS, 2, kOrdBadFormat, false, "record's characters"},
      {ORDX_OP_GLOBAL_ALLOC, 1, kOrdOutOfMemory, false, "record block"},
      {ORDX_OP_GLOBAL_LOCK, 1, kOrdOutOfMemory, false, "record block's lock"},
      {ORDX_OP_GLOBAL_LOCK, 2, kRecordAddressUnusable, false, "fence"},
      {ORDX_OP_GLOBAL_LOCK, 3, 0, false, "block unreadable: nothing done"},
      {ORDX_OP_STR_CREATE, 1, kOrdOutOfMemory, true, "new string"},
  };
  const uint32_t blocks = OrdxLiveBlocks(), strings = OrdxLiveStrings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // The number and handle are restored for each case, because the string-creation case writes
    // the number.
    host.put(0, {9, 9});
    host.put_handle(2, old);
    OrdxHookFail(c.op, c.nth, 0, 8);
    EXPECT_EQ(ODXDECODE(record, layout, host.record()), c.expected);
    EXPECT_EQ(OrdxHookInjected(c.op), 1u);
    OrdxHookReset();
    EXPECT_EQ(host.get(0, 2), c.number_filled ? (Bytes{1, 0}) : (Bytes{9, 9}));
    // No failure replaces or alters the record's existing string.
    EXPECT_EQ(host.handle_at(2), old);
    EXPECT_EQ(text_of(old), "old");
    EXPECT_EQ(OrdxLiveBlocks(), blocks);
    EXPECT_EQ(OrdxLiveStrings(), strings);
  }
  for (HSTR s : {layout, record, old}) HostStrFree(s);
}

}  // namespace
}  // namespace recmgr::layout
