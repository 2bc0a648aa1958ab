// tests/recmgr/engine/page_head_test.cc - a page whose first entry was
// changed on disk: refused where a search, an exact find or a put meets
// it, judged by its slot or the page before it, never copied into its slot.
#include "recmgr/engine/page_head.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/insert.h"
#include "recmgr/engine/locate_page.h"
#include "recmgr/engine/page_buffer.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::PagePlan;

// Where the first-key file stands when the damaged page is met.
enum class Slots { kServe, kStale, kMissing };

const char* name_of(Slots s) {
  return s == Slots::kServe ? "slots" : s == Slots::kStale ? "stale" : "none";
}

// A change to one page's first entry, and a key that lies on that page.
struct HeadChange {
  const char* note;
  uint16_t position;
  std::function<void(PagePlan&)> change;
  const char* key;
  bool refused;
};

// The sample: position 3 ends with fig(1), position 4 begins with its last
// fragment fig(-2) and ends with kiwi, position 5 holds lemon and mango.
// Every change passes the load's own checks of the page; what refuses it
// is the entry after its first, or the page before it.
const HeadChange kChanges[] = {
    {"sound", 5, [](PagePlan&) {}, "mango", false},
    {"first key below the page before", 5,
     [](PagePlan& p) { p.entries[0].key = "apple"; }, "mango", true},
    {"first key equal to the last key before", 5,
     [](PagePlan& p) { p.entries[0].key = "kiwi"; }, "mango", true},
    {"first record does not start", 5,
     [](PagePlan& p) { p.entries[0].fragment = -2; }, "mango", true},
    {"first key above the next on its page", 5,
     [](PagePlan& p) { p.entries[0].key = "melon"; }, "mango", true},
    {"first fragment numbered 0", 5,
     [](PagePlan& p) { p.entries[0].fragment = 0; }, "mango", true},
    // The delivery of the record finds its chain broken (333): the order
    // searches lean on stands.
    {"first record goes on under another key", 5,
     [](PagePlan& p) { p.entries[0].fragment = 1; }, "mango", false},
    {"continued fragment under another key", 4,
     [](PagePlan& p) { p.entries[0].key = "fib"; }, "grape", true},
    {"continued fragment numbered as a record", 4,
     [](PagePlan& p) { p.entries[0].fragment = -1; }, "grape", true},
    {"first key changed within its place", 5,
     [](PagePlan& p) { p.entries[0].key = "lime"; }, "mango", false},
};

class PageHeadTest : public DatasetTest {
 protected:
  // The sample with `c` applied to the data file only: the first-key file
  // still records the page as it was.
  files::ControlBlock& open_changed(const HeadChange& c, Slots slots,
                                    uint16_t cache = 0xFFFF) {
    const DatasetPlan plan = testing::sample_plan();
    write_dataset(plan);
    PagePlan page = plan.pages[c.position - 1];
    c.change(page);
    const uint32_t physical = plan.physical[c.position - 1];
    poke(data_path(), std::size_t{physical - 1} * plan.pageSize,
         testing::page_image_of(page, plan.pageSize, plan.writeStamp));
    if (slots == Slots::kMissing) std::filesystem::remove(index_path());
    open_block(cache);
    files::ControlBlock* cb = attach();
    EXPECT_NE(cb, nullptr);
    if (slots == Slots::kStale) cb->firstKeysStale = 1;
    return *cb;
  }

  // What a refusal leaves: the damage code, no cursor, no page, and no
  // record of the page in the cache.
  static void expect_refused(const files::ControlBlock& cb, uint16_t position,
                             int rc) {
    EXPECT_EQ(rc, kOrdDataValidityCheck);
    EXPECT_EQ(cb.lastError, kPageValidationBase + format::kPageHeadMisplaced);
    EXPECT_EQ(cb.currentPage, 0);
    EXPECT_EQ(cb.cursorOffset, 0);
    CachedKey cached;
    EXPECT_EQ(read_cached_page(cb, position, cached), CachedState::kUnknown);
  }
};

TEST_F(PageHeadTest, SearchRefusesAPageThatDoesNotFollowThePageBefore) {
  for (const HeadChange& c : kChanges) {
    for (Slots slots : {Slots::kServe, Slots::kStale, Slots::kMissing}) {
      for (uint16_t cache : {uint16_t{0}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(std::string(c.note) + ", " + name_of(slots) + ", cache " +
                     std::to_string(cache));
        auto& cb = open_changed(c, slots, cache);
        Located how = Located::kByPages;
        const int rc = locate_page(cb, testing::key_bytes(c.key), how);
        if (c.refused) {
          expect_refused(cb, c.position, rc);
          EXPECT_EQ(cb.firstKeysStale, slots == Slots::kStale ? 1 : 0)
              << "the slot that disagreed is not the damaged copy";
        } else {
          EXPECT_EQ(rc, 0);
          EXPECT_EQ(cb.currentPage, c.position);
          // Every change but the first leaves a slot that disagrees.
          const bool slot_lied = slots == Slots::kServe && &c != &kChanges[0];
          EXPECT_EQ(cb.firstKeysStale, slots == Slots::kStale || slot_lied);
        }
        release_block();
      }
    }
  }
}

TEST_F(PageHeadTest, ExactFindAndPutOnTheBufferedPageAreRefused) {
  // Position 5 brought into the buffer without a search: find_key would
  // answer from it, and a put would be placed on it.
  for (bool put : {false, true}) {
    SCOPED_TRACE(put ? "put" : "find");
    auto& cb = open_changed(kChanges[1], Slots::kServe);
    ASSERT_EQ(load_page(cb, 5), 0) << "the page passes its own checks";
    const Bytes before = disk_page(6);
    if (put) {
      const Bytes data = testing::key_bytes("M2");
      const int rc = insert_record(cb, testing::key_bytes("mango"), data, 0);
      EXPECT_EQ(rc, kPageValidationBase + format::kPageHeadMisplaced);
      EXPECT_EQ(cb.pageDirty, 0);
    } else {
      EXPECT_FALSE(find_key(cb, testing::key_bytes("mango")));
      expect_refused(cb, 5, kOrdDataValidityCheck);
    }
    EXPECT_EQ(disk_page(6), before);
    release_block();
  }
}

TEST_F(PageHeadTest, StepsOntoTheChangedPageAreRefused) {
  // Stepping forwards from kiwi (position 4) or backwards from nut
  // (position 6) reaches position 5, whose first key is "apple".
  for (bool forwards : {true, false}) {
    SCOPED_TRACE(forwards ? "forwards" : "backwards");
    auto& cb = open_changed(kChanges[1], Slots::kServe);
    ASSERT_TRUE(find_key(cb, testing::key_bytes(forwards ? "kiwi" : "nut")));
    EXPECT_FALSE(forwards ? next_entry(cb) : previous_entry(cb));
    expect_refused(cb, 5, kOrdDataValidityCheck);
    release_block();
  }
}

TEST_F(PageHeadTest, AFailedReadWhileConfirmingEndsTheStepWithItsCode) {
  // Without a cache every step onto position 5 confirms it: its load reads
  // the page, then the confirmation its slot, which fails.
  auto& cb = open_changed(kChanges[0], Slots::kServe, 0);
  ASSERT_TRUE(find_key(cb, testing::key_bytes("kiwi")));
  OrdxHookFail(ORDX_OP_LREAD, 2, 0, 5);
  EXPECT_FALSE(next_entry(cb));
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_LREAD), 1u);
  OrdxHookReset();
  EXPECT_EQ(cb.lastError, kOrdDiskError);
  EXPECT_EQ(cb.cursorOffset, 0);
}

TEST_F(PageHeadTest, AConfirmationIsMadeOncePerPage) {
  // The cache has seen every page. The first search confirms the first
  // keys it compares (by their slots, or without a first-key file by the
  // pages before them); the cache remembers that, so the next search over
  // the same pages reads only the page it ends on.
  for (Slots slots : {Slots::kServe, Slots::kMissing}) {
    SCOPED_TRACE(name_of(slots));
    auto& cb = open_changed(kChanges[0], slots);
    for (uint16_t p = 1; p <= 6; ++p) ASSERT_EQ(load_page(cb, p), 0);
    ASSERT_EQ(load_page(cb, 1), 0);
    Located how = Located::kByPages;
    OrdxHookReset();
    ASSERT_EQ(locate_page(cb, testing::key_bytes("mango"), how), 0);
    EXPECT_GT(OrdxHookCalls(ORDX_OP_LREAD), 1u) << "the confirmations";
    ASSERT_EQ(load_page(cb, 1), 0);
    OrdxHookReset();
    ASSERT_EQ(locate_page(cb, testing::key_bytes("mango"), how), 0);
    EXPECT_EQ(cb.currentPage, 5);
    EXPECT_EQ(how, Located::kByCache);
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 1u) << "only the page itself";
    release_block();
  }
}

TEST_F(PageHeadTest, MendKeepsTheSlotOfAPageOutOfOrder) {
  // Position 5 (physical 6) begins with "apple"; the slot of position 2
  // (physical 1) was overwritten. A mend rewrites the lying slot from its
  // page, but leaves position 5's slot recording "lemon".
  auto& cb = open_changed(kChanges[1], Slots::kServe);
  poke(index_path(), 2, {'a', 0});
  cb.firstKeysStale = 1;
  bool rewritten = false;
  ASSERT_EQ(mend_first_keys(cb, rewritten), 0);
  EXPECT_TRUE(rewritten);
  const auto slot_key = [&](uint32_t physical) {
    SlotBuffer buffer;
    EXPECT_EQ(read_first_key_record(cb, physical, buffer), 0);
    return std::string(buffer.slot.key.begin(), buffer.slot.key.end());
  };
  EXPECT_EQ(slot_key(1), "cherry");
  EXPECT_EQ(slot_key(6), "lemon");
}

}  // namespace
}  // namespace recmgr::engine
