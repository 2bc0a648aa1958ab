// Tests of share modes: deny-all and deny-none opens against each other in
// one process and from a forked child, create over a held file, and delete
// of held and unheld files.
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::child_status_of_open;
using ordx_test::error_of;
using ordx_test::kChildOk;
using ordx_test::run_in_child;

constexpr int kDenyAllRw = 0x12;
constexpr int kDenyNoneRo = 0x40;
constexpr int kDenyNoneRw = 2;
constexpr int kCompatRo = 0;

class ShareModes : public ordx_test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    write_text("f.dat", "contents");
    file_ = path("f.dat");
  }

  // Opens the file with `mode`; the extended error on failure, else 0
  // (and the handle is closed again).
  uint16_t try_open(int mode) const {
    // Clearing the extended error first means that a failure returns the value this open set, not
    // one left over from an earlier call in the same test.
    DosSetExtendedError(0);
    const HFILE h = _lopen(file_.c_str(), mode);
    if (h == HFILE_ERROR) return DosExtendedError();
    // The probe handle is closed at once, so it never holds a share lock of its own into the next
    // step that expects an open to succeed.
    EXPECT_EQ(_lclose(h), 0);
    return 0;
  }

  std::string file_;
};

// One case: `held` is opened and kept, `second` is then tried against it, and `expected` is the
// extended error that second open must give (0 when it must succeed). `note` labels the case in
// failure output.
struct Pair {
  int held;
  int second;
  uint16_t expected;
  const char* note;
};

// Every row with kDenyAllRw on either side expects 32, and every other row expects 0. For example,
// {kDenyNoneRo, kDenyAllRw} fails because a deny-all open is refused while a reader holds the
// file.
const Pair kPairs[] = {
    {kDenyAllRw, kDenyAllRw, 32, "deny-all twice"},
    {kDenyAllRw, kDenyNoneRo, 32, "read-only deny-none of a deny-all file"},
    {kDenyAllRw, kDenyNoneRw, 32, "read/write deny-none of a deny-all file"},
    {kDenyAllRw, kCompatRo, 32, "plain read of a deny-all file"},
    {kDenyNoneRo, kDenyAllRw, 32, "deny-all of a file open deny-none"},
    {kDenyNoneRw, kDenyAllRw, 32, "deny-all of a file open read/write"},
    {kDenyNoneRo, kDenyNoneRo, 0, "two deny-none readers"},
    {kDenyNoneRo, kDenyNoneRw, 0, "deny-none reader and writer"},
    {kDenyNoneRw, kDenyNoneRw, 0, "two deny-none writers"},
    {kCompatRo, kDenyNoneRo, 0, "plain read counts as deny-none"},
};

TEST_F(ShareModes, SecondOpenInSameProcessFollowsShareModes) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(p.note);
    const HFILE held = _lopen(file_.c_str(), p.held);
    ASSERT_GT(held, 0);
    EXPECT_EQ(try_open(p.second), p.expected);
    EXPECT_EQ(_lclose(held), 0);
    // Repeating the same second mode after the holder closed shows that the 32 came from the held
    // handle and not from the mode itself.
    EXPECT_EQ(try_open(p.second), 0) << "free once the holder closed";
  }
}

TEST_F(ShareModes, SecondOpenInForkedChildFollowsShareModes) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(p.note);
    const HFILE held = _lopen(file_.c_str(), p.held);
    ASSERT_GT(held, 0);
    const std::string f = file_;
    const int second = p.second;
    // The child's result is compared with the same expected value as in the same-process test, so
    // a share mode held here must also be enforced against another process.
    EXPECT_EQ(run_in_child([&] {
                return child_status_of_open(_lopen(f.c_str(), second));
              }),
              p.expected);
    EXPECT_EQ(_lclose(held), 0);
    EXPECT_EQ(run_in_child([&] {
                return child_status_of_open(_lopen(f.c_str(), second));
              }),
              kChildOk)
        << "free once the holder closed";
  }
}

// Two pipes order the processes. The child reports through `ready` whether its deny-all open
// worked, then blocks on `done`, so the parent's attempts happen only while the child holds the
// file.
TEST_F(ShareModes, ChildHoldingDenyAllKeepsParentOut) {
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const std::string f = file_;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const HFILE h = _lopen(f.c_str(), kDenyAllRw);
    // The 'y'/'n' flag reports the child's open result. A pipe failure instead exits with 2 or 3,
    // so the two cases show up differently in the parent.
    const char flag = h > 0 ? 'y' : 'n';
    if (write(ready[1], &flag, 1) != 1) _exit(2);
    char c;
    if (read(done[0], &c, 1) != 1) _exit(3);
    // The child exits 0 only if it both held the file and closed it without error; the parent
    // checks this after waitpid.
    _exit(h > 0 && _lclose(h) == 0 ? 0 : 1);
  }
  char flag = 0;
  ASSERT_EQ(read(ready[0], &flag, 1), 1);
  EXPECT_EQ(flag, 'y');
  EXPECT_EQ(try_open(kDenyNoneRo), 32);
  EXPECT_EQ(try_open(kDenyAllRw), 32);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Once the child has exited, a deny-all open succeeds, so the child's lock did not outlive it.
  EXPECT_EQ(try_open(kDenyAllRw), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// A forked child starts with none of its parent's files: its copies of the
// descriptors are closed at the fork, so a parent that closes a file it
// held deny-all can open it again while the child lives on, and the
// parent's handle keeps its share lock meanwhile.
TEST_F(ShareModes, ForkedChildDropsItsCopiesOfTheParentsFiles) {
  const HFILE held = _lopen(file_.c_str(), kDenyAllRw);
  ASSERT_GT(held, 0);
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char byte = 0;
    // The child passes only if it has no open files of its own and the parent's handle number
    // reads as invalid: _lread gives 0xFFFF with DOS_ERROR_INVALID_HANDLE.
    const bool empty = OrdxOpenFiles() == 0;
    const bool stale = _lread(held, &byte, 1) == 0xFFFF &&
                       DosExtendedError() == DOS_ERROR_INVALID_HANDLE;
    const char flag = empty && stale ? 'y' : 'n';
    if (write(ready[1], &flag, 1) != 1) _exit(2);
    if (read(done[0], &byte, 1) != 1) _exit(3);
    _exit(0);
  }
  char flag = 0;
  ASSERT_EQ(read(ready[0], &flag, 1), 1);
  EXPECT_EQ(flag, 'y') << "the child kept handles of its parent";
  EXPECT_EQ(try_open(kDenyNoneRo), 32) << "the parent still holds the file";
  EXPECT_EQ(_lclose(held), 0);
  // This deny-all open succeeds while the child is still blocked on `done`, so the child's
  // inherited copy holds no lock.
  EXPECT_EQ(try_open(kDenyAllRw), 0) << "the child still holds the file";
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// _lcreat on a file held deny-all must fail with 32 both here and in a child. Reading "contents"
// back afterwards shows that neither attempt truncated it.
TEST_F(ShareModes, CreateNeverTruncatesFileHeldDenyAll) {
  const HFILE held = _lopen(file_.c_str(), kDenyAllRw);
  ASSERT_GT(held, 0);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lcreat(file_.c_str(), 0), -1); }), 32);
  const std::string f = file_;
  EXPECT_EQ(
      run_in_child([&] { return child_status_of_open(_lcreat(f.c_str(), 0)); }),
      32);
  EXPECT_EQ(read_text("f.dat"), "contents");
  EXPECT_EQ(_lclose(held), 0);
  // With the holder gone, the create succeeds and leaves the file at 0 bytes.
  const HFILE created = _lcreat(file_.c_str(), 0);
  ASSERT_GT(created, 0);
  EXPECT_EQ(file_size("f.dat"), 0);
  // A handle from _lcreat refuses a deny-all open but admits a deny-none reader.
  EXPECT_EQ(try_open(kDenyAllRw), 32) << "a created file is held deny-none";
  EXPECT_EQ(try_open(kDenyNoneRo), 0);
  EXPECT_EQ(_lclose(created), 0);
}

TEST_F(ShareModes, DeleteOfHeldFileFailsWithSharingViolation) {
  // One OFSTRUCT is reused for every delete in the loop and for the final one; its nErrCode is
  // checked after each refused delete.
  auto of_owner = std::make_unique<OFSTRUCT>();
  OFSTRUCT* of = of_owner.get();
  const int holders[] = {kDenyAllRw, kDenyNoneRo, kDenyNoneRw};
  // Even deny-none holders block OF_DELETE, unlike a second deny-none open, which they admit.
  for (int mode : holders) {
    SCOPED_TRACE(mode);
    const HFILE held = _lopen(file_.c_str(), mode);
    ASSERT_GT(held, 0);
    EXPECT_EQ(error_of([&] {
                EXPECT_EQ(OpenFile(file_.c_str(), of, OF_DELETE), -1);
              }),
              32);
    // The refusal is recorded in the OFSTRUCT as well as in the extended error.
    EXPECT_EQ(of->nErrCode, 32);
    const std::string f = file_;
    EXPECT_EQ(run_in_child([&] {
                auto child_of = std::make_unique<OFSTRUCT>();
                return OpenFile(f.c_str(), child_of.get(), OF_DELETE) == 0
                           ? kChildOk
                           : static_cast<int>(DosExtendedError());
              }),
              32);
    EXPECT_TRUE(exists("f.dat"));
    char buf[8];
    // Rewinding and reading all 8 bytes of "contents" shows the holder's handle still works after
    // the refused deletes.
    EXPECT_EQ(_llseek(held, 0, 0), 0);
    EXPECT_EQ(_lread(held, buf, 8), 8) << "the holder's file is intact";
    EXPECT_EQ(_lclose(held), 0);
  }
  // Once no holder remains, the delete succeeds and the file is gone.
  EXPECT_GE(OpenFile(file_.c_str(), of, OF_DELETE), 0);
  EXPECT_FALSE(exists("f.dat"));
}

// Holding d.L does not stop d.M from being deleted, because the share check applies to the named
// file only.
TEST_F(ShareModes, HolderOfOneFileDeletesOthers) {
  // The kill of a dataset: its lock file held deny-all while the other
  // files go.
  write_text("d.L", "");
  write_text("d.M", "map");
  const HFILE lock = _lopen(path("d.L").c_str(), kDenyAllRw);
  ASSERT_GT(lock, 0);
  auto of_owner = std::make_unique<OFSTRUCT>();
  OFSTRUCT* of = of_owner.get();
  EXPECT_EQ(OpenFile(path("d.M").c_str(), of, OF_DELETE), 0);
  EXPECT_FALSE(exists("d.M"));
  EXPECT_EQ(OpenFile(path("d.L").c_str(), of, OF_DELETE), -1);
  EXPECT_EQ(_lclose(lock), 0);
  EXPECT_EQ(OpenFile(path("d.L").c_str(), of, OF_DELETE), 0);
  EXPECT_FALSE(exists("d.L"));
}

// A missing name gives FILE_NOT_FOUND, and a missing directory in the path gives PATH_NOT_FOUND.
// An existing directory gives ACCESS_DENIED and is left in place.
TEST_F(ShareModes, DeleteOfMissingNameTellsFileFromPath) {
  auto of_owner = std::make_unique<OFSTRUCT>();
  OFSTRUCT* of = of_owner.get();
  EXPECT_EQ(error_of([&] {
              EXPECT_EQ(OpenFile(path("none").c_str(), of, OF_DELETE), -1);
            }),
            DOS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(error_of([&] {
              EXPECT_EQ(OpenFile(path("nodir/x").c_str(), of, OF_DELETE), -1);
            }),
            DOS_ERROR_PATH_NOT_FOUND);
  std::filesystem::create_directory(path("sub"));
  EXPECT_EQ(error_of([&] {
              EXPECT_EQ(OpenFile(path("sub").c_str(), of, OF_DELETE), -1);
            }),
            DOS_ERROR_ACCESS_DENIED)
      << "a directory is not deleted as a file";
  EXPECT_TRUE(exists("sub"));
}

}  // namespace
