// tests/recmgr/engine/first_key_cache_test.cc - the first-key cache: slot
// counts, ordered puts, the replacement rule of a full cache, shifts,
// removal and narrowing a search.
#include "recmgr/engine/first_key_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "recmgr/files/byte_order.h"
#include "recmgr/files/control_block.h"
#include "recmgr/files/header_format.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::engine {
namespace {

// A control block in memory (no files) holding only what the cache uses.
class FirstKeyCacheTest : public ordx_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_EQ(files::make_control_block(handle_), 0);
    ASSERT_EQ(files::lock_control_block(handle_, cb_),
              files::BlockLock::kLocked);
  }
  void release() override {
    if (cb_ == nullptr) return;
    cache_discard(*cb_);
    files::unlock_control_block(handle_);
    EXPECT_EQ(files::free_control_block(handle_), 0);
  }

  // keySlotSize 249 gives 256-byte slots; setting 1 (1,024 bytes) 4 slots.
  void use(uint16_t key_slot_size, uint16_t setting) {
    (void)files::store_u16(cb_->header, files::kKeySlotSizeOffset,
                           key_slot_size);
    cb_->cacheCapacity = setting;
  }

  void put(int position, const std::string& key, int16_t fragment = -1,
           int shift = 0) {
    keys_.push_back(key);  // the entry's key must outlive the call
    EntryView entry;
    entry.fragment = fragment;
    entry.key = std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(keys_.back().data()),
        keys_.back().size());
    cache_put(*cb_, static_cast<uint16_t>(position), entry, shift);
  }

  // (position, key) of every slot in use.
  std::vector<std::pair<int, std::string>> slots() {
    std::vector<std::pair<int, std::string>> out;
    for (uint16_t i = 0; i < cb_->cacheCount; ++i) {
      CachedKey slot;
      EXPECT_TRUE(read_cache_slot(*cb_, i, slot));
      out.emplace_back(
          slot.position,
          std::string(slot.key.begin(), slot.key.begin() + slot.keyLength));
    }
    return out;
  }

  std::pair<int32_t, int32_t> narrow(const std::string& key, int32_t lo,
                                     int32_t hi) {
    narrow_by_cache(
        *cb_,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()),
                                 key.size()),
        lo, hi);
    return {lo, hi};
  }

  using Slots = std::vector<std::pair<int, std::string>>;
  uint16_t handle_ = 0;
  files::ControlBlock* cb_ = nullptr;
  std::vector<std::string> keys_;
};

TEST(FirstKeyCacheSize, SlotCountFollowsTheSetting) {
  struct Case {
    uint16_t setting;
    std::size_t slot_size;
    uint16_t expected;
    const char* note;
  };
  const Case cases[] = {
      {0xFFFF, 262, 31, "8,192 bytes with a 255-byte key slot"},
      {0xFFFE, 262, 250, "65,500 bytes"},
      {3, 47, 65, "3 x 1,024 bytes"},
      {63, 47, 1372, "63 x 1,024 bytes"},
      {200, 47, 1393, "large settings stop at 65,500 bytes"},
      {0, 47, 0, "no cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(cache_slot_count(c.setting, c.slot_size), c.expected);
  }
}

TEST_F(FirstKeyCacheTest, KeepsSlotsInPositionOrderAndOverwritesInPlace) {
  use(40, 0xFFFF);
  put(5, "mango");
  put(2, "cherry", 2);
  put(9, "pear");
  put(5, "melon");
  EXPECT_EQ(slots(), (Slots{{2, "cherry"}, {5, "melon"}, {9, "pear"}}));
  EXPECT_EQ(cb_->cacheCapacity, 8192 / 47) << "the setting became a count";
  EXPECT_EQ(cb_->cacheSlotSize, 47);
  CachedKey slot;
  ASSERT_TRUE(read_cache_slot(*cb_, 0, slot));
  EXPECT_EQ(slot.fragment, 2);
}

TEST_F(FirstKeyCacheTest, FullCacheReplacesTheNearerSlotAndTheLaterOnATie) {
  use(249, 1);  // four slots
  put(10, "b");
  put(20, "d");
  put(30, "f");
  put(40, "h");
  ASSERT_EQ(cb_->cacheCapacity, 4);
  struct Step {
    int position;
    const char* key;
    Slots expected;
    const char* note;
  };
  const Step steps[] = {
      {24,
       "d2",
       {{10, "b"}, {24, "d2"}, {30, "f"}, {40, "h"}},
       "24 is nearer to 20 than to 30"},
      {27,
       "e",
       {{10, "b"}, {24, "d2"}, {27, "e"}, {40, "h"}},
       "27 is as near to 24 as to 30: the later one goes"},
      {26,
       "d9",
       {{10, "b"}, {24, "d2"}, {26, "d9"}, {40, "h"}},
       "26 is nearer to 27"},
      {5,
       "a",
       {{5, "a"}, {24, "d2"}, {26, "d9"}, {40, "h"}},
       "before every slot: the first goes"},
      {50,
       "z",
       {{5, "a"}, {24, "d2"}, {26, "d9"}, {50, "z"}},
       "after every slot: the last goes"},
      {24,
       "d3",
       {{5, "a"}, {24, "d3"}, {26, "d9"}, {50, "z"}},
       "a cached position is overwritten"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.note);
    put(s.position, s.key);
    EXPECT_EQ(slots(), s.expected);
  }
}

TEST_F(FirstKeyCacheTest, ShiftsRemovesAndDropsSlots) {
  use(40, 0xFFFF);
  put(1, "a");
  put(3, "c");
  put(4, "d");
  put(3, "c", -1, 1);  // a page was inserted after position 3
  EXPECT_EQ(slots(), (Slots{{1, "a"}, {3, "c"}, {5, "d"}}));
  cache_shift_down(*cb_, 3);
  EXPECT_EQ(slots(), (Slots{{1, "a"}, {2, "c"}, {4, "d"}}));
  cache_remove(*cb_, 2);
  EXPECT_EQ(slots(), (Slots{{1, "a"}, {4, "d"}}));
  cache_remove(*cb_, 3);
  EXPECT_EQ(slots(), (Slots{{1, "a"}, {4, "d"}})) << "nothing at 3";
  // A page without entries has no first key: its slot goes.
  cache_put(*cb_, 4, std::nullopt, 0);
  EXPECT_EQ(slots(), (Slots{{1, "a"}}));
  // A first key too long for a slot is not recorded, and none stays stale.
  put(1, std::string(41, 'q'));
  EXPECT_EQ(slots(), Slots{});
  put(1, std::string(40, 'q'));
  EXPECT_EQ(slots(), (Slots{{1, std::string(40, 'q')}}));
}

TEST_F(FirstKeyCacheTest, DiscardedCacheComesBackWithItsCount) {
  use(249, 2);
  put(1, "a");
  const uint16_t capacity = cb_->cacheCapacity;
  EXPECT_EQ(capacity, 8);
  cache_discard(*cb_);
  EXPECT_EQ(cb_->cacheHandle, 0);
  EXPECT_EQ(cb_->cacheCount, 0);
  put(2, "b");
  EXPECT_EQ(cb_->cacheCapacity, capacity);
  EXPECT_EQ(slots(), (Slots{{2, "b"}}));
}

TEST_F(FirstKeyCacheTest, NoMemoryMeansNoCache) {
  use(40, 0xFFFF);
  OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, 8);
  put(1, "a");
  EXPECT_EQ(cb_->cacheHandle, 0);
  EXPECT_EQ(cb_->cacheCapacity, 0);
  put(2, "b");
  EXPECT_EQ(cb_->cacheHandle, 0) << "not tried again";
  use(40, 0);
  put(3, "c");
  EXPECT_EQ(cb_->cacheHandle, 0) << "setting 0: no cache at all";
}

TEST_F(FirstKeyCacheTest, NarrowsTheRangeOfPagePositions) {
  use(40, 0xFFFF);
  put(3, "d");
  put(5, "h");
  put(8, "m");
  put(10, "q");
  struct Case {
    const char* key;
    int32_t lo, hi;
    const char* note;
  };
  const Case cases[] = {
      {"e", 0, 4, "below the middle slot"},
      {"j", 4, 7, "between two slots"},
      {"H", 4, 4, "equal to a slot's first key"},
      {"a", 0, 4, "below all"},
      {"z", 7, 11, "above all (the last slot is never reached)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(narrow(c.key, 0, 11), std::make_pair(c.lo, c.hi));
  }
  // A page that begins inside the key's record counts as greater.
  cache_discard(*cb_);
  put(3, "d");
  put(5, "q", 2);
  put(8, "t");
  EXPECT_EQ(narrow("q", 0, 11), std::make_pair(0, 4));
  cache_discard(*cb_);
  put(4, "k");
  EXPECT_EQ(narrow("a", 0, 11), std::make_pair(0, 11)) << "one slot";
}

}  // namespace
}  // namespace recmgr::engine
