// tests/recmgr/engine/engine_model_slow_test.cc - thousands of inserts,
// replaces and deletes through the engine, compared with an in-memory
// model: every key looked up after every step, full scans both ways and
// the structural checker after every batch and after closing and opening
// the dataset again. Every shape of run at every page size of the table,
// record lengths growing and operations shrinking with the page (the
// shapes were written for 1,024-byte pages). Fixed seeds; the seed and the
// page size are in every failure message.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/engine_entry.h"
#include "recmgr/engine/page.h"
#include "recmgr/format/encoded_record_format.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/dataset_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::engine {
namespace {

using recmgr::testing::bytes_at;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::operations_at;
using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::PagePlan;

enum class Order { kAscending, kDescending, kRandom };

// The shapes of run were written for pages of this size.
constexpr uint16_t kShapedFor = 1024;
// The most data the engine delivers back for one record.
constexpr std::size_t kMostData = format::kMaxEncodedLength;

struct Config {
  uint32_t seed;
  uint16_t keySlotSize;
  uint16_t growthPages;
  uint16_t initialPages;
  Order order;
  int loads;  // records stored in the first phase, in `order`
  int mixed;  // random inserts, replaces and deletes afterwards
};

// The key as the engine orders it: A to Z folded, bytes unsigned (the
// standard string comparison is unsigned).
std::string folded(const std::string& key) {
  std::string out = key;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

class Model {
 public:
  bool has(const std::string& key) const { return map_.count(folded(key)); }
  void put(const std::string& key, const Bytes& data) {
    map_[folded(key)] = {key, data};
  }
  void erase(const std::string& key) { map_.erase(folded(key)); }
  const Bytes* find(const std::string& key) const {
    const auto it = map_.find(folded(key));
    return it == map_.end() ? nullptr : &it->second.second;
  }
  std::vector<std::pair<std::string, Bytes>> records() const {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto& [f, record] : map_) out.push_back(record);
    return out;
  }
  std::size_t size() const { return map_.size(); }
  // A stored key chosen at random (the model must not be empty).
  std::string any(std::mt19937& rng) const {
    auto it = map_.begin();
    std::advance(it, std::uniform_int_distribution<std::size_t>(
                         0, map_.size() - 1)(rng));
    return it->second.first;
  }

 private:
  std::map<std::string, std::pair<std::string, Bytes>> map_;
};

class EngineModelTest
    : public DatasetTest,
      public ::testing::WithParamInterface<std::tuple<uint16_t, Config>> {
 protected:
  // A key of 1 to `longest` bytes: letters of both cases, digits, some
  // punctuation and bytes from 80h to FEh; never 00h, never FFh first.
  std::string random_key(std::size_t longest) {
    static const std::string kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-. "
        "\x01\x7F\x80\xA5\xFE";
    const std::size_t length = pick(1, pick(0, 3) == 0 ? longest : 12);
    std::string key;
    for (std::size_t i = 0; i < length; ++i) {
      key.push_back(kAlphabet[pick(0, kAlphabet.size() - 1)]);
    }
    return key;
  }
  // Mostly small records, some of several fragments, up to 10,000 bytes
  // on 1,024-byte pages (and as many pages on larger ones, up to the most
  // a record holds).
  Bytes random_data() {
    const int kind = static_cast<int>(pick(0, 9));
    const std::size_t most = kind < 6 ? 200 : kind < 9 ? 2000 : 10000;
    Bytes data(
        pick(0, std::min(bytes_at(most, page_size_, kShapedFor), kMostData)));
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng_());
    return data;
  }
  std::size_t pick(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }

  void store(const std::string& key, uint16_t mode) {
    const Bytes data = random_data();
    const bool stored = model_.has(key);
    const int expected = (stored && (mode & 1)) || (!stored && (mode & 2))
                             ? kOrdUpdateViolation
                             : 0;
    ASSERT_EQ(put(key, data, mode), expected) << "mode " << mode;
    if (expected == 0) model_.put(key, data);
    // More than half a page cannot stand in one entry.
    if (expected == 0 && data.size() > page_size_ / 2u) ++long_records_;
    peak_pages_ = std::max(peak_pages_, header16(format::kPageCountOffset));
    expect_lookup(key);
  }
  void remove(const std::string& key) {
    ASSERT_EQ(erase(key), model_.has(key) ? 0 : kOrdNotFound);
    model_.erase(key);
    expect_lookup(key);
  }
  void expect_lookup(const std::string& key) {
    int code = 0;
    const auto data = get(key, &code);
    const Bytes* expected = model_.find(key);
    if (expected == nullptr) {
      EXPECT_EQ(code, kOrdNotFound);
    } else {
      ASSERT_TRUE(data.has_value()) << "code " << code;
      EXPECT_EQ(*data, *expected);
    }
    EXPECT_EQ(header32(format::kKeyCountOffset), model_.size());
  }
  // Scans both ways and runs the checker over the closed dataset.
  void verify(const char* when) {
    SCOPED_TRACE(when);
    const auto expected = model_.records();
    EXPECT_TRUE(scan_forwards() == expected) << "forward scan differs";
    EXPECT_TRUE(scan_backwards() == expected) << "backward scan differs";
    int detached = -1;
    const auto problems = check_closed(&detached);
    EXPECT_EQ(detached, 0);
    EXPECT_TRUE(problems.empty()) << describe(problems);
    ASSERT_NE(cb_, nullptr) << "the dataset did not open again";
    EXPECT_TRUE(scan_forwards() == expected) << "scan after reopening";
  }

  std::mt19937 rng_;
  Model model_;
  uint16_t page_size_ = 0;
  uint16_t peak_pages_ = 0;
  int long_records_ = 0;  // records stored in several fragments
};

TEST_P(EngineModelTest, MatchesTheModelThroughEveryStep) {
  const auto& [page_size, c] = GetParam();
  SCOPED_TRACE("seed " + std::to_string(c.seed) + ", page size " +
               std::to_string(page_size));
  rng_.seed(c.seed);
  page_size_ = page_size;
  const int loads = operations_at(c.loads, page_size, 300, kShapedFor);
  const int mixed = operations_at(c.mixed, page_size, 600, kShapedFor);
  DatasetPlan plan;
  plan.pageSize = page_size;
  plan.keySlotSize = c.keySlotSize;
  plan.growthPages = c.growthPages;
  plan.initialPages = c.initialPages;
  plan.freePages = static_cast<uint16_t>(c.initialPages - 1);
  plan.pages = {PagePlan{}};
  open_attached(plan);
  const std::size_t longest = c.keySlotSize - 3u;

  std::vector<std::string> keys;
  for (int i = 0; i < loads; ++i) keys.push_back(random_key(longest));
  const auto by_order = [](const std::string& a, const std::string& b) {
    return folded(a) < folded(b);
  };
  if (c.order != Order::kRandom) std::sort(keys.begin(), keys.end(), by_order);
  if (c.order == Order::kDescending) std::reverse(keys.begin(), keys.end());
  constexpr int kBatch = 250;
  for (int i = 0; i < loads; ++i) {
    ASSERT_NO_FATAL_FAILURE(store(keys[i], 0)) << "load " << i;
    if ((i + 1) % kBatch == 0) {
      ASSERT_NO_FATAL_FAILURE(verify("loading"));
    }
  }
  ASSERT_NO_FATAL_FAILURE(verify("loaded"));
  for (int i = 0; i < mixed; ++i) {
    const std::size_t what = pick(0, 9);
    const bool existing = model_.size() > 0 && pick(0, 2) != 0;
    const std::string key = existing ? model_.any(rng_) : random_key(longest);
    if (what < 4) {
      ASSERT_NO_FATAL_FAILURE(store(key, static_cast<uint16_t>(pick(0, 2))));
    } else if (what < 7) {
      ASSERT_NO_FATAL_FAILURE(store(folded(key), 2)) << "replace " << i;
    } else {
      ASSERT_NO_FATAL_FAILURE(remove(key)) << "step " << i;
    }
    if ((i + 1) % kBatch == 0) {
      ASSERT_NO_FATAL_FAILURE(verify("mixed"));
    }
  }
  ASSERT_NO_FATAL_FAILURE(verify("mixed done"));
  auto left = model_.records();
  std::shuffle(left.begin(), left.end(), rng_);
  for (const auto& [key, data] : left) ASSERT_NO_FATAL_FAILURE(remove(key));
  ASSERT_NO_FATAL_FAILURE(verify("emptied"));
  // The run split many pages, stored records over several, and removed
  // every page but one again.
  EXPECT_GE(peak_pages_, 10);
  EXPECT_GE(long_records_, 3);
  EXPECT_EQ(header16(format::kPageCountOffset), 1);
  EXPECT_LE(header16(format::kFreePagesOffset),
            std::max<uint16_t>(c.growthPages, c.initialPages - 1u));
}

INSTANTIATE_TEST_SUITE_P(
    PageSizes, EngineModelTest,
    ::testing::Combine(
        ::testing::ValuesIn(kTestedPageSizes),
        ::testing::Values(Config{1, 40, 1, 1, Order::kRandom, 3000, 6000},
                          Config{2, 258, 1, 1, Order::kRandom, 2000, 5000},
                          Config{3, 40, 1, 1, Order::kAscending, 4000, 3000},
                          Config{4, 40, 1, 1, Order::kDescending, 4000, 3000},
                          Config{5, 258, 3, 2, Order::kRandom, 2000, 5000},
                          Config{6, 258, 2, 1, Order::kAscending, 2000, 4000})),
    [](const ::testing::TestParamInfo<std::tuple<uint16_t, Config>>& info) {
      return "Page" + std::to_string(std::get<0>(info.param)) + "Seed" +
             std::to_string(std::get<1>(info.param).seed);
    });

}  // namespace
}  // namespace recmgr::engine
