// tests/recmgr/files/file_access_test.cc - the retry rule of the file layer
// and the transfers that seek back before they retry.
#include "recmgr/files/file_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/recmgr/files/files_fixture.h"

namespace recmgr::files {
namespace {

using testing::FilesTest;
using Arm = std::function<void()>;

// One hookable call of the file layer. `run` opens what it needs, calls
// `arm` right before the call under test and returns 0 when that call
// succeeded, -1 when it failed; it closes whatever it opened.
struct Operation {
  // Label put into SCOPED_TRACE so that a failure names the operation.
  const char* note;
  // Hook operation that is both failed and counted; the two open variants share ORDX_OP_LOPEN.
  OrdxHookOp op;
  // Returns 0 or -1, not the raw result, so every operation can be checked against the same
  // expectations.
  int (*run)(const char* path, const Arm& arm);
};

// arm() runs first, so the hook is reset and armed before file_open and counts only its attempts.
int run_open(const char* path, const Arm& arm) {
  arm();
  const HFILE file = file_open(path, kOpenExclusive);
  if (file == HFILE_ERROR) return -1;
  // The handle is closed with _lclose rather than file_close, so the close goes around the file
  // layer's retry rule.
  _lclose(file);
  return 0;
}

int run_open_no_follow(const char* path, const Arm& arm) {
  arm();
  const HFILE file = file_open_no_follow(path, kOpenExclusive);
  if (file == HFILE_ERROR) return -1;
  _lclose(file);
  return 0;
}

int run_create(const char* path, const Arm& arm) {
  arm();
  const HFILE file = file_create(path, 0);
  if (file == HFILE_ERROR) return -1;
  _lclose(file);
  return 0;
}

// The handle is opened before arm(), and arm() resets the hook, so the setup open is neither
// failed nor counted against ORDX_OP_LLSEEK.
int run_seek(const char* path, const Arm& arm) {
  const HFILE file = _lopen(path, kOpenShared);
  arm();
  const int32_t result = file_seek(file, 10, kSeekStart);
  _lclose(file);
  // Only -1 marks failure; a successful seek returns the new position, here 10, which is mapped to
  // 0.
  return result == -1 ? -1 : 0;
}

int run_delete(const char* path, const Arm& arm) {
  arm();
  return file_delete(path) == -1 ? -1 : 0;
}

// Cases are run in this order by the loops below; each entry pairs a wrapper with the operation it
// calls.
const Operation kOperations[] = {
    {"file_open", ORDX_OP_LOPEN, run_open},
    {"file_open_no_follow", ORDX_OP_LOPEN, run_open_no_follow},
    {"file_create", ORDX_OP_LCREAT, run_create},
    {"file_seek", ORDX_OP_LLSEEK, run_seek},
    {"file_delete", ORDX_OP_DELETE, run_delete},
};

class FileAccessTest : public FilesTest {
 protected:
  // A 200-byte file counting 0, 1, 2, ...; returns its path.
  std::string make_counting_file() {
    // Called once per case, so every case starts from a fresh 200-byte file even after a write or
    // delete.
    return write_file("data.bin", counting_bytes(200));
  }
};

// With a persistent fault every attempt fails: error 31 gives one call, and error 32 gives a retry
// and so two calls; either way the result is -1.
TEST_F(FileAccessTest, RetriesOnlyErrorsFrom32Up) {
  struct Case {
    uint16_t error;
    uint32_t attempts;
    const char* note;
  };
  const Case cases[] = {
      {2, 1, "file not found"},       {3, 1, "path not found"},
      {5, 1, "access denied"},        {31, 1, "general failure, below 32"},
      {32, 2, "sharing violation"},   {33, 2, "lock violation"},
      {39, 2, "disk full, above 32"}, {80, 2, "file exists"},
  };
  for (const Operation& operation : kOperations) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(operation.note) + ", error " +
                   std::to_string(c.error) + " (" + c.note + ")");
      const std::string path = make_counting_file();
      // Arming inside run keeps any setup calls that run makes out of the counts.
      const int result = operation.run(path.c_str(), [&] {
        OrdxHookReset();
        // Arguments are the operation, the first failing call (1), whether later calls fail too,
        // and the error to report.
        OrdxHookFail(operation.op, 1, /*persistent=*/1, c.error);
      });
      EXPECT_EQ(result, -1);
      EXPECT_EQ(OrdxHookCalls(operation.op), c.attempts);
      // After the retry fails, the reported error is still the injected one, not a different code.
      EXPECT_EQ(last_dos_error(), c.error);
      // Disarms the hook before the next case rewrites the file.
      OrdxHookReset();
    }
  }
}

// A non-persistent fault fails only the first call: two calls are made, one is injected, and the
// retry succeeds.
TEST_F(FileAccessTest, SecondAttemptSucceedsAfterOneSharingViolation) {
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.note);
    const std::string path = make_counting_file();
    const int result = operation.run(path.c_str(), [&] {
      OrdxHookReset();
      OrdxHookFail(operation.op, 1, /*persistent=*/0, 32);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(OrdxHookCalls(operation.op), 2u);
    EXPECT_EQ(OrdxHookInjected(operation.op), 1u);
    OrdxHookReset();
  }
}

// file_close follows the same rule: error 6 gets one attempt, error 32 gets two.
TEST_F(FileAccessTest, CloseMakesOneAttemptBelow32AndTwoFrom32) {
  for (const uint16_t error : {uint16_t{6}, uint16_t{32}}) {
    SCOPED_TRACE(error);
    const std::string path = make_counting_file();
    const HFILE file = _lopen(path.c_str(), kOpenShared);
    // Checked before arming, so a failed setup is not blamed on the close hook.
    ASSERT_NE(file, HFILE_ERROR);
    OrdxHookReset();
    OrdxHookFail(ORDX_OP_LCLOSE, 1, /*persistent=*/1, error);
    EXPECT_EQ(file_close(file), -1);
    EXPECT_EQ(OrdxHookCalls(ORDX_OP_LCLOSE), error >= 32 ? 2u : 1u);
    OrdxHookReset();
  }
}

// Asking for 300 bytes of a 200-byte file returns 200; byte 200 keeps its 0xEE fill, so nothing is
// written past the count.
TEST_F(FileAccessTest, ReadReturnsShortCountAtEndOfFile) {
  const std::string path = make_counting_file();
  const HFILE file = file_open(path.c_str(), kOpenExclusive);
  ASSERT_NE(file, HFILE_ERROR);
  std::vector<uint8_t> buffer(300, 0xEE);
  EXPECT_EQ(file_read(file, buffer.data(), 300), 200);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 200),
            counting_bytes(200));
  EXPECT_EQ(buffer[200], 0xEE);

  // From position 150, 50 bytes remain, and the first of them holds 150; a further read at the end
  // returns 0.
  ASSERT_EQ(file_seek(file, 150, kSeekStart), 150);
  EXPECT_EQ(file_read(file, buffer.data(), 300), 50);
  EXPECT_EQ(buffer[0], 150);
  EXPECT_EQ(file_read(file, buffer.data(), 300), 0);
  file_close(file);
}

// The first read fails with 32 at position 50. The layer records the position, seeks back to it
// and reads again, so the data is 50..149, not 150..249.
TEST_F(FileAccessTest, ReadSeeksBackAndRetriesAfterSharingViolation) {
  const std::string path = make_counting_file();
  const HFILE file = file_open(path.c_str(), kOpenExclusive);
  ASSERT_EQ(file_seek(file, 50, kSeekStart), 50);
  // The reset follows the setup seek, so that seek is not among the two counted.
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_LREAD, 1, /*persistent=*/0, 32);
  std::vector<uint8_t> buffer(100);
  EXPECT_EQ(file_read(file, buffer.data(), 100), 100);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LREAD), 2u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LLSEEK), 2u) << "record, then seek back";
  EXPECT_EQ(buffer.front(), 50);
  EXPECT_EQ(buffer.back(), 149);
  // A seek of 0 from the current position reports it without moving it: 50 + 100 = 150, showing
  // only one read advanced the file.
  EXPECT_EQ(file_seek(file, 0, kSeekCurrent), 150);
  file_close(file);
}

// Each case counts the transfers made before the call gives -1, for a read and for a write.
TEST_F(FileAccessTest, TransferFailuresEndTheCallAsTheRuleSays) {
  struct Case {
    uint64_t mask;
    uint32_t nth;
    int persistent;
    uint16_t error;
    uint32_t transfers;
    const char* note;
  };
  // Used where the nth failing call is counted across both transfers and seeks.
  const uint64_t transfer_or_seek = ORDX_OP_BIT(ORDX_OP_LREAD) |
                                    ORDX_OP_BIT(ORDX_OP_LWRITE) |
                                    ORDX_OP_BIT(ORDX_OP_LLSEEK);
  const uint64_t transfer =
      ORDX_OP_BIT(ORDX_OP_LREAD) | ORDX_OP_BIT(ORDX_OP_LWRITE);
  // Case 3 fails the recording seek, so no transfer is made. Case 4 starts failing at the second
  // call in the mask: the recording seek passes, then the transfer and the seek back fail, so
  // there is no second transfer.
  const Case cases[] = {
      {transfer, 1, 0, 2, 1, "error 2: no retry, no seek back"},
      {transfer, 1, 1, 32, 2, "32 twice: both attempts fail"},
      {ORDX_OP_BIT(ORDX_OP_LLSEEK), 1, 1, 6, 0, "recording the position"},
      {transfer_or_seek, 2, 1, 32, 1, "the seek back fails"},
  };
  for (const bool writing : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writing ? "write: " : "read: ") + c.note);
      const std::string path = make_counting_file();
      const HFILE file = file_open(path.c_str(), kOpenExclusive);
      OrdxHookReset();
      OrdxHookFailMask(c.mask, c.nth, c.persistent, c.error);
      // The 0x5A fill is what the write cases send.
      std::vector<uint8_t> buffer(100, 0x5A);
      const int result = writing ? file_write(file, buffer.data(), 100)
                                 : file_read(file, buffer.data(), 100);
      EXPECT_EQ(result, -1);
      const OrdxHookOp op = writing ? ORDX_OP_LWRITE : ORDX_OP_LREAD;
      EXPECT_EQ(OrdxHookCalls(op), c.transfers);
      // Disarmed before file_close so the close is not failed by a persistent fault.
      OrdxHookReset();
      file_close(file);
    }
  }
}

// Error 33 is retried. Because the position is restored to 50 first, the retry overwrites bytes
// 50..59 instead of writing at 60..69.
TEST_F(FileAccessTest, WriteSeeksBackSoRetryWritesInPlace) {
  const std::string path = make_counting_file();
  const HFILE file = file_open(path.c_str(), kOpenExclusive);
  ASSERT_EQ(file_seek(file, 50, kSeekStart), 50);
  OrdxHookReset();
  OrdxHookFail(ORDX_OP_LWRITE, 1, /*persistent=*/0, 33);
  const std::vector<uint8_t> ones(10, 0xFF);
  EXPECT_EQ(file_write(file, ones.data(), 10), 10);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LWRITE), 2u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LLSEEK), 2u);
  file_close(file);

  // Expected file: the counting bytes with exactly ten 0xFF at 50..59 and the length still 200.
  std::vector<uint8_t> expected = counting_bytes(200);
  std::fill(expected.begin() + 50, expected.begin() + 60, 0xFF);
  EXPECT_EQ(read_file("data.bin"), expected);
}

// A zero-byte write at position 120 makes 120 the file length, dropping bytes 120..199; the seek
// to the end confirms it.
TEST_F(FileAccessTest, WriteOfZeroBytesSetsLengthToPosition) {
  const std::string path = make_counting_file();
  const HFILE file = file_open(path.c_str(), kOpenExclusive);
  ASSERT_EQ(file_seek(file, 120, kSeekStart), 120);
  const uint8_t unused = 0;
  EXPECT_EQ(file_write(file, &unused, 0), 0);
  EXPECT_EQ(file_seek(file, 0, kSeekEnd), 120);
  file_close(file);
  EXPECT_EQ(read_file("data.bin"), counting_bytes(120));
}

// No hook is armed: the deny-all handle causes a real sharing violation (32), which the layer
// retries once, hence two delete calls.
TEST_F(FileAccessTest, DeleteOfFileHeldDenyAllFailsWithSharingViolation) {
  const std::string path = make_counting_file();
  const HFILE holder = _lopen(path.c_str(), kOpenExclusive);
  ASSERT_NE(holder, HFILE_ERROR);
  EXPECT_EQ(file_delete(path.c_str()), -1);
  EXPECT_EQ(last_dos_error(), 32);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_DELETE), 2u);
  _lclose(holder);
  // Once the holder is closed, the same delete succeeds and the file is gone.
  EXPECT_NE(file_delete(path.c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A new file is made once or not at all: no second attempt (it could only
// find the name taken by the first one's file), and never over a name
// that exists, a symbolic link included; nothing is reached through one.
TEST_F(FileAccessTest, CreateNewTakesOnlyAFreeNameInOneAttempt) {
  const std::string made = path("new.bin");
  // A persistent error 32 on create gives one call, where the other operations would make two.
  OrdxHookFail(ORDX_OP_LCREAT, 1, /*persistent=*/1, 32);
  EXPECT_EQ(file_create_new(made.c_str()), HFILE_ERROR);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LCREAT), 1u);
  OrdxHookReset();
  // The failed attempt leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(made));
  const HFILE file = file_create_new(made.c_str());
  ASSERT_NE(file, HFILE_ERROR);
  // The second open succeeds while the first handle is still open, which shows the sharing mode
  // the file was made with.
  const HFILE reader = file_open(made.c_str(), kOpenProbe);
  EXPECT_NE(reader, HFILE_ERROR) << "made read/write deny none";
  if (reader != HFILE_ERROR) (void)file_close(reader);
  (void)file_close(file);
  const std::string existing = make_counting_file();
  const std::string link = path("link.bin");
  const std::string dangling = path("dangling.bin");
  // One link points to a real file; the other dangles toward a name that does not exist.
  std::filesystem::create_symlink(existing, link);
  std::filesystem::create_symlink(path("nowhere.bin"), dangling);
  // Each taken name, including the dangling link, is refused with error 80 (file exists).
  for (const std::string& taken : {made, existing, link, dangling}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(file_create_new(taken.c_str()), HFILE_ERROR);
    EXPECT_EQ(last_dos_error(), 80);
  }
  for (const std::string& linked : {link, dangling}) {
    SCOPED_TRACE(linked);
    // file_open_no_follow refuses both links with error 681 instead of opening their targets.
    EXPECT_EQ(file_open_no_follow(linked.c_str(), kOpenShared), HFILE_ERROR);
    EXPECT_EQ(last_dos_error(), 681);
  }
  // The linked file's bytes are unchanged and the dangling link's target was never created, so no
  // create went through a link.
  EXPECT_EQ(read_file("data.bin"), counting_bytes(200));
  EXPECT_FALSE(std::filesystem::exists(path("nowhere.bin")));
}

}  // namespace
}  // namespace recmgr::files
