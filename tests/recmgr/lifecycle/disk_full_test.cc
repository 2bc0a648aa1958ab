// tests/recmgr/lifecycle/disk_full_test.cc - a full disk never locks a
// dataset out nor loses a call that returned 0: a call that cannot get its
// room fails with 11 and changes nothing; a checkpoint that cannot write
// leaves the log for the next open; an open that cannot replay for want of
// room gives 11 and finishes once there is room.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/open_diagnostic.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::lifecycle {
namespace {

using recmgr::testing::HostText;
using records::testing::Person;
using records::testing::RecordsTest;

constexpr uint16_t kDiskFull = 39;
// A person's name as a secondary key, age, and a city of any length.
constexpr const char* kLayout = "X20$,%,$";

class DiskFullTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    for (int i = 0; i < 40; ++i) keys_.push_back("k" + std::to_string(100 + i));
  }

  // A fresh dataset holding `keys_`, the first half flushed.
  int16_t fresh_dataset() {
    (void)ODXKILL(HostText(base()).get());
    const int16_t ds = make(10, kLayout);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      Person p(keys_[i], 30, std::string(60, 'c'));
      EXPECT_EQ(put(ds, keys_[i], p), ORD_OK);
      if (i == keys_.size() / 2) {
        EXPECT_EQ(flush(ds), ORD_OK);
      }
    }
    return ds;
  }

  // The dataset opens with exactly `keys` and checks sound.
  void expect_keys(const std::vector<std::string>& keys) {
    int16_t ds = 0;
    ASSERT_EQ(open(ds), ORD_OK);
    EXPECT_EQ(index_of(ds, 0), keys);
    EXPECT_EQ(close(ds), ORD_OK);
    EXPECT_EQ(check(), "");
  }

  std::vector<std::string> keys_;
};

// The disk is full from the Nth write or reservation of a put on: the put
// gives 0 or 11, and with 11 nothing changed. A flush or close on that
// full disk never gives 0 for what it could not write, and once there is
// room again the next open has every call that returned 0.
TEST_F(DiskFullTest, APutOnAFullDiskFailsWith11AndLosesNothing) {
  for (const OrdxHookOp op : {ORDX_OP_LWRITE, ORDX_OP_RESERVE_SPACE}) {
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE("op " + std::to_string(op) + " call " + std::to_string(n));
      const int16_t ds = fresh_dataset();
      // A record longer than a page: the put grows the data file.
      Person big("big", 1, std::string(3000, 'b'));  // over a page
      OrdxHookFail(op, n, 1, kDiskFull);
      const int put_rc = put(ds, "big", big);
      std::vector<std::string> keys = keys_;
      if (put_rc == ORD_OK) keys.push_back("big");
      std::sort(keys.begin(), keys.end());
      if (put_rc != ORD_OK) {
        EXPECT_EQ(put_rc, ORD_DISK_FULL);
        EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "big").code, ORD_NOT_FOUND);
      }
      const int flushed = flush(ds);
      if (OrdxHookInjected(op) != 0) {
        EXPECT_NE(flushed, ORD_OK) << "the disk had no room";
      }
      const int closed = close(ds);
      const bool injected = OrdxHookInjected(op) != 0;
      OrdxHookReset();
      // A dataset the close had to keep open is closed now there is room.
      if (closed != ORD_OK) (void)close(ds);
      if (flushed != ORD_OK) {
        EXPECT_NE(closed, ORD_OK);
      }
      expect_keys(keys);
      if (!injected) break;
    }
  }
}

// A crash left calls in the log, and the disk is full when the next open
// would replay them: it gives 11 with its diagnostic, and once there is
// room the open replays them all.
TEST_F(DiskFullTest, AnOpenThatCannotReplayGives11AndFinishesLater) {
  for (const OrdxHookOp op : {ORDX_OP_LWRITE, ORDX_OP_RESERVE_SPACE}) {
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE("op " + std::to_string(op) + " call " + std::to_string(n));
      (void)ODXKILL(HostText(base()).get());
      ASSERT_EQ(create(10, kLayout), ORD_OK);
      ASSERT_EQ(ordx_test::run_in_child([&] {
                  int16_t ds = 0;
                  if (open(ds) != ORD_OK) return 1;
                  for (const std::string& key : keys_) {
                    Person p(key, 30, std::string(60, 'c'));
                    if (put(ds, key, p) != ORD_OK) return 2;
                  }
                  return 0;  // ends without a close
                }),
                0);
      (void)codes::take_open_diagnostic();
      OrdxHookFail(op, n, 1, kDiskFull);
      int16_t ds = 0;
      const int opened = open(ds);
      if (opened != ORD_OK && opened != ORD_DISK_FULL) {
        std::cerr << "open " << opened << " diagnostic "
                  << codes::take_open_diagnostic() << "\n";
      }
      const bool injected = OrdxHookInjected(op) != 0;
      OrdxHookReset();
      if (opened == ORD_OK) {
        EXPECT_EQ(close(ds), ORD_OK);
      } else {
        EXPECT_EQ(opened, ORD_DISK_FULL);
        EXPECT_EQ(codes::take_open_diagnostic(), ORD_DIAG_LOG_NO_ROOM);
      }
      expect_keys(keys_);
      if (!injected) break;
    }
  }
}

}  // namespace
}  // namespace recmgr::lifecycle
