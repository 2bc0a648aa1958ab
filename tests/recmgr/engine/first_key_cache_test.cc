// tests/recmgr/engine/first_key_cache_test.cc - the first-key cache: a
// record per page position, the shifts of a split and of a removed page,
// discarding, the setting that turns it off, and the order a probe reads
// from it.
#include "recmgr/engine/first_key_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "recmgr/files/control_block.h"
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
    cb_->cacheCapacity = kCacheSettingDefault;
  }
  void release() override {
    if (cb_ == nullptr) return;
    cache_discard(*cb_);
    files::unlock_control_block(handle_);
    EXPECT_EQ(files::free_control_block(handle_), 0);
  }

  static std::span<const uint8_t> bytes(const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()),
                                    s.size());
  }

  // Records `key` as the first entry of `position` ("" : no entries).
  void put(int position, const std::string& key, int16_t fragment = -1,
           int shift = 0) {
    if (key.empty()) {
      cache_put(*cb_, static_cast<uint16_t>(position), std::nullopt, shift);
      return;
    }
    EntryView entry;
    entry.fragment = fragment;
    entry.key = bytes(key);  // copied by the cache
    cache_put(*cb_, static_cast<uint16_t>(position), entry, shift);
  }

  // What the cache holds of positions 1..n: "?" unknown, "-" no entries,
  // else the key (with "/f" when the fragment does not start a record).
  std::vector<std::string> pages(int n) {
    std::vector<std::string> out;
    for (int p = 1; p <= n; ++p) {
      CachedKey k;
      switch (read_cached_page(*cb_, static_cast<uint16_t>(p), k)) {
        case CachedState::kUnknown:
          out.emplace_back("?");
          break;
        case CachedState::kNoEntries:
          out.emplace_back("-");
          break;
        case CachedState::kFirstKey:
          out.emplace_back(
              std::string(k.key.begin(), k.key.begin() + k.keyLength) +
              (starts_record(k.fragment) ? "" : "/f"));
          break;
      }
    }
    return out;
  }

  using Pages = std::vector<std::string>;
  uint16_t handle_ = 0;
  files::ControlBlock* cb_ = nullptr;
};

TEST_F(FirstKeyCacheTest, RecordsEachPositionAndOverwritesInPlace) {
  put(5, "mango");
  put(2, "cherry", 2);
  put(3, "");
  EXPECT_EQ(pages(6), (Pages{"?", "cherry/f", "-", "?", "mango", "?"}));
  EXPECT_EQ(cb_->cacheCount, 3);
  put(5, "melon");
  put(2, "cherry", -1);
  put(3, "date");
  EXPECT_EQ(pages(6), (Pages{"?", "cherry", "date", "?", "melon", "?"}));
  EXPECT_EQ(cb_->cacheCount, 3) << "overwriting adds no page";
}

TEST_F(FirstKeyCacheTest, SplitsAndRemovalsMoveTheLaterPositions) {
  for (int p = 1; p <= 5; ++p) put(p, std::string(1, char('a' + 2 * p)));
  ASSERT_EQ(pages(6), (Pages{"c", "e", "g", "i", "k", "?"}));
  put(2, "e", -1, 1);  // a page was inserted after position 2
  EXPECT_EQ(pages(7), (Pages{"c", "e", "?", "g", "i", "k", "?"}));
  EXPECT_EQ(cb_->cacheCount, 5);
  put(3, "f");
  put(6, "k", -1, 1);  // after the last known page: nothing to move
  EXPECT_EQ(pages(8), (Pages{"c", "e", "f", "g", "i", "k", "?", "?"}));
  cache_remove(*cb_, 4);
  EXPECT_EQ(pages(7), (Pages{"c", "e", "f", "?", "i", "k", "?"}));
  EXPECT_EQ(cb_->cacheCount, 5);
  cache_shift_down(*cb_, 2);  // the page at 2 left the map
  EXPECT_EQ(pages(6), (Pages{"c", "f", "?", "i", "k", "?"}));
  EXPECT_EQ(cb_->cacheCount, 4);
  cache_shift_down(*cb_, 9);
  EXPECT_EQ(pages(6), (Pages{"c", "f", "?", "i", "k", "?"})) << "beyond all";
}

TEST_F(FirstKeyCacheTest, KeysStayRightWhileTheArenaIsPacked) {
  // Every page's key changes many times: dead bytes pile up and are packed
  // away, and each page must still give its latest key.
  Pages expected(40);
  for (int round = 0; round < 300; ++round) {
    for (int p = 1; p <= 40; ++p) {
      const std::string key =
          std::string(1 + (round * 7 + p) % 60, char('a' + p % 26)) +
          std::to_string(round);
      put(p, key);
      expected[static_cast<std::size_t>(p - 1)] = key;
    }
    if (round % 50 == 0) {
      ASSERT_EQ(pages(40), expected) << "round " << round;
    }
  }
  EXPECT_EQ(pages(40), expected);
  const std::string longest(255, 'z');
  put(7, longest);
  EXPECT_EQ(pages(7).back(), longest);
}

TEST_F(FirstKeyCacheTest, DiscardForgetsAllAndSettingZeroKeepsNone) {
  put(1, "a");
  put(2, "b");
  cache_discard(*cb_);
  EXPECT_EQ(cb_->firstKeyCache, nullptr);
  EXPECT_EQ(cb_->cacheCount, 0);
  EXPECT_EQ(pages(2), (Pages{"?", "?"}));
  put(2, "b");
  EXPECT_EQ(pages(2), (Pages{"?", "b"})) << "made again by the next put";
  cache_release(*cb_);
  cb_->cacheCapacity = 0;
  put(3, "c");
  EXPECT_EQ(cb_->firstKeyCache, nullptr) << "setting 0: no cache at all";
  EXPECT_EQ(pages(3), (Pages{"?", "?", "?"}));
}

TEST_F(FirstKeyCacheTest, OrdersAPageAsThePagesWould) {
  // Positions: 1 "d", 2 none, 3 "h", 4 "q" continuing a record, 5 unknown,
  // 6 "t".
  put(1, "d");
  put(2, "");
  put(3, "h");
  put(4, "q", 2);
  put(6, "t");
  struct Case {
    int32_t index;
    const char* key;
    std::optional<std::tuple<int, int32_t>> expected;  // (sign, decided by)
    const char* note;
  };
  const Case cases[] = {
      {0, "e", std::tuple{-1, 0}, "smaller first key"},
      {0, "D", std::tuple{0, 0}, "equal in the key order"},
      {1, "c", std::tuple{1, 0}, "no entries: the page before decides"},
      {2, "a", std::tuple{1, 2}, "greater first key"},
      {3, "q", std::tuple{1, 3}, "equal, but not the start of the record"},
      {3, "r", std::tuple{-1, 3}, "past the record"},
      {4, "s", std::nullopt, "unknown page"},
      {5, "z", std::tuple{-1, 5}, "the last page"},
      {6, "z", std::nullopt, "beyond what the cache knows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const auto order = cache_order(*cb_, c.index, bytes(c.key));
    ASSERT_EQ(order.has_value(), c.expected.has_value());
    if (!order) continue;
    const int sign = (order->c > 0) - (order->c < 0);
    EXPECT_EQ(std::tuple(sign, order->decidedBy), *c.expected);
  }
  cache_discard(*cb_);
  put(1, "");
  put(2, "");
  const auto none = cache_order(*cb_, 1, bytes("a"));
  ASSERT_TRUE(none.has_value());
  EXPECT_LT(none->c, 0) << "no page with entries before: smaller than any key";
  EXPECT_EQ(none->decidedBy, 1);
}

}  // namespace
}  // namespace recmgr::engine
