// tests/recmgr/files/file_probes_test.cc - full names, the existence and
// lock probes, byte-range locks, drive numbers and free space.
#include "recmgr/files/file_probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "recmgr/files/file_access.h"
#include "tests/recmgr/files/files_fixture.h"

namespace recmgr::files {
namespace {

using testing::FilesTest;
using FileProbesTest = FilesTest;

// Success is reported as 1; a relative name is joined to the process's current directory.
TEST_F(FileProbesTest, FullPathJoinsRelativeNameToCurrentDirectory) {
  std::array<char, ORDX_PATH_MAX> out;
  ASSERT_EQ(full_path_of("cust.OXD", out), 1);
  const std::string expected =
      (std::filesystem::current_path() / "cust.OXD").string();
  EXPECT_EQ(std::string(out.data()), expected);

  // An absolute name is returned as given.
  ASSERT_EQ(full_path_of("/Data/Mixed.Case", out), 1);
  EXPECT_STREQ(out.data(), "/Data/Mixed.Case") << "letter case is kept";
}

// The buffer must hold the terminating NUL too: a 10-character name fits in 11 bytes but not in
// 10.
TEST_F(FileProbesTest, FullPathRefusesToCutAndLeavesBufferEmpty) {
  const std::string name = "/abc/defgh";  // 10 characters
  std::array<char, 11> fits;
  EXPECT_EQ(full_path_of(name.c_str(), fits), 1);
  EXPECT_STREQ(fits.data(), name.c_str());

  std::array<char, 10> short_by_one;
  // Filling with 'x' first shows that a refusal clears every byte rather than leaving part of a
  // path.
  short_by_one.fill('x');
  EXPECT_EQ(full_path_of(name.c_str(), short_by_one), 0);
  EXPECT_TRUE(std::all_of(short_by_one.begin(), short_by_one.end(),
                          [](char c) { return c == '\0'; }));

  // A parse failure injected through the hook also gives 0 and leaves the buffer starting with
  // NUL.
  OrdxHookFail(ORDX_OP_PARSE, 1, 0, 31);
  EXPECT_EQ(full_path_of(name.c_str(), fits), 0) << "parse failed";
  EXPECT_EQ(fits[0], '\0');
}

// The probe returns 0 for a present file and the open error otherwise: 2 for a missing file, 3 for
// a missing directory.
TEST_F(FileProbesTest, ExistsProbeTellsPresentMissingAndBusyFiles) {
  const std::string present = write_file("present", {1, 2, 3});
  EXPECT_EQ(file_exists_probe(present.c_str()), 0);
  EXPECT_EQ(file_exists_probe(path("missing").c_str()), 2);
  EXPECT_EQ(file_exists_probe(path("no-dir/missing").c_str()), 3);

  const HFILE holder = _lopen(present.c_str(), kOpenExclusive);
  ASSERT_NE(holder, HFILE_ERROR);
  // A file held deny-all still counts as present.
  EXPECT_EQ(file_exists_probe(present.c_str()), 0) << "held deny-all";
  _lclose(holder);
}

TEST_F(FileProbesTest, ExistsProbeCountsTheseOpenErrorsAsPresent) {
  const std::string present = write_file("present", {});
  struct Case {
    uint16_t error;
    int expected;
  };
  // Errors 5, 32, 33, 36, 65, 71 and 80 all mean the file is there and give 0; any other error,
  // such as 2, 4, 31 or 39, is returned as is.
  const Case cases[] = {{5, 0},  {32, 0}, {33, 0}, {36, 0},  {65, 0}, {71, 0},
                        {80, 0}, {2, 2},  {4, 4},  {31, 31}, {39, 39}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    OrdxHookFail(ORDX_OP_LOPEN, 1, /*persistent=*/1, c.error);
    EXPECT_EQ(file_exists_probe(present.c_str()), c.expected);
    OrdxHookReset();
  }
}

TEST_F(FileProbesTest, LockProbeWorksOnFreeFileAndNotOnHeldOne) {
  const std::string file = write_file("map", std::vector<uint8_t>(16, 0));
  // Probing twice with the same result shows the first probe released whatever lock it took.
  EXPECT_EQ(lock_support_probe(file.c_str()), kLockProbeWorks);
  EXPECT_EQ(lock_support_probe(file.c_str()), kLockProbeWorks)
      << "the first probe left no lock behind";

  const HFILE holder = _lopen(file.c_str(), kOpenExclusive);
  ASSERT_NE(holder, HFILE_ERROR);
  // A deny-all holder, like a missing file, gives kLockProbeNoAccess.
  EXPECT_EQ(lock_support_probe(file.c_str()), kLockProbeNoAccess);
  _lclose(holder);

  EXPECT_EQ(lock_support_probe(path("missing").c_str()), kLockProbeNoAccess);
}

TEST_F(FileProbesTest, LockProbeReportsByteHeldByAnotherHandle) {
  const std::string file = write_file("map", std::vector<uint8_t>(16, 0));
  const HFILE other = _lopen(file.c_str(), kOpenShared);
  ASSERT_NE(other, HFILE_ERROR);
  // region_lock takes the handle, offset high and low words, length high and low words, and 1 to
  // unlock; this call locks byte 0 through another handle.
  ASSERT_EQ(region_lock(static_cast<uint16_t>(other), 0, 0, 0, 1, 0), 0);
  // With byte 0 held by the other handle, the probe reports kLockProbeBusy; after that lock is
  // released it reports kLockProbeWorks again.
  EXPECT_EQ(lock_support_probe(file.c_str()), kLockProbeBusy);
  ASSERT_EQ(region_lock(static_cast<uint16_t>(other), 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(lock_support_probe(file.c_str()), kLockProbeWorks);
  _lclose(other);
}

TEST_F(FileProbesTest, LockProbeWithoutLockingAsksWhetherFileIsRemote) {
  const std::string file = write_file("map", {});
  // When range locking is not supported, the probe asks once whether the file is remote; a local
  // file gives kLockProbeNoLocking.
  OrdxHookFail(ORDX_OP_LOCK_REGION, 1, 1, DOS_ERROR_INVALID_FUNCTION);
  EXPECT_EQ(lock_support_probe(file.c_str()), kLockProbeNoLocking)
      << "a local file without range locks";
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_REMOTE_TEST), 1u);
  OrdxHookReset();

  // A lock violation (33) gives kLockProbeBusy after one attempt and no remote test.
  OrdxHookFail(ORDX_OP_LOCK_REGION, 1, 1, 33);
  EXPECT_EQ(lock_support_probe(file.c_str()), kLockProbeBusy);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LOCK_REGION), 1u) << "no retry";
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_REMOTE_TEST), 0u);
}

TEST_F(FileProbesTest, RegionLockJoinsHighAndLowWords) {
  const std::string file = write_file("data", {});
  // Two shared handles to one file, so their locks conflict with each other.
  const auto a = static_cast<uint16_t>(_lopen(file.c_str(), kOpenShared));
  const auto b = static_cast<uint16_t>(_lopen(file.c_str(), kOpenShared));
  // a locks 0x00010000 .. 0x00010001 (offset high word 1, length 2).
  ASSERT_EQ(region_lock(a, 1, 0, 0, 2, 0), 0);
  // Offset (1, 1) is 0x00010001, the second byte of a's range, so the lock fails with 33.
  EXPECT_EQ(region_lock(b, 1, 1, 0, 1, 0), 33) << "inside a's range";
  // Offset 0, length 2 shares only the low word with a's range.
  EXPECT_EQ(region_lock(b, 0, 0, 0, 2, 0), 0) << "same low word, other high";
  // 0x0000FFFF is the byte before a's range.
  EXPECT_EQ(region_lock(b, 0, 0xFFFF, 0, 1, 0), 0) << "just below";
  // 0x00010002 is the byte after a's range.
  EXPECT_EQ(region_lock(b, 1, 2, 0, 1, 0), 0) << "just after";
  // From offset 0, a length of 0x00010000 stops just short of a's range;
  // 0x00010001 reaches it.
  EXPECT_EQ(region_lock(b, 0, 0, 1, 0, 0), 0);
  EXPECT_EQ(region_lock(b, 0, 0, 1, 1, 0), 33);
  // The final argument 1 unlocks a's range, so b can then lock inside it.
  EXPECT_EQ(region_lock(a, 1, 0, 0, 2, 1), 0);
  EXPECT_EQ(region_lock(b, 1, 1, 0, 1, 0), 0) << "unlocked";
  _lclose(a);
  _lclose(b);
}

TEST_F(FileProbesTest, DriveNumberFromLetterOrElseDriveThree) {
  struct Case {
    const char* path;
    int expected;
  };
  // The letter gives the drive number, A as 1 through Z as 26, in either case, even without a
  // slash.
  const Case with_letter[] = {
      {"D:/data/cust.OXL", 4}, {"a:x", 1}, {"Z:", 26}, {"z:/", 26}};
  for (const Case& c : with_letter) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_drive_number(0, c.path), c.expected);
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_REMOTE_TEST), 0u) << "handle not used";
  }

  // With handle 0, a name with no drive letter or no name at all gives -1, as does a digit in
  // place of the letter.
  EXPECT_EQ(file_drive_number(0, "/data/cust.OXL"), -1) << "no handle";
  EXPECT_EQ(file_drive_number(0, nullptr), -1);
  EXPECT_EQ(file_drive_number(0, "1:/x"), -1) << "not a letter";

  const std::string file = write_file("cust.OXL", {});
  const HFILE handle = _lopen(file.c_str(), kOpenProbe);
  // With a valid handle and no letter, the result is kDefaultDrive whether or not a name is given.
  EXPECT_EQ(file_drive_number(handle, file.c_str()), kDefaultDrive);
  EXPECT_EQ(file_drive_number(handle, nullptr), kDefaultDrive);
  // When the remote test fails with an invalid-handle error, the result is -1.
  OrdxHookFail(ORDX_OP_REMOTE_TEST, 1, 1, DOS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(file_drive_number(handle, file.c_str()), -1);
  OrdxHookReset();
  _lclose(handle);
}

TEST_F(FileProbesTest, FreeSpaceMeasuresTheFilesDirectory) {
  // With a free-space value set on the hook, that value is returned as is.
  OrdxHookSetFreeSpace(1, 123456);
  EXPECT_EQ(free_space_of(path("cust.OXD").c_str()), 123456u);
  OrdxHookReset();

  // Unhooked queries measure real directories: the scratch directory, the current directory for a
  // bare name, and the root.
  EXPECT_GT(free_space_of(path("cust.OXD").c_str()), 0u);
  EXPECT_GT(free_space_of("cust.OXD"), 0u) << "current directory";
  EXPECT_GT(free_space_of("/cust.OXD"), 0u) << "the root";
  // A missing directory, a failed query, and a name of ORDX_PATH_MAX characters each give 0.
  EXPECT_EQ(free_space_of(path("no-dir/cust.OXD").c_str()), 0u);

  OrdxHookFail(ORDX_OP_FREE_SPACE, 1, 0, 31);
  EXPECT_EQ(free_space_of(path("cust.OXD").c_str()), 0u);

  const std::string too_long(ORDX_PATH_MAX, 'a');
  EXPECT_EQ(free_space_of(too_long.c_str()), 0u);
}

}  // namespace
}  // namespace recmgr::files
