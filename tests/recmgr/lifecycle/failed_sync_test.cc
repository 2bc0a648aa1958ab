// tests/recmgr/lifecycle/failed_sync_test.cc - a failed sync or write of a
// checkpoint leaves the dataset failed: no later flush, close or changing
// call returns 0, reads go on, and the close leaves a log from which the
// next open recovers every call that returned 0, even when the kernel then
// drops every write that was not forced to the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "tests/recmgr/records/records_fixture.h"

namespace recmgr::lifecycle {
namespace {

using recmgr::testing::HostText;
using records::testing::Bytes;
using records::testing::kPeopleLayout;
using records::testing::Person;
using records::testing::RecordsTest;

Bytes bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void lay_down(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// What each of the dataset's files held when it was last forced to the
// disk: a file observer takes a copy at each commit.
class SyncedCopies {
 public:
  explicit SyncedCopies(std::vector<std::string> paths)
      : paths_(std::move(paths)) {
    for (const std::string& path : paths_) take(path);
    OrdxHookObserveFiles(&SyncedCopies::observe, this);
  }
  ~SyncedCopies() { OrdxHookObserveFiles(nullptr, nullptr); }
  SyncedCopies(const SyncedCopies&) = delete;
  SyncedCopies& operator=(const SyncedCopies&) = delete;

  // Lays every file down as it was at its last commit: what the kernel
  // keeps of files whose unforced writes it dropped.
  void drop_unsynced() const {
    OrdxHookObserveFiles(nullptr, nullptr);
    for (const auto& [path, bytes] : copies_) {
      std::filesystem::remove(path);
      if (bytes) lay_down(path, *bytes);
    }
  }

 private:
  static void observe(void* context, const OrdxFileEvent* event) {
    auto* self = static_cast<SyncedCopies*>(context);
    if (event->kind == ORDX_FILE_COMMIT) self->take(event->path);
  }
  void take(const std::string& path) {
    for (const std::string& known : paths_) {
      if (known != path) continue;
      copies_[path] = std::filesystem::exists(path)
                          ? std::optional(bytes_of(path))
                          : std::nullopt;
    }
  }

  std::vector<std::string> paths_;
  std::map<std::string, std::optional<Bytes>> copies_;
};

class FailedSyncTest : public RecordsTest {
 protected:
  // A dataset with the calls `flushed` forced to the disk and `pending`
  // in the log since.
  int16_t dataset_with_calls() {
    const int16_t ds = make(10, kPeopleLayout);
    put_all(ds, flushed_);
    EXPECT_EQ(flush(ds), ORD_OK);
    put_all(ds, pending_);
    return ds;
  }

  void put_all(int16_t ds, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      Person p(key, 40, "city of " + key);
      EXPECT_EQ(put(ds, key, p), ORD_OK);
    }
  }

  // Every call that returned 0 is there, and the dataset checks sound.
  void expect_every_call() {
    int16_t ds = 0;
    ASSERT_EQ(open(ds), ORD_OK);
    std::vector<std::string> keys = flushed_;
    keys.insert(keys.end(), pending_.begin(), pending_.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(index_of(ds, 0), keys);
    Person got;
    EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "b3", &got).code, ORD_OK);
    EXPECT_EQ(got.city(), "city of b3");
    EXPECT_EQ(close(ds), ORD_OK);
    EXPECT_EQ(check(), "");
  }

  std::vector<std::string> paths() const {
    return {file('D'), file('F'), file('M'), file('J')};
  }

  const std::vector<std::string> flushed_ = {"a0", "a1", "a2", "a3"};
  const std::vector<std::string> pending_ = {"b0", "b1", "b2", "b3"};
};

// Each sync and write of a flush's checkpoint fails in turn, once: the
// flush gives 14 and so does everything after it that would write; the
// close leaves a log that, with every unforced write dropped, the next
// open replays onto the files.
TEST_F(FailedSyncTest, AFailedCheckpointIsNeverFollowedBySuccess) {
  for (const OrdxHookOp op :
       {ORDX_OP_COMMIT_FILE, ORDX_OP_COMMIT_DIRECTORY, ORDX_OP_LWRITE}) {
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE("op " + std::to_string(op) + " call " + std::to_string(n));
      (void)ODXKILL(HostText(base()).get());
      const int16_t ds = dataset_with_calls();
      std::optional<SyncedCopies> copies(std::in_place, paths());
      OrdxHookFail(op, n, 0, 5);
      const int flushed = flush(ds);
      const bool injected = OrdxHookInjected(op) == 1;
      OrdxHookReset();
      if (!injected) {
        EXPECT_EQ(flushed, ORD_OK);
        EXPECT_EQ(close(ds), ORD_OK);
        break;
      }
      ASSERT_EQ(flushed, ORD_DISK_ERROR);
      Person p("late", 1, "x");
      EXPECT_EQ(put(ds, "late", p), ORD_DISK_ERROR);
      EXPECT_EQ(del(ds, "a0"), ORD_DISK_ERROR);
      EXPECT_EQ(flush(ds), ORD_DISK_ERROR);
      Person got;
      EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "b2", &got).code, ORD_OK);
      EXPECT_EQ(got.city(), "city of b2") << "reads go on from memory";
      EXPECT_EQ(close(ds), ORD_DISK_ERROR);
      EXPECT_TRUE(exists(file('J')));
      copies->drop_unsynced();
      copies.reset();
      expect_every_call();
    }
  }
}

// The close's own checkpoint fails at each sync in turn: it gives 14,
// releases the dataset and leaves a forced log; with every unforced write
// dropped, the next open has every call.
TEST_F(FailedSyncTest, AFailedCloseLeavesALogOnTheDisk) {
  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE("commit " + std::to_string(n));
    (void)ODXKILL(HostText(base()).get());
    const int16_t ds = dataset_with_calls();
    std::optional<SyncedCopies> copies(std::in_place, paths());
    OrdxHookFail(ORDX_OP_COMMIT_FILE, n, 0, 5);
    const int closed = close(ds);
    const bool injected = OrdxHookInjected(ORDX_OP_COMMIT_FILE) == 1;
    OrdxHookReset();
    if (!injected) {
      EXPECT_EQ(closed, ORD_OK);
      break;
    }
    EXPECT_EQ(closed, ORD_DISK_ERROR);
    EXPECT_FALSE(exists(file('L'))) << "released";
    copies->drop_unsynced();
    copies.reset();
    expect_every_call();
  }
}

// When even the log cannot be written safe again at the close, the dataset
// holds the only copy of its calls: the close gives 14 and keeps it open,
// and a later close, once the disk works, writes it.
TEST_F(FailedSyncTest, ACloseThatCannotSaveTheLogKeepsTheDatasetOpen) {
  const int16_t ds = dataset_with_calls();
  OrdxHookFail(ORDX_OP_COMMIT_FILE, 1, 1, 5);  // every sync from now on
  EXPECT_EQ(flush(ds), ORD_DISK_ERROR);
  EXPECT_EQ(close(ds), ORD_DISK_ERROR);
  EXPECT_TRUE(exists(file('L'))) << "still open";
  Person got;
  EXPECT_EQ(get(ds, 0, ORD_GET_EQUAL, "b1", &got).code, ORD_OK);
  OrdxHookReset();
  EXPECT_EQ(close(ds), ORD_DISK_ERROR) << "the failure is still reported";
  EXPECT_FALSE(exists(file('L')));
  expect_every_call();
}

}  // namespace
}  // namespace recmgr::lifecycle
