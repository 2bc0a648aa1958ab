// Tests of the opens that never follow a symbolic link at the name:
// DosOpenNoFollow and DosCreateNew, on every kind of name, what they leave
// behind (a link's target untouched, nothing made at a dangling one), their
// share modes, and their hooks and file events.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::error_of;

constexpr const char* kTargetText = "the target's own bytes";

class NoFollow : public ordx_test::FileTest {
 protected:
  // The names the table below opens, in the test's directory:
  //   plain         a regular file holding "plain"
  //   link          a symbolic link to outside/target (kTargetText)
  //   dangling      a symbolic link to outside/nowhere, which is missing
  //   dir_link      a symbolic link to the directory outside
  //   via/plain     "plain" reached through a linked directory
  //   missing       nothing
  //   no_dir/x      a name in a directory that does not exist
  void SetUp() override {
    FileTest::SetUp();
    std::filesystem::create_directory(path("outside"));
    write_text("outside/target", kTargetText);
    write_text("plain", "plain");
    std::filesystem::create_symlink(path("outside/target"), path("link"));
    std::filesystem::create_symlink(path("outside/nowhere"), path("dangling"));
    std::filesystem::create_directory_symlink(path("outside"),
                                              path("dir_link"));
    std::filesystem::create_directory_symlink(dir(), path("via"));
  }

  // Whether `name` is a symbolic link still (lstat, never following it).
  bool is_link(const std::string& name) const {
    struct stat st;
    return lstat(path(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  // Checks that nothing reached through the links changed: the target holds
  // its bytes and is held by no one, and no file was made where the
  // dangling link points.
  void expect_targets_untouched() const {
    EXPECT_EQ(read_text("outside/target"), kTargetText);
    EXPECT_FALSE(exists("outside/nowhere"));
    EXPECT_TRUE(is_link("link"));
    EXPECT_TRUE(is_link("dangling"));
    const HFILE held = _lopen(path("outside/target").c_str(), 0x12);
    EXPECT_GT(held, 0) << "nothing keeps the target open";
    if (held > 0) {
      EXPECT_EQ(_lclose(held), 0);
    }
  }
};

// What each call gives for one name: a handle (0 here) or its DOS error.
struct NameCase {
  const char* name;
  uint16_t open_error;    // DosOpenNoFollow, mode 0x12
  uint16_t create_error;  // DosCreateNew
};

const NameCase kNameCases[] = {
    {"plain", 0, DOS_ERROR_FILE_EXISTS},
    {"link", DOS_ERROR_STOPPED_ON_SYMLINK, DOS_ERROR_FILE_EXISTS},
    {"dangling", DOS_ERROR_STOPPED_ON_SYMLINK, DOS_ERROR_FILE_EXISTS},
    {"dir_link", DOS_ERROR_STOPPED_ON_SYMLINK, DOS_ERROR_FILE_EXISTS},
    // Only the name itself is never followed: a linked directory on the
    // way is a directory like any other.
    {"via/plain", 0, DOS_ERROR_FILE_EXISTS},
    {"missing", DOS_ERROR_FILE_NOT_FOUND, 0},
    {"no_dir/x", DOS_ERROR_PATH_NOT_FOUND, DOS_ERROR_PATH_NOT_FOUND},
};

// The DOS error of a call that returned `handle` (0 for a handle, which is
// closed).
uint16_t outcome(HFILE handle) {
  if (handle == HFILE_ERROR) return DosExtendedError();
  EXPECT_GT(handle, 0);
  EXPECT_EQ(_lclose(handle), 0);
  return 0;
}

TEST_F(NoFollow, EachKindOfNameGivesItsResultAndLeavesTargetsAlone) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.name);
    const std::string p = path(c.name);
    DosSetExtendedError(0);
    EXPECT_EQ(outcome(DosOpenNoFollow(p.c_str(), 0x12)), c.open_error);
    DosSetExtendedError(0);
    EXPECT_EQ(outcome(DosCreateNew(p.c_str())), c.create_error);
    expect_targets_untouched();
  }
  EXPECT_EQ(read_text("plain"), "plain") << "an existing file is not cut";
  EXPECT_EQ(file_size("missing"), 0) << "made new and empty";
  // The plain opens still follow a link, as they always have.
  const HFILE followed = _lopen(path("link").c_str(), 0x40);
  EXPECT_GT(followed, 0);
  if (followed > 0) {
    EXPECT_EQ(_lclose(followed), 0);
  }
}

TEST_F(NoFollow, OpenKeepsTheModesOfLopen) {
  const std::string p = path("plain");
  const HFILE all = DosOpenNoFollow(p.c_str(), 0x12);
  ASSERT_GT(all, 0);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(DosOpenNoFollow(p.c_str(), 0x40), -1); }),
            DOS_ERROR_SHARING_VIOLATION);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lopen(p.c_str(), 0x40), -1); }),
            DOS_ERROR_SHARING_VIOLATION);
  EXPECT_EQ(_lclose(all), 0);
  const HFILE reader = DosOpenNoFollow(p.c_str(), 0x40);
  ASSERT_GT(reader, 0);
  char buf[8] = {};
  EXPECT_EQ(_lread(reader, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "plain");
  EXPECT_EQ(_lwrite(reader, "x", 1), 0xFFFF) << "opened read only";
  EXPECT_EQ(_lclose(reader), 0);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(DosOpenNoFollow(p.c_str(), 3), -1); }),
            DOS_ERROR_GEN_FAILURE);
}

// A new file is open read/write deny none: others may open it, but not
// deny-all while it is open.
TEST_F(NoFollow, CreatedFileIsOpenReadWriteDenyNone) {
  const std::string p = path("new");
  const HFILE h = DosCreateNew(p.c_str());
  ASSERT_GT(h, 0);
  EXPECT_EQ(_lwrite(h, "abc", 3), 3);
  EXPECT_EQ(_llseek(h, 0, 0), 0);
  char buf[3] = {};
  EXPECT_EQ(_lread(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  const HFILE other = _lopen(p.c_str(), 0x40);
  EXPECT_GT(other, 0);
  if (other > 0) {
    EXPECT_EQ(_lclose(other), 0);
  }
  EXPECT_EQ(error_of([&] { EXPECT_EQ(_lopen(p.c_str(), 0x12), -1); }),
            DOS_ERROR_SHARING_VIOLATION);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(DosCreateNew(p.c_str()), -1); }),
            DOS_ERROR_FILE_EXISTS);
  EXPECT_EQ(read_text("new"), "abc");
  EXPECT_EQ(error_of([&] { EXPECT_EQ(DosCreateNew(nullptr), -1); }),
            DOS_ERROR_GEN_FAILURE);
}

// Records the creates the file observer is told of.
void record_creates(void* context, const OrdxFileEvent* event) {
  if (event->kind == ORDX_FILE_CREATE) {
    static_cast<std::vector<std::string>*>(context)->push_back(event->path);
  }
}

TEST_F(NoFollow, HooksCountAndFailThemAsOpensAndCreates) {
  const std::string p = path("hooked");
  OrdxHookFail(ORDX_OP_LCREAT, 1, 0, 39);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(DosCreateNew(p.c_str()), -1); }), 39);
  EXPECT_FALSE(exists("hooked")) << "an injected failure makes nothing";
  OrdxHookFail(ORDX_OP_LOPEN, 1, 0, 5);
  EXPECT_EQ(error_of([&] {
              EXPECT_EQ(DosOpenNoFollow(path("plain").c_str(), 0x40), -1);
            }),
            5);
  OrdxHookReset();
  std::vector<std::string> creates;
  OrdxHookObserveFiles(record_creates, &creates);
  const HFILE made = DosCreateNew(p.c_str());
  const HFILE opened = DosOpenNoFollow(p.c_str(), 0x40);
  OrdxHookObserveFiles(nullptr, nullptr);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LCREAT), 1u);
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_LOPEN), 1u);
  EXPECT_EQ(creates, std::vector<std::string>{p});
  ASSERT_GT(made, 0);
  ASSERT_GT(opened, 0);
  EXPECT_EQ(_lclose(opened), 0);
  EXPECT_EQ(_lclose(made), 0);
}

}  // namespace
