// tests/recmgr/engine/deliver_record_test.cc - delivering records of one
// fragment and of several, forwards and backwards, and every failure.
#include "recmgr/engine/deliver_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/cursor.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::engine {
namespace {

using testing::Bytes;
using testing::DatasetPlan;
using testing::DatasetTest;
using testing::pattern;

// Joins the parts in order into one byte vector.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A delivery's or a view's answer: the code, the data, and where the cursor
// ended (page, offset).
struct Viewed {
  int rc;
  Bytes data;
  uint16_t page;
  uint16_t offset;
  bool operator==(const Viewed&) const = default;
};

class DeliverRecordTest : public DatasetTest {
 protected:
  std::optional<EntryView> find(const std::string& key) {
    return find_key(*cb_, testing::key_bytes(key));
  }
  // Delivers `entry` and returns the code; the data land in `data_`.
  int deliver(const std::optional<EntryView>& entry) {
    EXPECT_TRUE(entry);
    // A missing entry has already failed the expectation; -1 keeps the caller's comparison failing
    // too.
    if (!entry) return -1;
    uint16_t handle = 0xBEEF;
    const int rc = deliver_record(*cb_, *entry, &handle);
    if (rc == 0) {
      handle_out_ = handle;
      data_ = take_block(handle);
    }
    return rc;
  }
  // view_record's answer for `entry`.
  Viewed view(const std::optional<EntryView>& entry) {
    EXPECT_TRUE(entry);
    if (!entry) return {-1, {}, 0, 0};
    std::unique_ptr<uint8_t[]> gathered;
    std::span<const uint8_t> data;
    // data is copied into the result while gathered is still in scope.
    const int rc = view_record(*cb_, *entry, gathered, data);
    return {rc, Bytes(data.begin(), data.end()), cb_->currentPage,
            cb_->cursorOffset};
  }
  // deliver_record's answer for `entry`, in the same terms.
  Viewed delivered(const std::optional<EntryView>& entry) {
    const int rc = deliver(entry);
    // On failure the data is left empty, so a failing view and a failing delivery compare equal.
    return {rc, rc == 0 ? data_ : Bytes{}, cb_->currentPage, cb_->cursorOffset};
  }
  uint16_t handle_out_ = 0;
  Bytes data_;
};

// cherry's three fragments carry 300, 300 and 100 bytes, built from patterns 1, 2 and 3.
const Bytes kCherry =
    concat({pattern(300, 1), pattern(300, 2), pattern(100, 3)});

TEST_F(DeliverRecordTest, OneFragmentRecords) {
  open_attached(testing::sample_plan());
  EXPECT_EQ(deliver(find("apple")), 0);
  EXPECT_EQ(data_, testing::key_bytes("A1"));
  EXPECT_EQ(deliver(find("banana")), 0);
  EXPECT_EQ(handle_out_, 0) << "a record without data is no block";
  EXPECT_TRUE(data_.empty());
}

// Delivery gives the data in fragment order from either end. From the first fragment the cursor
// ends on the last one (page 2, offset 4), and from the last fragment, reached with previous_entry
// from date, it ends on the first one on page 1.
TEST_F(DeliverRecordTest, ThreeFragmentsAcrossTwoPagesFromEitherEnd) {
  open_attached(testing::sample_plan());
  EXPECT_EQ(deliver(find("cherry")), 0);
  EXPECT_EQ(data_, kCherry);
  EXPECT_EQ(cb_->currentPage, 2) << "the cursor ends on the last fragment";
  EXPECT_EQ(cb_->cursorOffset, 4);
  EXPECT_EQ(cb_->cursorBetween, 0);

  ASSERT_TRUE(find("date"));
  const auto last = previous_entry(*cb_);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->fragment, -3);
  EXPECT_EQ(deliver(last), 0);
  EXPECT_EQ(data_, kCherry);
  EXPECT_EQ(cb_->currentPage, 1) << "the cursor ends on the first fragment";
  EXPECT_EQ(key_of(current_entry(*cb_)), "cherry");
  EXPECT_EQ(current_entry(*cb_)->fragment, 1);

  // Two fragments on two pages.
  EXPECT_EQ(deliver(find("fig")), 0);
  EXPECT_EQ(data_, concat({pattern(400, 4), pattern(50, 5)}));
}

// A middle fragment is refused. With a null handle pointer, a record with data is refused with a
// code for one fragment or for several, while banana, which has no data, still succeeds.
TEST_F(DeliverRecordTest, RefusesAMiddleFragmentAndMissingDestinations) {
  auto& cb = open_attached(testing::sample_plan());
  ASSERT_TRUE(find("cherry"));
  const auto middle = next_entry(cb);
  ASSERT_EQ(middle->fragment, 2);
  EXPECT_EQ(deliver(middle), kDeliveryFromMiddle);
  EXPECT_EQ(deliver_record(cb, *find("apple"), nullptr), kNoOneFragmentTarget);
  EXPECT_EQ(deliver_record(cb, *find("banana"), nullptr), 0) << "no data";
  EXPECT_EQ(deliver_record(cb, *find("cherry"), nullptr),
            kNoMultiFragmentTarget);
}

// Fragment 1 starts a record, -1 is a whole record, and other negative numbers end one. Each case
// breaks the chain either by running into another record or by running off an end of the dataset,
// and each case gives its own code.
TEST_F(DeliverRecordTest, BrokenOrUnfinishedChains) {
  struct Case {
    const char* note;
    std::vector<testing::EntryPlan> entries;
    const char* start;  // the record's first fragment; null: the last entry
    int expected;
  };
  const Case cases[] = {
      {"a new record where a fragment should follow",
       {{"x", 1, {1}}, {"y", -1, {2}}},
       "x",
       kFragmentChainBroken},
      {"another record's end where a fragment should come before",
       {{"x", -1, {1}}, {"y", -2, {2}}},
       nullptr,
       kFragmentChainBroken},
      {"the dataset ends inside the record",
       {{"x", -1, {1}}, {"y", 1, {2}}},
       "y",
       kRecordBlockUnusable},
      {"the dataset starts inside the record",
       {{"y", -2, {2}}},
       nullptr,
       kRecordBlockUnusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DatasetPlan plan;
    plan.pages = {{c.entries}};
    open_attached(plan);
    EXPECT_EQ(deliver(c.start != nullptr ? find(c.start) : goto_last(*cb_)),
              c.expected);
    release_block();
  }
}

// Page size 32768: one fragment under "big" carries 16,371 bytes, so four
// carry 65,484.
DatasetPlan big_record(std::size_t last_fragment) {
  // 16,371 bytes per fragment, so the four full fragments make 4 × 16,371 = 65,484 bytes before
  // the last one.
  const std::size_t full = 16371;
  DatasetPlan plan;
  plan.pageSize = 32768;
  plan.pages = {{{{"big", 1, pattern(full, 1)}, {"big", 2, pattern(full, 2)}}},
                {{{"big", 3, pattern(full, 3)}, {"big", 4, pattern(full, 4)}}},
                {{{"big", -5, pattern(last_fragment, 5)}}}};
  return plan;
}

// The table fixes the limits: gathering forwards fails from 65,500 bytes, and backwards only from
// 65,501, with the data still complete and in order at 65,500.
TEST_F(DeliverRecordTest, GatheringBlockLimitsForwardsAndBackwards) {
  struct Case {
    std::size_t last;  // record size 65,484 + last
    int forwards, backwards;
  };
  const Case cases[] = {
      {15, 0, 0},                              // 65,499 bytes
      {16, kRecordTooLarge, 0},                // 65,500 bytes
      {17, kRecordTooLarge, kRecordTooLarge},  // 65,501 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    open_attached(big_record(c.last));
    EXPECT_EQ(deliver(find("big")), c.forwards);
    if (c.forwards == 0) {
      EXPECT_EQ(data_.size(), 65484 + c.last);
    }
    EXPECT_EQ(deliver(goto_last(*cb_)), c.backwards);
    if (c.backwards == 0) {
      EXPECT_EQ(data_.size(), 65484 + c.last);
      EXPECT_EQ(Bytes(data_.end() - c.last, data_.end()), pattern(c.last, 5));
    }
    release_block();
  }
}

// Viewing a record without a block gives the data, the code and the
// cursor's end that delivering it gives: one fragment, several from either
// end, a middle fragment, broken chains and the gathering limit.
TEST_F(DeliverRecordTest, ViewGivesWhatDeliveryGives) {
  using Start = std::function<std::optional<EntryView>()>;
  // Each start is wrapped as a function so the search can run again; delivery moves the cursor, so
  // view needs the entry found from scratch.
  const auto at_key = [this](const char* key) {
    return Start([this, key] { return find(key); });
  };
  const Start at_last = [this] { return goto_last(*cb_); };
  // Gives nothing if date is not found, so the case fails in deliver rather than stepping from an
  // unknown place.
  const Start before_date = [this] {
    return find("date") ? previous_entry(*cb_) : std::nullopt;
  };
  const Start cherry_middle = [this] {
    return find("cherry") ? next_entry(*cb_) : std::nullopt;
  };
  struct Case {
    const char* note;
    DatasetPlan plan;
    Start start;
  };
  DatasetPlan broken;
  broken.pages = {{{{"x", 1, {1}}, {"y", -1, {2}}}}};
  const Case cases[] = {
      {"one fragment", testing::sample_plan(), at_key("apple")},
      {"no data", testing::sample_plan(), at_key("banana")},
      {"three fragments from the first", testing::sample_plan(),
       at_key("cherry")},
      {"three fragments from the last", testing::sample_plan(), before_date},
      {"two fragments on two pages", testing::sample_plan(), at_key("fig")},
      {"a middle fragment", testing::sample_plan(), cherry_middle},
      {"a broken chain", broken, at_key("x")},
      {"65,499 bytes forwards", big_record(15), at_key("big")},
      {"65,500 bytes forwards", big_record(16), at_key("big")},
      {"65,500 bytes backwards", big_record(16), at_last},
      {"65,501 bytes backwards", big_record(17), at_last},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    open_attached(c.plan);
    // Delivery runs first; the second call to start finds the entry again for view.
    const Viewed want = delivered(c.start());
    const Viewed got = view(c.start());
    EXPECT_EQ(got.rc, want.rc);
    EXPECT_EQ(got.data, want.data);
    EXPECT_TRUE(got == want) << "the cursor ends where delivery leaves it";
    release_block();
  }
}

// The first allocation fails for the gathering block and the second for the result block; a
// one-fragment record fails on its first allocation. Each failure returns kOrdOutOfMemory.
TEST_F(DeliverRecordTest, OutOfMemoryGives12AndLeavesNoBlock) {
  for (uint32_t nth : {1u, 2u}) {  // the gathering block, the result block
    SCOPED_TRACE(nth);
    open_attached(testing::sample_plan());
    const auto first = find("cherry");
    OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, nth, 0, 8);
    EXPECT_EQ(deliver(first), kOrdOutOfMemory);
    OrdxHookReset();
    OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, 8);
    EXPECT_EQ(deliver(find("apple")), kOrdOutOfMemory);
    release_block();
  }
}

// A failed page read while following the chain makes the delivery return kRecordBlockUnusable,
// while lastError keeps kOrdDiskError from the read.
TEST_F(DeliverRecordTest, FailedStepGives555WithTheConditionKept) {
  auto& cb = open_attached(testing::sample_plan());
  const auto first = find("cherry");
  OrdxHookFail(ORDX_OP_LREAD, 1, 0, 5);
  EXPECT_EQ(deliver(first), kRecordBlockUnusable);
  EXPECT_EQ(cb.lastError, kOrdDiskError);
}

}  // namespace
}  // namespace recmgr::engine
