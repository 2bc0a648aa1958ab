// tests/recmgr/engine/page_test.cc - one page image: entries, walks, gaps,
// fragment numbering, and the structural checks.
#include "recmgr/engine/page.h"

#include <gtest/gtest.h>

#include <random>

#include "recmgr/format/byte_order.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::EntryPlan;
using testing::page_image_of;
using testing::PagePlan;
using testing::pattern;

constexpr uint16_t kPage = 1024;  // largest entry (1024 - 10) / 2 = 507

// A page holding one-fragment entries with `data_sizes` data bytes under
// the keys k0, k1, ...
Bytes page_with(const std::vector<std::size_t>& data_sizes) {
  // page_with({500, 500}) shows the sizes: each entry is 5 header bytes plus the 2-byte key "k0"
  // or "k1" plus its data, so 507 bytes, and the entries run from offset 4 to 4 + 507 + 507 =
  // 1018.
  PagePlan page;
  for (std::size_t i = 0; i < data_sizes.size(); ++i) {
    page.entries.push_back({std::string("k").append(std::to_string(i)), -1,
                            pattern(data_sizes[i], uint8_t(i))});
  }
  return page_image_of(page, kPage, 0x01020304);
}

// Puts an entry header by hand at `at` (length, fragment, key length).
void put_header(Bytes& page, std::size_t at, uint16_t length,
                uint8_t key_length) {
  (void)format::store_u16(page, at, length);
  (void)format::store_i16(page, at + 2, -1);
  // The key length byte is stored only when it falls inside the page, so a header placed in the
  // page's last bytes, as at 1022 in a 1024-byte page, never grows the vector.
  if (at + 4 < page.size()) page[at + 4] = key_length;
}

TEST(ValidatePage, AcceptsFreshAndFullPages) {
  // An all-zero page whose used length is 10 has no entries: its terminator sits at 4 and its
  // stamp is zero, the state the test names as a new dataset's page.
  Bytes fresh(kPage, 0);
  (void)format::store_u16(fresh, format::kUsedLengthOffset, 10);
  EXPECT_EQ(validate_page(fresh), format::kPageSound) << "a new dataset's page";
  // Two entries of exactly (P - 10) / 2 bytes fill the page.
  EXPECT_EQ(validate_page(page_with({500, 500})), format::kPageSound);
  for (const PagePlan& page : testing::sample_plan().pages) {
    EXPECT_EQ(validate_page(page_image_of(page, kPage, 9)), format::kPageSound);
  }
}

TEST(ValidatePage, ReportsTheFirstFaultOfEachKind) {
  struct Case {
    const char* note;
    void (*damage)(Bytes&);
    int expected;
  };
  const Case cases[] = {
      {"entry of (P - 10) / 2 + 1 bytes",
       [](Bytes& p) { (void)format::store_u16(p, 4, 508); }, 1},
      {"entry of 5 bytes", [](Bytes& p) { (void)format::store_u16(p, 4, 5); },
       1},
      {"key length 0", [](Bytes& p) { p[4 + 4] = 0; }, 2},
      {"key longer than its entry", [](Bytes& p) { p[4 + 4] = 200; }, 2},
      {"entry runs past the page",
       [](Bytes& p) {
         p = page_with({500, 500});  // entries end at 1018
         // Writing a length of 7 over the terminator at 1018 makes an entry that would end at
         // 1025, one byte past the page.
         put_header(p, 1018, 7, 1);
       },
       3},
      {"last entry header runs past the end",
       [](Bytes& p) {
         p = page_with({498, 500});  // entries end at 1016
         put_header(p, 1016, 6, 1);  // next one at 1022: key byte outside
         put_header(p, 1022, 6, 1);
       },
       3},
      {"walk ends where no length word fits",
       [](Bytes& p) {
         p = page_with({498, 500});
         put_header(p, 1016, 7, 1);  // the next length word would be at 1023
       },
       3},
      {"used length one more", [](Bytes& p) { p[2] += 1; }, 5},
      {"used length one less", [](Bytes& p) { p[2] -= 1; }, 5},
      {"used length above the page size",
       [](Bytes& p) { (void)format::store_u16(p, 2, kPage + 2); }, 5},
      {"used length below 10",
       [](Bytes& p) { (void)format::store_u16(p, 2, 8); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The base page has entries of 27 and 37 bytes, so its used length is 4 + 27 + 37 + 6 = 74.
    // Byte 2 is that word's low byte (little-endian, per the golden layout), so the one-more and
    // one-less cases make it 75 and 73.
    Bytes page = page_with({20, 30});
    c.damage(page);
    EXPECT_EQ(validate_page(page), c.expected);
  }
}

TEST(ValidatePage, ChecksTheReservedWordButLeavesKeyOrderToSearches) {
  using Entries = std::vector<EntryPlan>;
  struct Case {
    const char* note;
    Entries entries;
    int reserved;  // written over the reserved word
    int load;      // what validate_page finds
    int check;     // what check_page finds
  };
  // A first entry out of order passes the load: it is judged where a
  // search leans on it (page_head_test.cc), by the page before it too.
  const Case cases[] = {
      {"sound",
       {{"a", -1, {}}, {"b", -1, {}}},
       0,
       format::kPageSound,
       format::kPageSound},
      {"reserved word not 0",
       {{"a", -1, {}}, {"b", -1, {}}},
       0x100,
       format::kPageFreeAreaDirty,
       format::kPageFreeAreaDirty},
      {"first key above the next",
       {{"c", -1, {}}, {"b", -1, {}}},
       0,
       format::kPageSound,
       format::kPageKeyOrderBad},
      {"first fragment numbered 0",
       {{"a", 0, {}}, {"b", -1, {}}},
       0,
       format::kPageSound,
       format::kPageFragmentsBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Bytes page = page_image_of(PagePlan{c.entries}, kPage, 1);
    (void)format::store_u16(page, format::kPageReservedOffset,
                            static_cast<uint16_t>(c.reserved));
    EXPECT_EQ(validate_page(page), c.load);
    EXPECT_EQ(check_page(page), c.check);
  }
}

TEST(ValidatePage, NeverLeavesThePageWhateverItsBytes) {
  // A fixed seed makes every round repeatable, and each failure message reports the seed and round
  // so the same bytes can be rebuilt.
  const uint32_t seed = 20240611;
  std::mt19937 random(seed);
  const Bytes base = page_image_of(testing::sample_plan().pages[0], kPage, 3);
  for (int round = 0; round < 3000; ++round) {
    Bytes page = base;
    const int flips = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < flips; ++i) {
      // Both the position and the new value are random, so the header, entry headers, keys, data,
      // terminator and stamp can all be hit.
      page[random() % page.size()] = static_cast<uint8_t>(random());
    }
    const int fault = validate_page(page);
    // The accepted codes are the faults the cases above produce plus 8; any other result, or a
    // read outside the vector, fails the round.
    ASSERT_TRUE(fault == 0 || fault == 1 || fault == 2 || fault == 3 ||
                fault == 5 || fault == 8)
        << "seed " << seed << " round " << round;
    if (fault == 0) {
      // A page that passes can be walked to its terminator inside itself.
      EXPECT_EQ(terminator_offset(page) + 6, used_length(page))
          << "seed " << seed << " round " << round;
    }
  }
}

TEST(PageEntries, WalksFindNeighboursAndTheLastEntry) {
  const Bytes page = page_image_of(testing::sample_plan().pages[0], kPage, 3);
  const auto first = first_entry(page);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->offset, 4);
  EXPECT_EQ(std::string(first->key.begin(), first->key.end()), "apple");
  EXPECT_EQ(first->fragment, -1);
  EXPECT_EQ(first->data.size(), 2u);
  // apple 12 bytes, banana 11, cherry 311 and 311.
  EXPECT_EQ(terminator_offset(page), 4u + 12 + 11 + 311 + 311);
  // apple is 5 + 5 + 2 bytes and banana 5 + 6 + 0, so banana starts at 16. The second cherry
  // fragment starts at 338 and the terminator at 649.
  EXPECT_EQ(last_entry_offset(page), 4u + 12 + 11 + 311);
  EXPECT_EQ(entry_before(page, 4), 0u) << "nothing before the first";
  EXPECT_EQ(entry_before(page, 16), 4u);
  EXPECT_EQ(entry_before(page, terminator_offset(page)), 338u);
  EXPECT_FALSE(entry_at(page, terminator_offset(page))) << "terminator";
  const auto banana = entry_at(page, 16);
  ASSERT_TRUE(banana);
  EXPECT_TRUE(banana->data.empty());
  EXPECT_EQ(page_stamp(page), 3u);
}

TEST(PageEntries, PageWithoutEntriesHasNoFirstEntryWhateverItsStamp) {
  const Bytes page = page_image_of(PagePlan{}, kPage, 0xFFFF0001);
  EXPECT_EQ(used_length(page), 10);
  EXPECT_FALSE(first_entry(page)) << "bytes 6 to 9 are the stamp";
  // With no entries, the last entry offset falls back to 4, the same place as the terminator.
  EXPECT_EQ(last_entry_offset(page), 4u);
  EXPECT_EQ(terminator_offset(page), 4u);
  EXPECT_EQ(validate_page(page), format::kPageSound);
}

TEST(PageGaps, OpenWriteAndCloseRestoreThePage) {
  const Bytes before = page_image_of(testing::sample_plan().pages[1], kPage, 5);
  Bytes page = before;
  const Bytes key = testing::key_bytes("coconut");
  const Bytes data = pattern(40, 9);
  // The new entry is 5 + 7 + 40 = 52 bytes, and opening the gap grows the used length by exactly
  // that much.
  const std::size_t length = 5 + key.size() + data.size();
  const std::size_t at = 4 + 111;  // before "date"
  // open_gap shifts everything from `at` onwards, the terminator and stamp included, up by
  // `length` before put_entry fills the space.
  ASSERT_TRUE(open_gap(page, at, length));
  ASSERT_TRUE(put_entry(page, at, -1, key, data));
  EXPECT_EQ(used_length(page), used_length(before) + length);
  EXPECT_EQ(validate_page(page), format::kPageSound);
  EXPECT_EQ(page_stamp(page), 5u) << "the stamp moved with the entries";
  const auto added = entry_at(page, at);
  ASSERT_TRUE(added);
  EXPECT_EQ(std::string(added->key.begin(), added->key.end()), "coconut");
  ASSERT_TRUE(close_gap(page, at, length));
  // Closing the same span moves the tail back and zeroes the bytes it leaves, so the page matches
  // its image before the insert byte for byte.
  EXPECT_EQ(page, before) << "closing zeroes the freed tail";
}

TEST(PageGaps, EntryWrittenIntoAFreshPageHasTheTableLayout) {
  Bytes page(32, 0);
  set_used_length(page, 10);
  // Nine bytes is 5 header bytes, the 2-byte key and 2 data bytes, which takes the used length
  // from 10 to 19.
  ASSERT_TRUE(open_gap(page, 4, 9));
  ASSERT_TRUE(
      put_entry(page, 4, -1, testing::key_bytes("ab"), Bytes{0x11, 0x22}));
  ASSERT_TRUE(set_page_stamp(page, 0x0A0B0C0D));
  const Bytes golden = {0x00, 0x00,                    // reserved
                        0x13, 0x00,                    // used length 19
                        0x09, 0x00,                    // entry length 9
                        0xFF, 0xFF,                    // fragment -1
                        0x02, 'a',  'b',               // key length, key
                        0x11, 0x22,                    // data
                        0x00, 0x00,                    // terminator at 19 - 6
                        0x0D, 0x0C, 0x0B, 0x0A,        // page stamp at 19 - 4
                        0,    0,    0,    0,    0, 0,  // free area
                        0,    0,    0,    0,    0, 0, 0};
  EXPECT_EQ(page, golden);
}

TEST(PageGaps, RefusesWhatDoesNotFit) {
  // Entries of 507 and 487 bytes give 4 + 507 + 487 + 6 = 1004, leaving 20 free bytes; the first
  // open_gap asks for 21.
  Bytes page = page_with({500, 480});  // used 1004: 20 bytes free
  const Bytes copy = page;
  EXPECT_FALSE(open_gap(page, 4, 1024 - used_length(page) + 1));
  EXPECT_FALSE(open_gap(page, used_length(page) - 5, 4)) << "past terminator";
  EXPECT_FALSE(open_gap(page, 2, 4)) << "inside the page header";
  EXPECT_FALSE(close_gap(page, 4, used_length(page))) << "beyond entries";
  // Every refused call must leave the page exactly as it was.
  EXPECT_EQ(page, copy);
  EXPECT_TRUE(open_gap(page, 4, 1024 - used_length(page)));
  // Once the gap has used the last 20 bytes, an entry of 5 + 1 + 10 = 16 bytes placed at 1020
  // would end at 1036, past the 1024-byte page.
  EXPECT_FALSE(put_entry(page, 1020, -1, testing::key_bytes("k"), Bytes(10)));
}

TEST(CheckPage, FindsOrderFragmentAndFreeAreaFaults) {
  using Pages = std::vector<EntryPlan>;
  struct Case {
    const char* note;
    Pages entries;
    int expected;
  };
  // A fragment number n > 0 continues a record and -n ends it at fragment n, with -1 a record in
  // one fragment. A page may open mid-chain, as "a" 2 does. Keys compare without case, so "B"
  // continues "b" while "a" then "A" counts as the same key twice.
  const Case cases[] = {
      {"sound record chain",
       {{"a", 2, {}}, {"a", -3, {}}, {"b", 1, {}}, {"B", -2, {}}},
       0},
      {"keys out of order",
       {{"b", -1, {}}, {"a", -1, {}}},
       format::kPageKeyOrderBad},
      {"same key twice",
       {{"a", -1, {}}, {"A", -1, {}}},
       format::kPageKeyOrderBad},
      {"fragment skipped",
       {{"a", 1, {}}, {"a", -3, {}}},
       format::kPageFragmentsBad},
      {"chain broken by another key",
       {{"a", 1, {}}, {"b", -2, {}}},
       format::kPageFragmentsBad},
      {"record starts mid-chain",
       {{"a", -1, {}}, {"b", 2, {}}},
       format::kPageFragmentsBad},
      {"fragment number 0", {{"a", 0, {}}}, format::kPageFragmentsBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(check_page(page_image_of(PagePlan{c.entries}, kPage, 1)),
              c.expected);
  }
  Bytes page = page_with({3, 4});
  // Here the used length is 4 + 10 + 11 + 6 = 31, so byte 1023 lies in the free area, which
  // check_page scans and validate_page skips.
  page[kPage - 1] = 1;
  EXPECT_EQ(check_page(page), format::kPageFreeAreaDirty);
  EXPECT_EQ(validate_page(page), format::kPageSound)
      << "a load does not look there";
  page = page_with({3, 4});
  page[0] = 1;
  EXPECT_EQ(check_page(page), format::kPageFreeAreaDirty);
  page = page_with({3, 4});
  page[2] += 1;
  EXPECT_EQ(check_page(page), format::kPageUsedLengthBad) << "structure first";
}

TEST(Fragments, SplitRecordsIntoNumberedFragments) {
  // (2048 - 10) / 2 = 1019, and 1019 - 5 header bytes - 20 key bytes leaves the 994 data bytes one
  // fragment can carry.
  EXPECT_EQ(format::max_entry_length(2048), 1019u);
  EXPECT_EQ(max_fragment_data(2048, 20), 994u);
  EXPECT_EQ(max_fragment_data(2048, 1014), 0u) << "no data beside the key";
  // At 1024 bytes the entry limit is 507, and 507 - 5 - 255 leaves 247 data bytes beside the
  // longest key.
  EXPECT_EQ(max_fragment_data(1024, 255), 247u);
  struct Case {
    std::size_t length;
    std::vector<std::size_t> sizes;
    std::vector<int16_t> numbers;
  };
  const Case cases[] = {
      {3000, {994, 994, 994, 18}, {1, 2, 3, -4}},
      {994, {994}, {-1}},
      {995, {994, 1}, {1, -2}},
      {0, {0}, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::size_t most = max_fragment_data(2048, 20);
    std::vector<std::size_t> sizes;
    std::vector<int16_t> numbers;
    std::size_t left = c.length;
    int16_t index = 1;
    // The do-while runs its body once even for a zero-length record, which therefore still gets
    // one fragment, numbered -1.
    do {
      const std::size_t n = std::min(left, most);
      left -= n;
      sizes.push_back(n);
      numbers.push_back(fragment_number(index++, left == 0));
    } while (left > 0);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(numbers, c.numbers);
    for (int16_t f : numbers) {
      // The first fragment alone starts a record and the last alone ends it; a single -1 fragment
      // does both.
      EXPECT_EQ(starts_record(f), f == numbers.front());
      EXPECT_EQ(ends_record(f), f == numbers.back());
    }
  }
}

}  // namespace
}  // namespace recmgr::engine
