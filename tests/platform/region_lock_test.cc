// Tests of byte-range locks: conflicts between two handles of one process
// and with a forked child, read locks on read-only handles, unlock, release
// on close, and the codes for bad calls.
#include <string>

#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::run_in_child;

// Operation codes for the last argument of DosLockRegion; other values give
// DOS_ERROR_INVALID_FUNCTION.
constexpr int kLock = 0;
constexpr int kUnlock = 1;

// Each test starts with f.dat holding 100 'x' bytes. open_rw uses mode 2 and open_ro mode 0x40,
// the mode used here for read-only handles.
class RegionLock : public ordx_test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    write_text("f.dat", std::string(100, 'x'));
    file_ = path("f.dat");
  }
  HFILE open_rw() const { return _lopen(file_.c_str(), 2); }
  HFILE open_ro() const { return _lopen(file_.c_str(), 0x40); }
  std::string file_;
};

TEST_F(RegionLock, OverlappingLocksOfTwoHandlesConflict) {
  const HFILE a = open_rw();
  const HFILE b = open_rw();
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Handle a holds bytes 10..19 for every case below.
  ASSERT_EQ(DosLockRegion(a, 10, 10, kLock), 0);
  struct Case {
    uint32_t offset;
    uint32_t length;
    uint16_t expected;
    const char* note;
  };
  // Any overlap with 10..19 fails with 33, both as the return value and as the extended error.
  // Ranges that only touch it, such as 0..9 and 20..24, succeed.
  const Case cases[] = {
      {10, 10, 33, "the same range"},
      {19, 1, 33, "last byte"},
      {5, 6, 33, "overlapping the start"},
      {0, 0xFFFFFFFF, 33, "covering it"},
      {0, 10, 0, "just before"},
      {20, 5, 0, "just after"},
      {0xFFFFFFFF, 0xFFFFFFFF, 0, "far beyond the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DosSetExtendedError(0);
    EXPECT_EQ(DosLockRegion(b, c.offset, c.length, kLock), c.expected);
    EXPECT_EQ(DosExtendedError(), c.expected);
    // A lock that succeeded is released at once, so the next case again meets only a's lock.
    if (c.expected == 0) {
      EXPECT_EQ(DosLockRegion(b, c.offset, c.length, kUnlock), 0);
    }
  }
  EXPECT_EQ(DosLockRegion(a, 10, 10, kUnlock), 0);
  EXPECT_EQ(DosLockRegion(b, 10, 10, kLock), 0) << "free after the unlock";
  // b now holds 10..19, so a's lock on byte 15 conflicts.
  EXPECT_EQ(DosLockRegion(a, 15, 1, kLock), 33) << "and now b holds it";
  EXPECT_EQ(_lclose(b), 0);
  // Closing b drops its lock, and a can lock byte 15.
  EXPECT_EQ(DosLockRegion(a, 15, 1, kLock), 0) << "close releases b's locks";
  EXPECT_EQ(_lclose(a), 0);
}

TEST_F(RegionLock, ReadOnlyHandlesTakeSharedLocks) {
  const HFILE r1 = open_ro();
  const HFILE r2 = open_ro();
  const HFILE w = open_rw();
  ASSERT_GT(r1, 0);
  ASSERT_GT(r2, 0);
  ASSERT_GT(w, 0);
  EXPECT_EQ(DosLockRegion(r1, 0, 1, kLock), 0);
  EXPECT_EQ(DosLockRegion(r2, 0, 1, kLock), 0) << "two readers share";
  // A read lock shared by two readers still refuses a writer. Once the writer holds the byte, a
  // reader is refused in turn.
  EXPECT_EQ(DosLockRegion(w, 0, 1, kLock), 33) << "a writer does not";
  EXPECT_EQ(DosLockRegion(r1, 0, 1, kUnlock), 0);
  EXPECT_EQ(DosLockRegion(r2, 0, 1, kUnlock), 0);
  EXPECT_EQ(DosLockRegion(w, 0, 1, kLock), 0);
  EXPECT_EQ(DosLockRegion(r1, 0, 1, kLock), 33);
  for (HFILE h : {r1, r2, w}) EXPECT_EQ(_lclose(h), 0);
}

TEST_F(RegionLock, LockConflictsWithForkedChild) {
  const HFILE a = open_rw();
  ASSERT_GT(a, 0);
  ASSERT_EQ(DosLockRegion(a, 0, 1, kLock), 0);
  const std::string f = file_;
  // Opens the file in a forked child with the given mode and locks one byte at `offset`. It
  // returns the lock code, or 250 if the open failed, which is distinct from the lock codes
  // checked here.
  const auto child_locks = [&](int mode, uint32_t offset) {
    return run_in_child([&] {
      const HFILE h = _lopen(f.c_str(), mode);
      if (h <= 0) return 250;
      const int code = DosLockRegion(h, offset, 1, kLock);
      _lclose(h);
      return code;
    });
  };
  // a's lock on byte 0 refuses a writer or a reader in the child, but byte 1 is free.
  EXPECT_EQ(child_locks(2, 0), 33);
  EXPECT_EQ(child_locks(0x40, 0), 33) << "a reader against a write lock";
  EXPECT_EQ(child_locks(2, 1), 0);
  EXPECT_EQ(DosLockRegion(a, 0, 1, kUnlock), 0);
  EXPECT_EQ(child_locks(2, 0), 0);
  EXPECT_EQ(_lclose(a), 0);
}

TEST_F(RegionLock, SameHandleNeverConflictsWithItself) {
  const HFILE a = open_rw();
  ASSERT_GT(a, 0);
  // A handle may lock a range overlapping its own lock, and one unlock of bytes 0..5 covers both.
  EXPECT_EQ(DosLockRegion(a, 0, 4, kLock), 0);
  EXPECT_EQ(DosLockRegion(a, 2, 4, kLock), 0);
  EXPECT_EQ(DosLockRegion(a, 0, 6, kUnlock), 0);
  EXPECT_EQ(_lclose(a), 0);
}

TEST_F(RegionLock, LocksAreIndependentOfShareModes) {
  // The lock-support probe: a deny-none reader locks byte 0 of a file that
  // other deny-none handles hold open.
  const HFILE writer = open_rw();
  const HFILE reader = open_ro();
  ASSERT_GT(writer, 0);
  ASSERT_GT(reader, 0);
  EXPECT_EQ(DosLockRegion(reader, 0, 1, kLock), 0);
  EXPECT_EQ(DosLockRegion(reader, 0, 1, kUnlock), 0);
  EXPECT_EQ(DosLockRegion(writer, 0, 100, kLock), 0);
  const HFILE third = open_ro();
  EXPECT_GT(third, 0) << "a byte-range lock does not refuse opens";
  EXPECT_EQ(_lclose(third), 0);
  for (HFILE h : {writer, reader}) EXPECT_EQ(_lclose(h), 0);
}

TEST_F(RegionLock, BadOperationAndZeroLength) {
  const HFILE a = open_rw();
  const HFILE b = open_rw();
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(DosLockRegion(a, 0, 1, 2), DOS_ERROR_INVALID_FUNCTION);
  EXPECT_EQ(DosLockRegion(a, 0, 1, -1), DOS_ERROR_INVALID_FUNCTION);
  // A zero-length lock succeeds but holds nothing, so b can then lock bytes 5..1004.
  EXPECT_EQ(DosLockRegion(a, 5, 0, kLock), 0) << "zero bytes: nothing held";
  EXPECT_EQ(DosLockRegion(b, 5, 1000, kLock), 0)
      << "a zero length does not run to the end of the file";
  for (HFILE h : {a, b}) EXPECT_EQ(_lclose(h), 0);
}

}  // namespace
