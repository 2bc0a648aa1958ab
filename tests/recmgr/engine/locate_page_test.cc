// tests/recmgr/engine/locate_page_test.cc - finding the page that must hold
// a key: through the first-key file, through the pages, through the cache.
#include "recmgr/engine/locate_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/page_buffer.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;

struct Expect {
  const char* key;
  uint16_t position;
};

// The sample's keys and the positions that must hold them (cherry and fig
// start on the page before the one that continues them).
const Expect kSample[] = {
    {"aardvark", 1},  {"apple", 1},    {"APPLE", 1},   {"banana", 1},
    {"blueberry", 1}, {"cherry", 1},   {"coconut", 2}, {"date", 2},
    {"elder", 2},     {"eggplant", 2}, {"elf", 2},     {"fig", 3},
    {"FIG", 3},       {"fog", 4},      {"grape", 4},   {"kiwi", 4},
    {"kumquat", 4},   {"lemon", 5},    {"mango", 5},   {"nut", 6},
    {"pear", 6},      {"zzz", 6},
};

class LocatePageTest : public DatasetTest {
 protected:
  uint16_t locate(const std::string& key) {
    const auto bytes = testing::key_bytes(key);
    Located how = Located::kByPages;
    const int rc = locate_page(*cb_, bytes, how);
    EXPECT_EQ(rc, 0) << key;
    return rc == 0 ? cb_->currentPage : 0;
  }
};

// The sample with pages without entries: positions 3 and 8 are empty.
uint16_t with_empty_pages(uint16_t position) {
  return position >= 3 ? position + 1 : position;
}

TEST_F(LocatePageTest, FindsThePageOfEveryKeyByEitherSearch) {
  struct Variant {
    const char* note;
    bool index;
    bool empty_pages;
    uint16_t cache;
  };
  const Variant variants[] = {
      {"first-key file", true, false, 0},
      {"page search", false, false, 0},
      {"first-key file and cache", true, false, 0xFFFF},
      {"page search and cache", false, false, 0xFFFF},
      {"first-key file, empty pages", true, true, 0},
      {"page search, empty pages", false, true, 0},
      {"first-key file, empty pages, cache", true, true, 0xFFFF},
      {"page search, empty pages, cache", false, true, 0xFFFF},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.note);
    DatasetPlan plan = v.empty_pages ? testing::sample_with_empty_pages()
                                     : testing::sample_plan();
    plan.withIndex = v.index;
    open_attached(plan, v.cache);
    for (int round = 0; round < 2; ++round) {  // the second with a warm cache
      for (const Expect& e : kSample) {
        SCOPED_TRACE(e.key);
        const uint16_t expected =
            v.empty_pages ? with_empty_pages(e.position) : e.position;
        EXPECT_EQ(locate(e.key), expected);
      }
    }
    release_block();
  }
}

// The first-key file is derived from the pages: a slot that misleads the
// search is found out, and the pages decide.
TEST_F(LocatePageTest, SlotThatMisleadsIsFoundAndThePagesDecide) {
  // The slot of position 4 (physical page 2) claims a first key "zz": the
  // search through the slots ends on position 3, which holds only smaller
  // keys, and position 4 begins with "fog", not above "grape".
  DatasetPlan plan = testing::sample_plan();
  write_dataset(plan);
  poke(index_path(), 40 + 2, {'z', 'z', 0, 0});
  open_block(0);
  ASSERT_NE(attach(), nullptr);
  files::ControlBlock& cb = *cb_;
  Located how = Located::kByPages;
  ASSERT_EQ(locate_page(cb, testing::key_bytes("grape"), how), 0);
  EXPECT_EQ(cb.currentPage, 3);
  EXPECT_EQ(how, Located::kBySlots);
  bool misled = false;
  ASSERT_EQ(confirm_page_end(cb, testing::key_bytes("grape"), misled), 0);
  EXPECT_TRUE(misled);
  EXPECT_EQ(cb.firstKeysStale, 1);
  ASSERT_EQ(locate_page(cb, testing::key_bytes("grape"), how), 0);
  EXPECT_EQ(cb.currentPage, 4);
  EXPECT_EQ(how, Located::kByPages) << "a stale file is no longer read";
  release_block();

  // Through the exact search, a fresh block finds the key at once.
  open_block(0);
  ASSERT_NE(attach(), nullptr);
  const auto found = find_key(*cb_, testing::key_bytes("grape"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(cb_->currentPage, 4);
  EXPECT_EQ(cb_->firstKeysStale, 1);
  release_block();
  std::filesystem::remove(index_path());
  open_block(0);
  ASSERT_NE(attach(), nullptr);
  EXPECT_EQ(locate("grape"), 4) << "without the file the pages decide";
}

TEST_F(LocatePageTest, SlotThatDiffersFromItsPageMakesThePagesDecide) {
  // The slot of position 4 records "a" where the page begins with "fog":
  // the search for "kiwi" still ends there, but the slot is seen to lie.
  DatasetPlan plan = testing::sample_plan();
  write_dataset(plan);
  poke(index_path(), 40 + 2, {'a', 0, 0});
  open_block(0);
  ASSERT_NE(attach(), nullptr);
  Located how = Located::kBySlots;
  ASSERT_EQ(locate_page(*cb_, testing::key_bytes("kiwi"), how), 0);
  EXPECT_EQ(cb_->currentPage, 4);
  EXPECT_EQ(how, Located::kByPages);
  EXPECT_EQ(cb_->firstKeysStale, 1);
}

TEST_F(LocatePageTest, WarmCacheNarrowsBeforeAnyRead) {
  // The cache names the page before any page is read. A first key it holds
  // is compared once confirmed by its slot, so the first search over its
  // pages reads those slots, and later ones only the page they end on.
  auto& cb = open_attached(testing::sample_plan(), 0xFFFF);
  for (uint16_t p = 6; p >= 1; --p) ASSERT_EQ(load_page(cb, p), 0);
  ASSERT_EQ(cb.cacheCount, 6);
  OrdxHookReset();
  EXPECT_EQ(locate("lemon"), 5);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 3u)
      << "the page, and the slots of positions 3 and 5 it compared";
  OrdxHookReset();
  EXPECT_EQ(locate("lemon"), 5);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 0u) << "already in the buffer";
  ASSERT_EQ(load_page(cb, 1), 0);
  OrdxHookReset();
  EXPECT_EQ(locate("lemon"), 5);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 1u) << "only the page itself";
}

TEST_F(LocatePageTest, CacheDecidesAloneOnceItsFirstKeysAreConfirmed) {
  // The slot of position 4 records "a" where the page begins with "fig"
  // (its last fragment). The cache has seen every page, but compares a
  // first key only once it is confirmed: the lying slot cannot confirm
  // position 4, so the first searches that lean on it go on through the
  // slots and pages, where position 4 is found to follow the page before
  // it and the slot out. Every key is found on its page all the same, and
  // once every first key is confirmed the cache decides alone.
  DatasetPlan plan = testing::sample_plan();
  write_dataset(plan);
  poke(index_path(), 40 + 2, {'a', 0, 0});
  open_block(0xFFFF);
  ASSERT_NE(attach(), nullptr);
  for (uint16_t p = 1; p <= 6; ++p) ASSERT_EQ(load_page(*cb_, p), 0);
  ASSERT_EQ(load_page(*cb_, 1), 0);
  for (int round = 0; round < 2; ++round) {
    for (const Expect& e : kSample) {
      SCOPED_TRACE(std::string(e.key) + ", round " + std::to_string(round));
      Located how = Located::kBySlots;
      ASSERT_EQ(locate_page(*cb_, testing::key_bytes(e.key), how), 0);
      EXPECT_EQ(cb_->currentPage, e.position);
      if (round == 1) {
        EXPECT_EQ(how, Located::kByCache);
      }
    }
  }
  EXPECT_EQ(cb_->firstKeysStale, 1);
}

TEST_F(LocatePageTest, SlotKeysCutToFitStillDecideRightly) {
  // keySlotSize 7: slots hold 4 bytes of key, so pages 2 and 3 both record
  // "abcd".
  DatasetPlan plan;
  plan.keySlotSize = 7;
  plan.pages = {{{{"abc", -1, {}}, {"abcd0", -1, {}}}},
                {{{"abcd5", -1, {}}, {"abcd6", -1, {}}}},
                {{{"abcd9", -1, {}}, {"abce", -1, {}}}}};
  const Expect cases[] = {{"ab", 1},    {"abcd", 1},  {"abcd0", 1},
                          {"abcd3", 1}, {"abcd5", 2}, {"abcd7", 2},
                          {"abcd9", 3}, {"abce", 3},  {"abcz", 3}};
  for (uint16_t cache : {uint16_t{0}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(cache);
    open_attached(plan, cache);
    for (const Expect& e : cases) {
      SCOPED_TRACE(e.key);
      EXPECT_EQ(locate(e.key), e.position);
    }
    release_block();
  }
}

TEST_F(LocatePageTest, OnePageDatasetLoadsItsPageWithOrWithoutEntries) {
  for (bool entries : {false, true}) {
    SCOPED_TRACE(entries);
    DatasetPlan plan;
    plan.pages.resize(1);
    if (entries) plan.pages[0].entries = {{"m", -1, {}}};
    open_attached(plan, 0);
    OrdxHookReset();
    EXPECT_EQ(locate("a"), 1);
    EXPECT_EQ(locate("z"), 1);
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 1u);
    release_block();
  }
}

TEST_F(LocatePageTest, FailedSlotReadsGiveDiskErrorAndCutSlotsReadAsStale) {
  auto& cb = open_attached(testing::sample_plan(), 0);
  Located how = Located::kByPages;
  OrdxHookFail(ORDX_OP_LREAD, 1, 0, 5);
  EXPECT_EQ(locate_page(cb, testing::key_bytes("grape"), how), kOrdDiskError);
  OrdxHookReset();
  EXPECT_EQ(cb.firstKeysStale, 0);
  // Slot 3 onwards cut off: they read as zeros, which record no entry, and
  // the search is made again through the pages.
  truncate_file(index_path(), 40 * 2 + 10);
  EXPECT_EQ(locate("grape"), 4);
  EXPECT_EQ(cb.firstKeysStale, 1);
}

}  // namespace
}  // namespace recmgr::engine
