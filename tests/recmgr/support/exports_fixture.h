// tests/recmgr/support/exports_fixture.h - what the tests of the record
// manager's exports share: host strings that free themselves, the scratch
// fixture (a directory of each test's own, disarmed hooks, leak checks of
// blocks, strings and files) with a check for datasets left open, datasets
// made and opened through the exports, the attached control block of an
// open dataset, and the structural checker's findings.
#ifndef ORDX_TESTS_RECMGR_SUPPORT_EXPORTS_FIXTURE_H
#define ORDX_TESTS_RECMGR_SUPPORT_EXPORTS_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "recmgr/check/check_dataset.h"
#include "recmgr/exports/frame_lock.h"
#include "recmgr/exports/handle_table.h"
#include "recmgr/files/control_block.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/close.h"
#include "recmgr/lifecycle/dataset_registry.h"
#include "recmgr/lifecycle/detach.h"
#include "recmgr/pager/pager.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::testing {

using ordx_test::Bytes;
using ordx_test::text_of;

// A host string holding `text`, freed when it goes out of scope.
class HostText {
 public:
  explicit HostText(const std::string& text)
      : handle_(HostStrNew(text.data(), static_cast<uint16_t>(text.size()))) {}
  ~HostText() {
    if (handle_ != 0) HostStrFree(handle_);
  }
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  HSTR get() const { return handle_; }

 private:
  HSTR handle_;
};

class ExportsTest : public ordx_test::ScratchTest {
 protected:
  void SetUp() override {
    SetCurrentTask(0);
    ScratchTest::SetUp();
  }

  // Closes the datasets the test opened with open() and did not close,
  // checks that no other dataset was left open, and lets go of any that
  // were (with the handle table's entries).
  void release() override {
    SetCurrentTask(0);
    for (int16_t handle : opened_) (void)ODXCLOSE(&handle);
    exports::FrameLock lock;
    EXPECT_EQ(lifecycle::next_remembered_dataset(0), 0)
        << "a dataset was left open";
    (void)lifecycle::release_every_dataset();
    (void)exports::library_handle_table().close_task(nullptr);
  }

 public:
  // The dataset name `name` in the test's directory (no extension).
  std::string base(const std::string& name = "ds") const { return path(name); }
  // The file of dataset `name` with extension letter `letter` (D, F, M, L).
  std::string file(char letter, const std::string& name = "ds") const {
    return base(name) + ".OX" + letter;
  }

  // Creates the dataset at `path` with pages of page_size_ bytes: through
  // ODXCREATE at its own page size, through ODXCREATEEX at any other.
  int create_at(const std::string& path, int16_t key_length,
                const std::string& layout) const {
    const HostText p(path);
    const HostText l(layout);
    if (page_size_ == format::kCreatedPageSize) {
      return ODXCREATE(p.get(), &key_length, l.get());
    }
    const int32_t page_size = page_size_;
    return ODXCREATEEX(p.get(), &key_length, l.get(), &page_size);
  }
  // Creates dataset `name` (create_at).
  int create(int16_t key_length, const std::string& layout,
             const std::string& name = "ds") const {
    return create_at(base(name), key_length, layout);
  }
  // Opens dataset `name`; the fixture closes it at the end unless the test
  // closed it with close().
  int open(int16_t& handle, const std::string& name = "ds") {
    const HostText p(base(name));
    const int rc = ODXOPEN(p.get(), &handle);
    if (rc == 0) opened_.push_back(handle);
    return rc;
  }
  // Creates and opens dataset `name`; fails the test when either fails.
  int16_t make(int16_t key_length, const std::string& layout,
               const std::string& name = "ds") {
    EXPECT_EQ(create(key_length, layout, name), 0);
    int16_t handle = 0;
    EXPECT_EQ(open(handle, name), 0);
    return handle;
  }
  int close(int16_t handle) {
    std::erase(opened_, handle);
    return ODXCLOSE(&handle);
  }
  int flush(int16_t handle) const { return ODXFLUSH(&handle); }

  // A 32-bit header counter of dataset `name` as its map file holds it.
  uint32_t header_u32(std::size_t offset,
                      const std::string& name = "ds") const {
    return format::load_u32(read_file(file('M', name)), offset);
  }

  // Runs `body` on the attached control block of `handle`, then detaches
  // it. Returns the detach's code (-1 when the attach failed).
  template <typename Body>
  static int with_block(int16_t handle, Body body) {
    exports::FrameLock lock;
    const auto h = static_cast<uint16_t>(handle);
    files::ControlBlock* cb = lifecycle::attach_dataset(h);
    EXPECT_NE(cb, nullptr);
    if (cb == nullptr) return -1;
    body(*cb);
    return lifecycle::detach_dataset(h, 0);
  }

  // Failures the hook has injected into file calls since its reset.
  static uint32_t injected_file_failures() {
    uint32_t sum = 0;
    for (int op = 0; op < ORDX_OP_COUNT; ++op) {
      if ((ORDX_OPS_FILES & ORDX_OP_BIT(op)) != 0) {
        sum += OrdxHookInjected(static_cast<OrdxHookOp>(op));
      }
    }
    return sum;
  }

  // Empties the pager's cache of `handle`, so that what the next calls
  // read comes from the disk (and a read hook can fail it).
  static void cold_cache(int16_t handle) {
    (void)with_block(handle, [](files::ControlBlock& cb) {
      (void)pager::drop_clean_blocks(cb);
    });
  }

  // The structural checker's findings for the closed dataset `name`, one
  // line each (empty when it is sound).
  std::string check(const std::string& name = "ds") const {
    std::string out;
    for (const auto& p :
         check::check_dataset(check::dataset_files(file('D', name)))) {
      out += std::string(check::problem_kind_name(p.kind)) + ": " + p.message +
             "\n";
    }
    return out;
  }

  std::vector<int16_t> opened_;
  // The page size of the datasets create() and make() make; a suite run
  // at several page sizes sets it before it makes one.
  uint16_t page_size_ = format::kCreatedPageSize;
};

}  // namespace recmgr::testing

#endif  // ORDX_TESTS_RECMGR_SUPPORT_EXPORTS_FIXTURE_H
