// tests/recmgr/engine/first_key_cache_slow_test.cc - the first-key cache
// stays exact: randomized inserts, replaces and deletes (splits, pages
// removed, first keys changed) in calls that are kept or undone, with the
// cache compared against every page after each step and every key looked
// up. Every seed at every page size of the table, record lengths growing
// with the page. Fixed seeds; the seed and the page size are in every
// failure message.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/format/header_format.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/call_undo.h"
#include "recmgr/lifecycle/detach.h"
#include "recmgr/pager/pager.h"
#include "tests/recmgr/support/dataset_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::engine {
namespace {

using recmgr::testing::bytes_at;
using recmgr::testing::kTestedPageSizes;
using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::PagePlan;

// The record lengths were written for pages of this size.
constexpr uint16_t kShapedFor = 1024;

// Keys are lower-case letters; lookups ask in upper case.
using Model = std::map<std::string, Bytes>;

class FirstKeyCacheExactTest
    : public DatasetTest,
      public ::testing::WithParamInterface<std::tuple<uint16_t, uint32_t>> {
 protected:
  std::size_t pick(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }
  std::string random_key() {
    std::string key;
    const std::size_t length = pick(1, pick(0, 4) == 0 ? 37 : 6);
    for (std::size_t i = 0; i < length; ++i) {
      key.push_back(static_cast<char>('a' + pick(0, 25)));
    }
    return key;
  }
  Bytes random_data() {
    const std::size_t most = pick(0, 9) == 0 ? 1500 : 120;
    Bytes data(pick(0, bytes_at(most, page_size_, kShapedFor)));
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng_());
    return data;
  }
  std::string any_key() {
    auto it = model_.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(pick(0, model_.size() - 1)));
    return it->first;
  }

  // Every page the cache knows must be recorded as the page is now (the
  // buffer's copy for the buffered page), and nothing past the last page
  // may be known.
  void expect_cache_exact(int step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const uint16_t pages = page_count(*cb_);
    std::vector<uint8_t> image(page_size(*cb_));
    for (uint16_t position = 1; position <= pages + 2u; ++position) {
      CachedKey cached;
      const CachedState state = read_cached_page(*cb_, position, cached);
      if (position > pages) {
        EXPECT_EQ(state, CachedState::kUnknown) << "past the last page";
        continue;
      }
      if (state == CachedState::kUnknown) continue;
      ++known_;
      // The buffered page may hold changes not yet written.
      uint32_t physical = 0;
      if (position == cb_->currentPage) {
        const auto buffer = page_image(*cb_);
        image.assign(buffer.begin(), buffer.end());
      } else {
        ASSERT_EQ(read_page_copy(*cb_, position, image, physical), 0);
      }
      const auto first = first_entry(image);
      if (!first) {
        EXPECT_EQ(state, CachedState::kNoEntries) << "position " << position;
        continue;
      }
      ASSERT_EQ(state, CachedState::kFirstKey) << "position " << position;
      EXPECT_EQ(
          Bytes(cached.key.begin(), cached.key.begin() + cached.keyLength),
          Bytes(first->key.begin(), first->key.end()))
          << "position " << position;
      EXPECT_EQ(cached.fragment, first->fragment) << "position " << position;
    }
  }

  void expect_lookups() {
    for (int i = 0; i < 20 && !model_.empty(); ++i) {
      const std::string key = any_key();
      std::string upper = key;
      for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
      const auto got = get(upper);
      ASSERT_TRUE(got.has_value()) << key;
      EXPECT_EQ(*got, model_.at(key)) << key;
    }
    EXPECT_EQ(get("~absent"), std::nullopt);
  }

  // One insert, replace or delete, applied to `model_` when it succeeds.
  void one_change() {
    const std::size_t what = pick(0, 9);
    if (what < 5 || model_.empty()) {
      const std::string key = random_key();
      const Bytes data = random_data();
      const int rc = put(key, data);
      ASSERT_TRUE(rc == 0 || (rc == kOrdUpdateViolation && model_.count(key)))
          << "put " << rc;
      if (rc == 0) model_[key] = data;
    } else if (what < 7) {
      const std::string key = any_key();
      const Bytes data = random_data();
      ASSERT_EQ(put(key, data, 2), 0) << "replace";
      model_[key] = data;
    } else {
      const std::string key = any_key();
      ASSERT_EQ(erase(key), 0) << "delete";
      model_.erase(key);
    }
  }

  std::mt19937 rng_;
  Model model_;
  uint16_t page_size_ = 0;
  long known_ = 0;
};

TEST_P(FirstKeyCacheExactTest, MatchesThePagesThroughKeptAndUndoneCalls) {
  const auto& [page_size, seed] = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed) + ", page size " +
               std::to_string(page_size));
  rng_.seed(seed);
  page_size_ = page_size;
  DatasetPlan plan;
  plan.pageSize = page_size;
  plan.pages = {PagePlan{}};
  write_dataset(plan);
  open_block(kCacheSettingDefault);
  // With a pager, as an open dataset has, so that a call can be undone.
  files::ControlBlock* block = nullptr;
  ASSERT_EQ(files::lock_control_block(handle_, block),
            files::BlockLock::kLocked);
  ASSERT_EQ(pager::start_pager(*block), 0);
  files::unlock_control_block(handle_);
  ASSERT_NE(attach(), nullptr);
  int step = 0;
  int undone = 0;
  for (int call = 0; call < 300; ++call) {
    const Model before = model_;
    const std::size_t changes = pick(1, 12);
    for (std::size_t i = 0; i < changes; ++i, ++step) {
      ASSERT_NO_FATAL_FAILURE(one_change());
      ASSERT_NO_FATAL_FAILURE(expect_cache_exact(step));
      if (i % 4 == 0) {
        ASSERT_NO_FATAL_FAILURE(expect_lookups());
      }
    }
    if (pick(0, 3) == 0) {
      lifecycle::undo_call(*cb_);
      model_ = before;
      ++undone;
      ASSERT_NO_FATAL_FAILURE(expect_cache_exact(step));
    }
    ASSERT_NO_FATAL_FAILURE(expect_lookups());
    ASSERT_NO_FATAL_FAILURE(expect_cache_exact(step));
    ASSERT_EQ(lifecycle::detach_dataset(handle_, 0), 0);
    ASSERT_NE(attach(), nullptr);
  }
  EXPECT_GT(undone, 10);
  EXPECT_GT(page_count(*cb_), 20) << "the sequence should split pages";
  EXPECT_GT(known_, 10000) << "the cache should know most pages";
  ASSERT_EQ(pager::checkpoint(*cb_), 0);
  pager::stop_pager(*cb_);
  const auto problems = check_closed();
  EXPECT_TRUE(problems.empty()) << describe(problems);
}

INSTANTIATE_TEST_SUITE_P(
    PageSizes, FirstKeyCacheExactTest,
    ::testing::Combine(::testing::ValuesIn(kTestedPageSizes),
                       ::testing::Values(11u, 4242u, 90001u)),
    [](const ::testing::TestParamInfo<std::tuple<uint16_t, uint32_t>>& info) {
      return "Page" + std::to_string(std::get<0>(info.param)) + "Seed" +
             std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace recmgr::engine
