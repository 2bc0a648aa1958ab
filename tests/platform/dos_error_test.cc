// Tests of the DOS extended error: the errno mapping by kind of call, the
// codes real failures leave, and that each thread keeps its own error.
#include "platform/dos_error.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::child_status_of_open;
using ordx_test::error_of;
using ordx_test::run_in_child;
using platform::FailedCall;

struct MapCase {
  int err;
  FailedCall kind;
  uint16_t expected;
  const char* note;
};

const MapCase kMapCases[] = {
    {ENOENT, FailedCall::kFile, 2, "missing file"},
    {ENOENT, FailedCall::kDirectory, 3, "missing directory"},
    {ENOTDIR, FailedCall::kFile, 3, "a path component is a file"},
    {ENAMETOOLONG, FailedCall::kFile, 3, "name too long"},
    {ELOOP, FailedCall::kFile, 3, "symlink loop"},
    {ELOOP, FailedCall::kNoFollow, 681, "the name is a symbolic link"},
    {ENOENT, FailedCall::kNoFollow, 2, "missing file, not following links"},
    {EEXIST, FailedCall::kNoFollow, 80, "a new file's name is taken"},
    {EMFILE, FailedCall::kFile, 4, "process out of descriptors"},
    {ENFILE, FailedCall::kFile, 4, "system out of descriptors"},
    {EACCES, FailedCall::kFile, 5, "permission"},
    {EPERM, FailedCall::kFile, 5, "operation not permitted"},
    {EROFS, FailedCall::kFile, 5, "read-only file system"},
    {EISDIR, FailedCall::kFile, 5, "a directory"},
    {EBADF, FailedCall::kFile, 6, "bad descriptor"},
    {EAGAIN, FailedCall::kShare, 32, "share lock conflict"},
    {EWOULDBLOCK, FailedCall::kShare, 32, "share lock conflict (alias)"},
    {EAGAIN, FailedCall::kLock, 33, "byte-range conflict"},
    {EACCES, FailedCall::kLock, 33, "byte-range conflict, other spelling"},
    {EAGAIN, FailedCall::kFile, 31, "EAGAIN of a plain call is no conflict"},
    {ENOLCK, FailedCall::kLock, 1, "no lock support"},
    {EOPNOTSUPP, FailedCall::kLock, 1, "no lock support"},
    {EINVAL, FailedCall::kLock, 1, "lock request the system cannot do"},
    {ENOSPC, FailedCall::kFile, 39, "disk full"},
    {EDQUOT, FailedCall::kFile, 39, "quota exceeded"},
    {EEXIST, FailedCall::kFile, 80, "file exists"},
    {EIO, FailedCall::kFile, 31, "anything else"},
    {EINVAL, FailedCall::kFile, 31, "anything else"},
    {ENOENT, FailedCall::kLock, 2, "a lock falls back to the plain table"},
    {0, FailedCall::kFile, 31, "no errno at all"},
};

TEST(DosErrorMap, MapsErrnoByKindOfCall) {
  for (const MapCase& c : kMapCases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(platform::dos_error_from_errno(c.err, c.kind), c.expected);
  }
}

TEST(DosError, EachThreadKeepsItsOwnError) {
  DosSetExtendedError(39);
  uint16_t seen_by_other = 0xFFFF;
  uint16_t left_by_other = 0;
  std::thread other([&] {
    seen_by_other = DosExtendedError();
    DosSetExtendedError(0);
    EXPECT_EQ(_lclose(0), HFILE_ERROR);  // a real failure on this thread
    left_by_other = DosExtendedError();
  });
  other.join();
  EXPECT_EQ(seen_by_other, 0) << "a new thread starts without an error";
  EXPECT_EQ(left_by_other, DOS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosExtendedError(), 39) << "untouched by the other thread";
}

class DosErrorCalls : public ordx_test::FileTest {};

TEST_F(DosErrorCalls, MissingFileAndMissingDirectoryDiffer) {
  write_text("plain", "x");
  struct Case {
    std::string name;
    uint16_t expected;
    const char* note;
  };
  const Case cases[] = {
      {"absent.dat", 2, "file missing in an existing directory"},
      {"nodir/absent.dat", 3, "directory missing"},
      {"nodir/deeper/absent.dat", 3, "several directories missing"},
      {"plain/absent.dat", 3, "a file where a directory should be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string p = path(c.name);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_lopen(p.c_str(), 0x12), -1); }),
              c.expected);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(_lopen(p.c_str(), 0x40), -1); }),
              c.expected);
    if (c.expected == 3) {
      EXPECT_EQ(error_of([&] { EXPECT_EQ(_lcreat(p.c_str(), 0), -1); }), 3);
    }
  }
}

TEST_F(DosErrorCalls, TooManyOpenFilesGivesFour) {
  write_text("f.dat", "x");
  const std::string p = path("f.dat");
  EXPECT_EQ(run_in_child([&] {
              const rlimit none{0, 0};
              if (setrlimit(RLIMIT_NOFILE, &none) != 0) return 250;
              return child_status_of_open(_lopen(p.c_str(), 0x40));
            }),
            4);
  EXPECT_EQ(run_in_child([&] {
              const rlimit none{0, 0};
              if (setrlimit(RLIMIT_NOFILE, &none) != 0) return 250;
              return child_status_of_open(_lcreat(p.c_str(), 0));
            }),
            4);
}

TEST_F(DosErrorCalls, PermissionDeniedGivesFive) {
  write_text("secret.dat", "x");
  const std::string p = path("secret.dat");
  ASSERT_EQ(chmod(p.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
  const int status = run_in_child([&] {
    // Root reads anything: play an unprivileged user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      return 250;
    }
    const int open_status = child_status_of_open(_lopen(p.c_str(), 0x40));
    const int create_status = child_status_of_open(_lcreat(p.c_str(), 0));
    return open_status == create_status ? open_status : 251;
  });
  EXPECT_EQ(status, DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(read_text("secret.dat"), "x");
}

}  // namespace
