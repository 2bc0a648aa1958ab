// tests/recmgr/lifecycle/attach_test.cc - attaching a control block:
// buffers, files reopened, the page map, and the undo of a failed attach.
#include "recmgr/lifecycle/attach.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "recmgr/codes/open_diagnostic.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/first_key_file.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/dataset_fixture.h"

namespace recmgr::lifecycle {
namespace {

using engine::testing::Bytes;
using engine::testing::DatasetTest;

// peek reads the control block through a lock taken and dropped at once. The reference is used
// after the unlock, and the failure cases write the header through it.
class AttachTest : public DatasetTest {
 public:
  // The control block without attaching (locked and unlocked again).
  files::ControlBlock& peek() {
    files::ControlBlock* cb = nullptr;
    EXPECT_EQ(files::lock_control_block(handle_, cb),
              files::BlockLock::kLocked);
    files::unlock_control_block(handle_);
    return *cb;
  }
};

// A successful attach leaves a 1024-byte page buffer, the data and first-key files open, and a
// 24-byte page map equal to the map file's bytes from offset 1068 on.
TEST_F(AttachTest, MakesTheBuffersOpensTheFilesAndReadsTheMap) {
  write_dataset(engine::testing::sample_plan());
  open_block();
  files::ControlBlock* cb = attach();
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->lastError, 0);
  ASSERT_NE(cb->pageBuffer, nullptr);
  EXPECT_EQ(GlobalSize(cb->pageBufferHandle), 1024u);
  EXPECT_NE(cb->dataFile, 0);
  EXPECT_NE(cb->indexFile, 0);
  ASSERT_NE(cb->pageMap, nullptr);
  const Bytes map = read_file(map_path());
  EXPECT_EQ(Bytes(cb->pageMap, cb->pageMap + 24),
            Bytes(map.begin() + 1068, map.end()));
  // A second attach (a flush inside an operation) changes nothing.
  uint8_t* buffer = cb->pageBuffer;
  EXPECT_EQ(attach(), cb);
  EXPECT_EQ(cb->pageBuffer, buffer);
}

TEST_F(AttachTest, RefusesWhatIsNoControlBlock) {
  // Handle 0, and a plain 64-byte block that is not a control block, both give null.
  EXPECT_EQ(attach_dataset(0), nullptr);
  const uint16_t other = GlobalAlloc(GHND, 64);
  EXPECT_EQ(attach_dataset(other), nullptr);
  GlobalFree(other);
}

// Each case arms one fault or damages the files, then checks that attach fails with its code in
// lastError and that the undo cleared the buffers, the files and the page position. Cutting the
// map file to 1068 + 10 bytes leaves it short of the 24-byte map.
TEST_F(AttachTest, FailuresAreUndoneWithTheirCode) {
  struct Case {
    const char* note;
    void (*arm)(AttachTest&);
    int code;
    int diagnostic;  // the open diagnostic afterwards; -1: not looked at
  };
  const Case cases[] = {
      {"page buffer allocation",
       [](AttachTest&) { OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 1, 0, 8); }, 12,
       -1},
      {"page buffer lock",
       [](AttachTest&) { OrdxHookFail(ORDX_OP_GLOBAL_LOCK, 2, 0, 8); }, 12, -1},
      {"data file cannot be opened",
       [](AttachTest&) { OrdxHookFail(ORDX_OP_LOPEN, 1, 0, 2); }, 13, 6},
      {"page map allocation",
       [](AttachTest&) { OrdxHookFail(ORDX_OP_GLOBAL_ALLOC, 2, 0, 8); }, 12,
       -1},
      {"page map seek",
       [](AttachTest&) { OrdxHookFail(ORDX_OP_LLSEEK, 1, 0, 5); }, 14, -1},
      {"page map read",
       [](AttachTest&) { OrdxHookFail(ORDX_OP_LREAD, 1, 0, 5); }, 14, -1},
      {"map file shorter than the map",
       [](AttachTest& t) { t.truncate_file(t.map_path(), 1068 + 10); }, 8, -1},
      {"slot count of 0",
       [](AttachTest& t) {
         (void)format::store_u16(t.peek().header, format::kPageCountOffset, 0);
       },
       8, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    write_dataset(engine::testing::sample_plan());
    open_block();
    // Cleared so the check reads only what this attach stores.
    codes::set_open_diagnostic(0);
    c.arm(*this);
    EXPECT_EQ(attach(), nullptr);
    // Disarmed so peek's lock and release_block run without faults.
    OrdxHookReset();
    files::ControlBlock& cb = peek();
    EXPECT_EQ(cb.lastError, c.code);
    if (c.diagnostic >= 0) {
      // 202 is stored first; the undo then finds no data file open (6).
      EXPECT_EQ(codes::open_diagnostic(0, 0), c.diagnostic);
    }
    EXPECT_EQ(cb.pageBufferHandle, 0);
    EXPECT_EQ(cb.pageBuffer, nullptr);
    EXPECT_EQ(cb.pageMapHandle, 0);
    EXPECT_EQ(cb.dataFile, 0);
    EXPECT_EQ(cb.indexFile, 0);
    EXPECT_EQ(cb.mapFile, 0) << "every file closed";
    EXPECT_EQ(cb.currentPage, 0);
    EXPECT_EQ(cb.cursorOffset, 0);
    // Each case writes and opens a fresh dataset, so the block is released here.
    release_block();
  }
}

// The undo closed all three files. The next attach reopens each one whose handle is 0, after which
// page 6 loads from the data file.
TEST_F(AttachTest, ReopensEveryFileWhoseHandleIsZero) {
  write_dataset(engine::testing::sample_plan());
  open_block();
  OrdxHookFail(ORDX_OP_LOPEN, 1, 0, 2);
  ASSERT_EQ(attach(), nullptr);  // the undo closed the map file too
  OrdxHookReset();
  files::ControlBlock* cb = attach();
  ASSERT_NE(cb, nullptr);
  EXPECT_NE(cb->dataFile, 0);
  EXPECT_NE(cb->indexFile, 0);
  EXPECT_NE(cb->mapFile, 0);
  EXPECT_EQ(engine::load_page(*cb, 6), 0);
}

// Without a first-key file, the handle and path stay empty, writes are not blocked and key lookups
// still work.
TEST_F(AttachTest, MissingFirstKeyFileLeavesTheDatasetWithoutOne) {
  engine::testing::DatasetPlan plan = engine::testing::sample_plan();
  plan.withIndex = false;
  auto& cb = open_attached(plan);
  EXPECT_EQ(cb.indexFile, 0);
  EXPECT_EQ(cb.indexPath[0], '\0');
  EXPECT_EQ(engine::first_key_file_blocks_writes(cb), 0);
  EXPECT_TRUE(engine::find_key(cb, engine::testing::key_bytes("kiwi")));
}

// A first-key file that cannot be opened is deleted and its path cleared, so the dataset goes on
// as if it had none.
TEST_F(AttachTest, FirstKeyFileThatCannotBeOpenedIsRemoved) {
  write_dataset(engine::testing::sample_plan());
  open_block();
  OrdxHookFail(ORDX_OP_LOPEN, 2, 0, 5);  // data file first, then this one
  files::ControlBlock* cb = attach();
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->indexFile, 0);
  EXPECT_EQ(cb->indexPath[0], '\0');
  EXPECT_FALSE(std::filesystem::exists(index_path()));
  EXPECT_TRUE(engine::find_key(*cb, engine::testing::key_bytes("kiwi")));
}

// When the deletion fails too, the path and file stay and indexFile is 0.
// first_key_file_blocks_writes then answers kOrdDosError, while lookups still succeed.
TEST_F(AttachTest, FirstKeyFileThatCannotBeRemovedEitherBlocksWrites) {
  write_dataset(engine::testing::sample_plan());
  open_block();
  // LOPEN and DELETE calls: the data file (1), the first-key file (2,
  // fails), its removal (3, fails); the map file is already open.
  OrdxHookFailMask(ORDX_OP_BIT(ORDX_OP_LOPEN) | ORDX_OP_BIT(ORDX_OP_DELETE), 2,
                   1, 5);
  files::ControlBlock* cb = attach();
  // Disarmed at once so the checks below run without failing opens and deletes.
  OrdxHookReset();
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->indexFile, 0);
  EXPECT_STREQ(cb->indexPath, index_path().c_str());
  EXPECT_TRUE(std::filesystem::exists(index_path()));
  EXPECT_EQ(engine::first_key_file_blocks_writes(*cb), kOrdDosError);
  EXPECT_TRUE(engine::find_key(*cb, engine::testing::key_bytes("kiwi")))
      << "reads go on without it";
}

}  // namespace
}  // namespace recmgr::lifecycle
