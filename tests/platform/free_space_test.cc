// Tests of the free-space query (saturation, the test override, missing
// directories) and of the remote-file test on local files.
#include <sys/statvfs.h>

#include <string>

#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::error_of;

class FreeSpace : public ordx_test::FileTest {};

// What the query should report for `dir`: statvfs's figure, saturated.
uint64_t expected_free(const std::string& dir) {
  // Mirrors the query under test. Free bytes are available blocks times fragment size, and 0 is
  // returned when statvfs fails.
  struct statvfs fs;
  if (statvfs(dir.c_str(), &fs) != 0) return 0;
  // The product is taken in 128 bits so no block count and size can overflow before the clamp.
  const unsigned __int128 bytes =
      static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
  // Results above UINT32_MAX clamp to it. For example, 10 GiB free gives 4294967295 rather than a
  // wrapped value.
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint64_t>(bytes);
}

TEST_F(FreeSpace, RealDirectoryReportsSaturatedFreeBytes) {
  // Checks the fixture's own directory, the root and /tmp in turn.
  for (const std::string& dir :
       {dir().string(), std::string("/"), std::string("/tmp")}) {
    SCOPED_TRACE(dir);
    const uint64_t expected = expected_free(dir);
    // ASSERT ends the whole test on the first directory with no free space.
    ASSERT_GT(expected, 0u) << "this test needs some free space";
    const uint32_t got = DosFreeSpace(dir.c_str());
    EXPECT_GT(got, 0u);
    if (expected == UINT32_MAX) {
      EXPECT_EQ(got, UINT32_MAX) << "a large disk saturates, never wraps";
    } else {
      // Other programs may write between the two measurements.
      const uint64_t slack = 64u << 20;
      EXPECT_LE(got, expected + slack);
      EXPECT_GE(uint64_t{got} + slack, expected);
    }
  }
}

// The query accepts a file's path as well as a directory's. An empty name and a null pointer both
// give a nonzero figure.
TEST_F(FreeSpace, FileInDirectoryAndEmptyNameWork) {
  write_text("f.dat", "x");
  EXPECT_GT(DosFreeSpace(path("f.dat").c_str()), 0u);
  EXPECT_GT(DosFreeSpace(""), 0u) << "the current directory";
  EXPECT_GT(DosFreeSpace(nullptr), 0u);
}

TEST_F(FreeSpace, MissingDirectoryReportsZeroAndPathNotFound) {
  // error_of runs the lambda and returns the DOS error it left. A missing directory must give both
  // 0 and PATH_NOT_FOUND.
  EXPECT_EQ(error_of([&] {
              EXPECT_EQ(DosFreeSpace(path("no/such/dir").c_str()), 0u);
            }),
            DOS_ERROR_PATH_NOT_FOUND);
}

TEST_F(FreeSpace, HookOverridesAndFails) {
  // With its first argument 1, the free-space hook sets a fixed figure that is returned even for a
  // missing directory. Passing (0, 0) clears it.
  OrdxHookSetFreeSpace(1, 14340);
  EXPECT_EQ(DosFreeSpace(dir().c_str()), 14340u);
  EXPECT_EQ(DosFreeSpace(path("no/such/dir").c_str()), 14340u);
  OrdxHookSetFreeSpace(0, 0);
  EXPECT_NE(DosFreeSpace(dir().c_str()), 14340u);
  // A one-shot failure hook on the free-space kind wins over the fixed figure for the next call.
  // That call returns 0 with error 31, and the call after it returns the figure 5.
  OrdxHookFail(ORDX_OP_FREE_SPACE, 1, 0, 31);
  OrdxHookSetFreeSpace(1, 5);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(DosFreeSpace(dir().c_str()), 0u); }), 31);
  EXPECT_EQ(DosFreeSpace(dir().c_str()), 5u);
}

TEST_F(FreeSpace, LocalFileIsNotRemote) {
  write_text("f.dat", "x");
  // The handle must be positive before it is tested and closed.
  const HFILE h = _lopen(path("f.dat").c_str(), 0x40);
  ASSERT_GT(h, 0);
  EXPECT_EQ(DosIsHandleRemote(h), 0);
  EXPECT_EQ(_lclose(h), 0);
}

}  // namespace
