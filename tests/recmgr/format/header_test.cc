// tests/recmgr/format/header_test.cc - the map file's header: golden bytes,
// round trips and the checks an open makes.
#include "recmgr/format/header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "recmgr/format/byte_order.h"

namespace recmgr::format {
namespace {

using Bytes = std::vector<uint8_t>;

// Fields with a distinct byte in every position, so that a field written
// at a wrong offset or in the wrong order shows.
HeaderFields distinctive_fields() {
  // The signature copy takes 8 bytes, the 7 letters and their NUL.
  HeaderFields f;
  std::memcpy(f.signature.data(), "ORDEX20", 8);
  f.changeCount = 0x04030201;
  f.pageSize = 0x0800;
  f.pageCount = 0x0102;
  f.reserved16 = 0xA1A2;
  f.reserved18 = 0xB1B2;
  // 1068 is the header's own size, so the map starts right after it.
  f.mapOffset = 1068;
  f.reserved24 = 0xC1C2C3C4;
  f.keySlotSize = 0x1E1D;
  f.initialPages = 0x2E2D;
  f.growthPages = 0x3E3D;
  f.freePages = 0x4E4D;
  f.keyCount = 0x15161718;
  f.notesUsed = -2;
  f.notesCapacity = 1012;
  // notes starts at byte 44, so notes[500] lands at 544 and notes[1011], the last, at 1055, just
  // before modificationCount at 1056.
  f.notes[0] = 0x11;
  f.notes[500] = 0x55;
  f.notes[1011] = 0x99;
  f.modificationCount = 0x25262728;
  f.writeStamp = 0x35363738;
  f.recordCount = 0xF5F6F7F8;
  return f;
}

// The same header written out from the format table by hand.
Bytes distinctive_golden() {
  // Zero-filled, so any field the encoder writes at a wrong offset breaks the comparison.
  Bytes g(1068, 0);
  auto put = [&](std::size_t offset, std::initializer_list<int> bytes) {
    for (int b : bytes) g[offset++] = static_cast<uint8_t>(b);
  };
  put(0, {'O', 'R', 'D', 'E', 'X', '2', '0', 0});
  put(8, {0x01, 0x02, 0x03, 0x04});     // changeCount
  put(12, {0x00, 0x08});                // pageSize
  put(14, {0x02, 0x01});                // pageCount
  put(16, {0xA2, 0xA1});                // reserved
  put(18, {0xB2, 0xB1});                // reserved
  put(20, {0x2C, 0x04, 0x00, 0x00});    // mapOffset
  put(24, {0xC4, 0xC3, 0xC2, 0xC1});    // reserved
  put(28, {0x1D, 0x1E});                // keySlotSize
  put(30, {0x2D, 0x2E});                // initialPages
  put(32, {0x3D, 0x3E});                // growthPages
  put(34, {0x4D, 0x4E});                // freePages
  put(36, {0x18, 0x17, 0x16, 0x15});    // keyCount
  put(40, {0xFE, 0xFF});                // notesUsed -2
  put(42, {0xF4, 0x03});                // notesCapacity
  put(44, {0x11});                      // notes[0]
  put(544, {0x55});                     // notes[500]
  put(1055, {0x99});                    // notes[1011]
  put(1056, {0x28, 0x27, 0x26, 0x25});  // modificationCount
  put(1060, {0x38, 0x37, 0x36, 0x35});  // writeStamp
  put(1064, {0xF8, 0xF7, 0xF6, 0xF5});  // recordCount
  return g;
}

TEST(HeaderFormat, EncodesEveryFieldAtItsOffset) {
  // The 0xEE fill shows any byte the encoder fails to write.
  Bytes out(1068, 0xEE);
  ASSERT_TRUE(encode_header(distinctive_fields(), out));
  EXPECT_EQ(out, distinctive_golden());

  HeaderFields back;
  ASSERT_TRUE(decode_header(out, back));
  EXPECT_EQ(back, distinctive_fields());
}

TEST(HeaderFormat, NewDatasetHeaderMatchesGoldenBytes) {
  Bytes golden(1068, 0);
  const uint8_t start[] = {'O',  'R',  'D', 'E', 'X', '2', '0', 0,  // signature
                           0,    0,    0,   0,  // changeCount
                           0x00, 0x08,          // pageSize 2048
                           0x01, 0x00,          // pageCount 1
                           0,    0,    0,   0,  // reserved
                           0x2C, 0x04, 0,   0,  // mapOffset 1068
                           0,    0,    0,   0,  // reserved
                           0x0D, 0x00,          // keySlotSize 10 + 3
                           0x01, 0x00,          // initialPages
                           0x01, 0x00,          // growthPages
                           0x00, 0x00,          // freePages
                           0,    0,    0,   0,  // keyCount
                           0x01, 0x00,          // notesUsed
                           0xF4, 0x03};         // notesCapacity 1012
  std::copy(std::begin(start), std::end(start), golden.begin());
  Bytes out(1068, 0xEE);
  // new_header(2048, 10, 1, 1) gives one page, no free pages, a key slot of 10 + 3, one note byte
  // used of 1012, and zeros everywhere after byte 44.
  ASSERT_TRUE(encode_header(new_header(2048, 10, 1, 1), out));
  EXPECT_EQ(out, golden);
}

TEST(HeaderFormat, NewHeaderCapsKeySlotAndCountsFreePages) {
  struct Case {
    uint16_t key_length;
    uint16_t key_slot_size;
  };
  // The key slot is the key length plus 3, capped at 255: 1 gives 4, 252 gives 255, and 254 and
  // 255 stay at 255.
  for (const Case c :
       {Case{1, 4}, Case{252, 255}, Case{254, 255}, Case{255, 255}}) {
    SCOPED_TRACE(c.key_length);
    EXPECT_EQ(new_header(2048, c.key_length, 1, 1).keySlotSize,
              c.key_slot_size);
  }
  const HeaderFields f = new_header(4096, 20, 5, 3);
  EXPECT_EQ(f.pageSize, 4096);
  EXPECT_EQ(f.initialPages, 5);
  EXPECT_EQ(f.growthPages, 3);
  // With 5 initial pages, 4 are free, as 0 are with 1 initial page in the golden test.
  EXPECT_EQ(f.freePages, 4);
}

TEST(HeaderFormat, AnyBytesComeBackUnchanged) {
  // A fixed seed makes a failing round repeatable; the trace reports it.
  const unsigned seed = 20240611;
  std::mt19937 random(seed);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " +
                 std::to_string(round));
    Bytes in(1068);
    for (uint8_t& b : in) b = static_cast<uint8_t>(random());
    HeaderFields fields;
    ASSERT_TRUE(decode_header(in, fields));
    Bytes out(1068, 0);
    ASSERT_TRUE(encode_header(fields, out));
    // Random bytes surviving a decode and encode show that every byte of the 1068, reserved ones
    // included, is carried by some field.
    EXPECT_EQ(out, in);
  }
}

TEST(HeaderFormat, ShortBuffersAreRefusedUntouched) {
  // One byte short of 1068: the encode fails and the 0xEE fill stays.
  Bytes short_out(1067, 0xEE);
  EXPECT_FALSE(encode_header(distinctive_fields(), short_out));
  EXPECT_EQ(short_out, Bytes(1067, 0xEE));

  HeaderFields fields = distinctive_fields();
  // A failed decode leaves the output fields as they were.
  EXPECT_FALSE(decode_header(Bytes(1067, 0), fields));
  EXPECT_EQ(fields, distinctive_fields());
}

// A sound header of a new dataset with one note ("ab" = "xyz") and a map
// file of 1072 bytes.
class HeaderCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    header_.assign(kHeaderSize, 0);
    ASSERT_TRUE(encode_header(new_header(2048, 10, 1, 1), header_));
    // One note: a length byte and "ab", a length byte and "xyz", then a 0 that ends the walk;
    // 1+2+1+3+1 = 8 bytes used.
    const uint8_t note[] = {2, 'a', 'b', 3, 'x', 'y', 'z', 0};
    std::copy(std::begin(note), std::end(note), header_.begin() + kNotesOffset);
    ASSERT_TRUE(store_i16(header_, kNotesUsedOffset, 8));
  }

  Bytes header_;
  // 1068 header bytes plus 4 bytes for the single slot, one per page counted in pageCount and
  // freePages.
  uint64_t map_file_size_ = 1072;
};

TEST_F(HeaderCheckTest, SoundHeadersPass) {
  EXPECT_EQ(check_header(header_, map_file_size_), kHeaderSound);
  std::memcpy(header_.data(), "ORDEXDB", 8);
  EXPECT_EQ(check_header(header_, map_file_size_), kHeaderSound)
      << "the older signature";
}

TEST_F(HeaderCheckTest, DamagedHeadersGiveTheirFault) {
  using Damage = std::function<void(Bytes&, uint64_t&)>;
  auto u16 = [](std::size_t offset, uint16_t value) -> Damage {
    return [=](Bytes& h, uint64_t&) { (void)store_u16(h, offset, value); };
  };
  auto sig = [](const char(&text)[9]) -> Damage {
    // The arrays are static, so the reference this lambda keeps stays valid while the cases run.
    return [&text](Bytes& h, uint64_t&) { std::memcpy(h.data(), text, 8); };
  };
  struct Case {
    Damage damage;
    int fault;
    const char* note;
  };
  static const char kNext[9] = "ORDEX21";
  static const char kNoNul[9] = "ORDEX20X";
  static const char kShortSig[9] = "ORDEX\0\0";
  // Page sizes from 1024 to 32768 are accepted; key slots from 4 to 258; notes used must be
  // positive and within a capacity of at most 1012.
  const Case cases[] = {
      {[](Bytes& h, uint64_t&) { h.pop_back(); }, kHeaderTooShort, "1067"},
      {sig(kNext), kHeaderBadSignature, "unknown signature"},
      {sig(kNoNul), kHeaderBadSignature, "no NUL after the signature"},
      {sig(kShortSig), kHeaderBadSignature, "NUL too early"},
      {u16(kPageSizeOffset, 1023), kHeaderBadPageSize, "page size 1023"},
      {u16(kPageSizeOffset, 32769), kHeaderBadPageSize, "page size 32769"},
      {u16(kPageSizeOffset, 1024), kHeaderSound, "page size 1024"},
      {u16(kPageSizeOffset, 32768), kHeaderSound, "page size 32768"},
      {u16(kPageCountOffset, 0), kHeaderNoPages, "no pages"},
      {u16(kInitialPagesOffset, 0), kHeaderNoInitialPages, "initial 0"},
      {u16(kGrowthPagesOffset, 0), kHeaderNoGrowthPages, "growth 0"},
      {[](Bytes& h, uint64_t& size) {
         (void)store_u16(h, kPageCountOffset, 16000);
         (void)store_u16(h, kFreePagesOffset, 379);
         // 16000 pages plus 379 free make 16379 slots of 4 bytes after the 1068-byte header; one
         // more slot is refused.
         size = 1068 + 16379 * 4;
       },
       kHeaderSound, "16379 slots"},
      {[](Bytes& h, uint64_t& size) {
         (void)store_u16(h, kPageCountOffset, 16000);
         (void)store_u16(h, kFreePagesOffset, 380);
         size = 1068 + 16380 * 4;
       },
       kHeaderTooManySlots, "16380 slots"},
      {[](Bytes&, uint64_t& size) { size = 1071; }, kHeaderMapFileShort,
       "map file one byte short"},
      {u16(kFreePagesOffset, 1), kHeaderMapFileShort, "a free slot past end"},
      {[](Bytes& h, uint64_t&) {
         (void)store_u32(h, kMapOffsetOffset, 0xFFFFFFFF);
       },
       kHeaderMapFileShort, "map offset at 4 GB"},
      {u16(kKeySlotSizeOffset, 3), kHeaderBadKeySlotSize, "key slot 3"},
      {u16(kKeySlotSizeOffset, 259), kHeaderBadKeySlotSize, "key slot 259"},
      {u16(kKeySlotSizeOffset, 4), kHeaderSound, "key slot 4"},
      {u16(kKeySlotSizeOffset, 258), kHeaderSound, "key slot 258"},
      {u16(kNotesUsedOffset, 0), kHeaderBadNotesCounts, "notes used 0"},
      {u16(kNotesUsedOffset, 0xFFFF), kHeaderBadNotesCounts, "used -1"},
      {u16(kNotesCapacityOffset, 7), kHeaderBadNotesCounts, "used > cap"},
      {u16(kNotesCapacityOffset, 1013), kHeaderBadNotesCounts, "cap 1013"},
      {u16(kNotesUsedOffset, 7), kHeaderBadNotesWalk, "ends one early"},
      {u16(kNotesUsedOffset, 9), kHeaderBadNotesWalk, "ends one late"},
      {u16(kNotesUsedOffset, 6), kHeaderBadNotesWalk, "value past used"},
      {[](Bytes& h, uint64_t&) {
         // All 0xFF with 1012 used leaves no terminator anywhere within the notes.
         std::fill(h.begin() + kNotesOffset,
                   h.begin() + kNotesOffset + kNotesSize, 0xFF);
         (void)store_i16(h, kNotesUsedOffset, 1012);
       },
       kHeaderBadNotesWalk, "no terminator anywhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Each case damages its own copy, so faults do not build up across cases.
    Bytes h = header_;
    uint64_t size = map_file_size_;
    c.damage(h, size);
    EXPECT_EQ(check_header(h, size), c.fault);
  }
}

TEST_F(HeaderCheckTest, OlderHeadersNeedTheUpgradeFirst) {
  struct Case {
    int16_t capacity;
    int16_t used;
    bool upgrade;
  };
  // In these cases an upgrade is needed when the capacity is not 1012 and at most 1012 bytes are
  // used.
  const Case cases[] = {{1024, 100, true},
                        {1024, 1012, true},
                        {1024, 1013, false},
                        {1012, 100, false},
                        {1013, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + "/" + std::to_string(c.used));
    ASSERT_TRUE(store_i16(header_, kNotesCapacityOffset, c.capacity));
    ASSERT_TRUE(store_i16(header_, kNotesUsedOffset, c.used));
    EXPECT_EQ(header_needs_upgrade(header_), c.upgrade);
  }
  ASSERT_TRUE(store_i16(header_, kNotesCapacityOffset, 1024));
  ASSERT_TRUE(store_i16(header_, kNotesUsedOffset, 8));
  // A capacity of 1024 is over the 1012 limit, so check_header refuses the header until it is
  // upgraded.
  EXPECT_EQ(check_header(header_, map_file_size_), kHeaderBadNotesCounts)
      << "not yet upgraded";
}

}  // namespace
}  // namespace recmgr::format
