// Tests of the fault hooks on the file functions: an armed hook fails
// exactly the chosen call of its kind, as a real failure would, and each
// file call counts once under its own kind.
#include <memory>
#include <string>

#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::error_of;

constexpr uint16_t kInjected = 77;

class FileHooks : public ordx_test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    write_text("f.dat", "0123456789");
    file_ = path("f.dat");
    of_ = std::make_unique<OFSTRUCT>();
  }
  std::string file_;
  std::unique_ptr<OFSTRUCT> of_;
};

struct HookedCall {
  OrdxHookOp op;
  const char* note;
};

// One call of kind `op` on the open read/write handle `h`; true when it
// succeeded.
bool call_once(OrdxHookOp op, HFILE h, const std::string& file, OFSTRUCT* of) {
  char buf[4];
  switch (op) {
    case ORDX_OP_LLSEEK:
      return _llseek(h, 2, 0) == 2;
    case ORDX_OP_LREAD:
      return _lread(h, buf, 2) == 2;
    case ORDX_OP_LWRITE:
      return _lwrite(h, "ab", 2) == 2;
    case ORDX_OP_PARSE:
      return OpenFile(file.c_str(), of, OF_PARSE) == 0;
    case ORDX_OP_LOCK_REGION:
      return DosLockRegion(h, 0, 1, 0) == 0 && DosLockRegion(h, 0, 1, 1) == 0;
    case ORDX_OP_REMOTE_TEST:
      return DosIsHandleRemote(h) == 0;
    case ORDX_OP_FREE_SPACE:
      return DosFreeSpace("/") != 0;
    default:
      return false;
  }
}

TEST_F(FileHooks, ArmedHookFailsExactlyTheNthCallOfItsKind) {
  const HookedCall calls[] = {
      {ORDX_OP_LLSEEK, "_llseek"},
      {ORDX_OP_LREAD, "_lread"},
      {ORDX_OP_LWRITE, "_lwrite"},
      {ORDX_OP_PARSE, "OpenFile parse"},
      {ORDX_OP_REMOTE_TEST, "DosIsHandleRemote"},
      {ORDX_OP_FREE_SPACE, "DosFreeSpace"},
  };
  const HFILE h = _lopen(file_.c_str(), 2);
  ASSERT_GT(h, 0);
  for (const HookedCall& c : calls) {
    SCOPED_TRACE(c.note);
    OrdxHookReset();
    OrdxHookFail(c.op, 2, 0, kInjected);
    EXPECT_TRUE(call_once(c.op, h, file_, of_.get()));
    DosSetExtendedError(0);
    EXPECT_FALSE(call_once(c.op, h, file_, of_.get()));
    EXPECT_EQ(DosExtendedError(), kInjected);
    EXPECT_TRUE(call_once(c.op, h, file_, of_.get())) << "a one-shot hook";
    EXPECT_EQ(OrdxHookCalls(c.op), 3u);
    EXPECT_EQ(OrdxHookInjected(c.op), 1u);
  }
  EXPECT_EQ(_lclose(h), 0);
}

TEST_F(FileHooks, LockRegionHookReturnsTheInjectedCode) {
  const HFILE h = _lopen(file_.c_str(), 2);
  ASSERT_GT(h, 0);
  OrdxHookFail(ORDX_OP_LOCK_REGION, 1, 0, 33);
  EXPECT_EQ(DosLockRegion(h, 0, 1, 0), 33);
  EXPECT_EQ(DosExtendedError(), 33);
  EXPECT_EQ(DosLockRegion(h, 0, 1, 0), 0) << "the lock was not taken before";
  EXPECT_EQ(DosLockRegion(h, 0, 1, 1), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LOCK_REGION), 3u);
  EXPECT_EQ(_lclose(h), 0);
}

TEST_F(FileHooks, FailedOpenCreateOrDeleteLeavesNothingBehind) {
  OrdxHookFail(ORDX_OP_LOPEN, 1, 0, 32);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lopen(file_.c_str(), 0x12), -1); }), 32);
  OrdxHookFail(ORDX_OP_LOPEN, 1, 0, 32);
  EXPECT_EQ(OpenFile(file_.c_str(), of_.get(), 0x12), -1);
  EXPECT_EQ(of_->nErrCode, 32);
  EXPECT_EQ(OrdxOpenFiles(), 0u);
  OrdxHookFail(ORDX_OP_LCREAT, 1, 0, 5);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lcreat(file_.c_str(), 0), -1); }), 5);
  EXPECT_EQ(read_text("f.dat"), "0123456789") << "not truncated";
  OrdxHookFail(ORDX_OP_DELETE, 1, 0, 32);
  EXPECT_EQ(OpenFile(file_.c_str(), of_.get(), OF_DELETE), -1);
  EXPECT_EQ(of_->nErrCode, 32);
  EXPECT_TRUE(exists("f.dat"));
  const std::string fresh = path("fresh.dat");
  OrdxHookFail(ORDX_OP_LCREAT, 1, 0, 39);
  EXPECT_EQ(_lcreat(fresh.c_str(), 0), -1);
  EXPECT_FALSE(exists("fresh.dat")) << "a failed create makes no file";
}

TEST_F(FileHooks, InjectedCloseFailureStillClosesTheHandle) {
  const HFILE h = _lopen(file_.c_str(), 0x12);
  ASSERT_GT(h, 0);
  const uint32_t open_now = OrdxOpenFiles();
  OrdxHookFail(ORDX_OP_LCLOSE, 1, 0, 6);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lclose(h), HFILE_ERROR); }), 6);
  EXPECT_EQ(OrdxOpenFiles(), open_now - 1);
  char buf[1];
  EXPECT_EQ(_lread(h, buf, 1), 0xFFFF) << "the handle is gone";
  const HFILE again = _lopen(file_.c_str(), 0x12);
  EXPECT_GT(again, 0) << "its deny-all hold was released";
  EXPECT_EQ(_lclose(again), 0);
}

TEST_F(FileHooks, EachCallCountsOnceUnderItsOwnKind) {
  OFSTRUCT* of = of_.get();
  const HFILE h = OpenFile(file_.c_str(), of, 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LOPEN), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_PARSE), 0u) << "the open's own path build";
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LCLOSE), 1u);
  const HFILE c = _lcreat(path("n.dat").c_str(), 0);
  ASSERT_GT(c, 0);
  EXPECT_EQ(_lwrite(c, nullptr, 0), 0);
  EXPECT_EQ(_lclose(c), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LCREAT), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LLSEEK), 0u) << "no hidden seek counted";
  EXPECT_EQ(OpenFile(path("n.dat").c_str(), of, OF_DELETE), 0);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_DELETE), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LOPEN), 1u);
}

TEST_F(FileHooks, PersistentHookFailsEveryLaterCall) {
  const HFILE h = _lopen(file_.c_str(), 2);
  ASSERT_GT(h, 0);
  OrdxHookFailMask(ORDX_OPS_FILES, 2, 1, 31);
  char buf[2];
  EXPECT_EQ(_lread(h, buf, 2), 2);
  EXPECT_EQ(_lwrite(h, "x", 1), 0xFFFF);
  EXPECT_EQ(_llseek(h, 0, 0), -1);
  EXPECT_EQ(_lread(h, buf, 2), 0xFFFF);
  EXPECT_EQ(_lclose(h), HFILE_ERROR);
  EXPECT_EQ(OrdxOpenFiles(), 0u);
}

}  // namespace
