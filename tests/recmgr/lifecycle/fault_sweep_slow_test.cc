// tests/recmgr/lifecycle/fault_sweep_slow_test.cc - fault sweeps
// over create, open, close and kill: for n = 1, 2, ... the n-th file call fails
// once; every run must end with a code the record manager can answer, no
// leak, no file held, and a dataset that opens again (or, after a failed
// create, no dataset at all; after a failed kill, one refused with a code).
// Whether the checker finds the dataset sound is required up to the first
// failed write and counted after it. Create, open and close, which write
// and read pages, are swept at every page size of the table; the upgrade of
// an older header and kill, which only the header and the file names
// concern, at the create's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>

#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/check/check_dataset.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/page.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/format/header_format.h"
#include "recmgr/layout/notes.h"
#include "tests/recmgr/lifecycle/lifecycle_fixture.h"
#include "tests/recmgr/support/page_sizes.h"

namespace recmgr::lifecycle {
namespace {

using testing::LifecycleTest;

constexpr std::size_t kSlot = 25;  // keySlotSize of key length 10, X10$
constexpr uint32_t kMaxCalls = 2000;

using recmgr::testing::kReferencePageSize;
using recmgr::testing::kTestedPageSizes;
using recmgr::testing::PageSizeName;

// DOS errors injected: access denied (not retried), too many open files
// (becomes 18), sharing violation (retried once, so the call succeeds).
// At other page sizes than the create's the calls fail at the same places:
// access denied alone tells whether each failure is handled there.
constexpr uint16_t kFileErrors[] = {5, 4, 32};
constexpr uint16_t kFileErrorsAtOtherPageSizes[] = {5};
// Allocations (and resizes) that fail with "not enough memory". A failed
// GlobalLock of a live control block is left out: nothing can be closed
// without the block, which then stays for the close at exit.
constexpr uint64_t kOpsAllocation =
    ORDX_OP_BIT(ORDX_OP_GLOBAL_ALLOC) | ORDX_OP_BIT(ORDX_OP_GLOBAL_REALLOC);
constexpr uint16_t kMemoryErrors[] = {8};

// Every code the record manager can answer.
bool is_known_code(int rc) {
  return (rc >= 0 && rc <= 18) || (rc >= 885 && rc <= 888) ||
         (rc >= 1001 && rc <= 1006) || rc == 1014 || (rc > 2000 && rc <= 2005);
}

uint32_t injected_failures(uint64_t mask) {
  uint32_t total = 0;
  for (int op = 0; op < ORDX_OP_COUNT; ++op) {
    if ((mask & ORDX_OP_BIT(op)) != 0) {
      total += OrdxHookInjected(static_cast<OrdxHookOp>(op));
    }
  }
  return total;
}

struct SweepTally {
  int runs = 0;
  int sound = 0;
  int unsound = 0;  // after the first failed write (not required sound)
  std::map<int, int> codes;
};

class LifecycleFaultSweep : public LifecycleTest {
 public:
  // A dataset with two records, a secondary key and the layout note.
  void make_dataset(bool older_header) {
    ASSERT_EQ(create(10, "X10$,%"), ORD_OK);
    write_page_one(records_page(), kSlot);
    poke(file('M'), format::kKeyCountOffset, u32(3));
    poke(file('M'), format::kRecordCountOffset, u32(2));
    if (older_header) poke(file('M'), format::kNotesCapacityOffset, u16(1024));
  }

  // Opens the dataset and leaves it with a changed page held back and a
  // note in the header copy of a block still attached: a close then has a
  // page, a header and a map to write.
  int16_t open_changed() {
    int16_t h = 0;
    EXPECT_EQ(open(h), ORD_OK);
    EXPECT_EQ(with_block(h,
                         [](files::ControlBlock& cb) {
                           ASSERT_EQ(engine::load_page(cb, 1), 0);
                           const auto page = std::span<uint8_t>(
                               cb.pageBuffer, engine::page_size(cb));
                           const auto first = engine::entry_at(page, 4);
                           ASSERT_TRUE(first.has_value());
                           const auto second =
                               engine::entry_at(page, 4 + first->length);
                           ASSERT_TRUE(second.has_value());
                           // apple's number field (after "red" and its
                           // length word): the record still decodes.
                           page[second->offset + 5 + second->key.size() + 5] =
                               'Z';
                           cb.pageDirty = 1;
                         }),
              ORD_OK);
    exports::FrameLock lock;
    files::ControlBlock* cb = attach_dataset(static_cast<uint16_t>(h));
    EXPECT_NE(cb, nullptr);
    if (cb != nullptr) {
      EXPECT_EQ(
          layout::write_note(*cb, std::string("Author"), std::string("Ann")),
          0);
    }
    return h;
  }

  void remove_dataset_files() {
    for (char letter : {'D', 'F', 'M', 'L'})
      std::filesystem::remove(file(letter));
  }

  // After one run: no leak against the counts before `prepare`, nothing
  // held, the dataset opens again (or is gone after a failed create), and
  // the checker's verdict.
  // After a kill: no leak, nothing held (a second kill is not refused with
  // 3), and a dataset that opens again, is refused with a code, or is gone.
  void check_after_kill(int rc, uint32_t blocks, uint32_t open_files) {
    EXPECT_TRUE(is_known_code(rc)) << rc;
    EXPECT_EQ(OrdxLiveBlocks(), blocks) << "a block was left";
    EXPECT_EQ(OrdxOpenFiles(), open_files) << "a file was left open";
    if (rc == 0) {
      EXPECT_EQ(files_present(), "");
    }
    int16_t h = 0;
    const int reopened = open(h);
    EXPECT_TRUE(is_known_code(reopened)) << reopened;
    if (reopened == ORD_OK) {
      EXPECT_EQ(close(h), ORD_OK);
    }
    EXPECT_NE(kill(), ORD_ACCESS_DENIED) << "a file stays held";
    EXPECT_EQ(files_present(), "");
  }

  void check_after(int rc, bool create_sweep, bool sound_required,
                   uint32_t blocks, uint32_t open_files, SweepTally& tally) {
    EXPECT_TRUE(is_known_code(rc)) << rc;
    EXPECT_EQ(OrdxLiveBlocks(), blocks) << "a block was left";
    EXPECT_EQ(OrdxOpenFiles(), open_files) << "a file was left open";
    {
      exports::FrameLock lock;
      EXPECT_EQ(next_remembered_dataset(0), 0) << "a dataset stays open";
    }
    if (create_sweep && rc != 0) {
      EXPECT_EQ(files_present(), "") << "a failed create left files";
      return;
    }
    int16_t h = 0;
    const int reopened = open(h);
    EXPECT_EQ(reopened, ORD_OK) << "the dataset does not open again";
    if (reopened == ORD_OK) {
      EXPECT_EQ(close(h), ORD_OK);
    }
    const bool sound =
        check::check_dataset(check::dataset_files(file('D'))).empty();
    if (sound_required) {
      EXPECT_TRUE(sound) << "unsound before any write";
    }
    ++(sound ? tally.sound : tally.unsound);
  }

  // The sweep: `prepare` lays down the state, `run` is the call whose n-th
  // file call fails, `finish` closes what a successful run left open.
  enum class Kind { kCreate, kOpenOrClose, kKill };

  template <typename Prepare, typename Run, typename Finish>
  void sweep(const std::string& label, Kind kind, Prepare prepare, Run run,
             Finish finish) {
    const std::span<const uint16_t> file_errors =
        page_size_ == kReferencePageSize
            ? std::span<const uint16_t>(kFileErrors)
            : std::span<const uint16_t>(kFileErrorsAtOtherPageSizes);
    sweep_mask(label, kind, ORDX_OPS_FILES, file_errors, prepare, run, finish);
    sweep_mask(label + " (memory)", kind, kOpsAllocation, kMemoryErrors,
               prepare, run, finish);
  }

  template <typename Prepare, typename Run, typename Finish>
  void sweep_mask(const std::string& label, Kind kind, uint64_t mask,
                  std::span<const uint16_t> errors, Prepare prepare, Run run,
                  Finish finish) {
    for (uint16_t error : errors) {
      SweepTally tally;
      uint32_t first_write = 0;  // the n whose failed call was a write
      uint32_t n = 1;
      for (; n <= kMaxCalls; ++n) {
        SCOPED_TRACE(label + ": call " + std::to_string(n) + " fails with " +
                     std::to_string(error));
        remove_dataset_files();
        const uint32_t blocks = OrdxLiveBlocks();
        const uint32_t open_files = OrdxOpenFiles();
        prepare();
        if (::testing::Test::HasFatalFailure()) return;
        OrdxHookReset();
        OrdxHookFailMask(mask, n, 0, error);
        const int rc = run();
        const uint32_t injected = injected_failures(mask);
        if (first_write == 0 && OrdxHookInjected(ORDX_OP_LWRITE) != 0) {
          first_write = n;
        }
        OrdxHookReset();
        if (rc == 0) finish();
        if (injected == 0) {
          EXPECT_EQ(rc, ORD_OK) << "the call fails without a failure";
          break;
        }
        ++tally.runs;
        ++tally.codes[rc];
        const bool before_writes = first_write == 0 || n <= first_write;
        if (kind == Kind::kKill) {
          check_after_kill(rc, blocks, open_files);
        } else {
          check_after(rc, kind == Kind::kCreate, before_writes, blocks,
                      open_files, tally);
        }
        if (::testing::Test::HasFailure()) return;
      }
      EXPECT_LE(n, kMaxCalls) << "the sweep did not end";
      std::string codes;
      for (const auto& [code, count] : tally.codes) {
        codes += " " + std::to_string(code) + "x" + std::to_string(count);
      }
      std::printf(
          "%s, page size %u, error %u: %d runs, sound %d, unsound after a"
          " write %d; codes%s\n",
          label.c_str(), page_size_, error, tally.runs, tally.sound,
          tally.unsound, codes.c_str());
    }
  }
};

// The sweeps whose calls read or write pages, at every page size.
class PagedLifecycleFaultSweep
    : public LifecycleFaultSweep,
      public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    LifecycleFaultSweep::SetUp();
    page_size_ = GetParam();
  }
};

INSTANTIATE_TEST_SUITE_P(PageSizes, PagedLifecycleFaultSweep,
                         ::testing::ValuesIn(kTestedPageSizes), PageSizeName());

TEST_P(PagedLifecycleFaultSweep, CreateEndsWithACodeAndNoFilesOrASoundDataset) {
  sweep(
      "create", Kind::kCreate, [] {}, [&] { return create(10, "X10$,%"); },
      [] {});
}

TEST_P(PagedLifecycleFaultSweep, OpenLeavesTheDatasetAsItWas) {
  int16_t h = 0;
  sweep(
      "open", Kind::kOpenOrClose, [&] { make_dataset(false); },
      [&] { return open(h); }, [&] { EXPECT_EQ(close(h), ORD_OK); });
}

TEST_F(LifecycleFaultSweep, OpenOfAnOlderHeaderUpgradesItOrLeavesIt) {
  int16_t h = 0;
  sweep(
      "open older", Kind::kOpenOrClose, [&] { make_dataset(true); },
      [&] { return open(h); }, [&] { EXPECT_EQ(close(h), ORD_OK); });
}

TEST_P(PagedLifecycleFaultSweep, CloseReleasesEverythingWhateverFails) {
  int16_t h = 0;
  sweep(
      "close", Kind::kOpenOrClose,
      [&] {
        make_dataset(false);
        h = open_changed();
      },
      [&] { return close(h); }, [] {});
}

TEST_F(LifecycleFaultSweep, KillLeavesNothingHeld) {
  sweep(
      "kill", Kind::kKill, [&] { make_dataset(false); }, [&] { return kill(); },
      [] {});
}

}  // namespace
}  // namespace recmgr::lifecycle
