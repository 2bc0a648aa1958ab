// Tests of DosRenameFile: a file takes a new name in one step, over a file
// of that name or none; a missing file or directory gives its DOS error; a
// symbolic link at either name is itself renamed or replaced, never what
// it leads to; a handle keeps the file it has; the hook fails it and the
// file observer is told of it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/file_fixture.h"

namespace {

using ordx_test::error_of;

class Rename : public ordx_test::FileTest {
 protected:
  // Resolves both names in the test directory and returns DosRenameFile's code, 0 on success.
  uint16_t rename(const std::string& from, const std::string& to) const {
    return DosRenameFile(path(from).c_str(), path(to).c_str());
  }
  bool is_link(const std::string& name) const {
    struct stat st;
    return lstat(path(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
};

TEST_F(Rename, GivesAFileANewNameOverAnotherOrNone) {
  write_text("a", "first");
  EXPECT_EQ(rename("a", "b"), 0);
  EXPECT_FALSE(exists("a"));
  EXPECT_EQ(read_text("b"), "first");
  write_text("c", "second");
  // Renaming onto an existing name replaces that file in one call.
  EXPECT_EQ(rename("c", "b"), 0);
  EXPECT_FALSE(exists("c"));
  EXPECT_EQ(read_text("b"), "second");
}

TEST_F(Rename, FailuresGiveTheirDosError) {
  write_text("a", "a");
  std::filesystem::create_directory(path("dir"));
  struct Case {
    std::string from;
    std::string to;
    uint16_t error;
  };
  // A missing source and a destination in a missing directory both give FILE_NOT_FOUND. A path
  // through a regular file gives PATH_NOT_FOUND, and a directory as the target gives
  // ACCESS_DENIED.
  const Case cases[] = {
      {"missing", "b", DOS_ERROR_FILE_NOT_FOUND},
      {"a", "no_dir/b", DOS_ERROR_FILE_NOT_FOUND},
      {"a/b", "b", DOS_ERROR_PATH_NOT_FOUND},
      {"a", "dir", DOS_ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    uint16_t rc = 0;
    // The extended error and the return value must agree, and a keeps its bytes after every
    // failure.
    EXPECT_EQ(error_of([&] { rc = rename(c.from, c.to); }), c.error);
    EXPECT_EQ(rc, c.error);
    EXPECT_EQ(read_text("a"), "a");
  }
  // A null source and an empty destination both give FILE_NOT_FOUND.
  EXPECT_EQ(DosRenameFile(nullptr, path("b").c_str()),
            DOS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosRenameFile(path("a").c_str(), ""), DOS_ERROR_FILE_NOT_FOUND);
}

TEST_F(Rename, LinksAreRenamedOrReplacedNeverFollowed) {
  write_text("target", "target");
  write_text("file", "file");
  std::filesystem::create_symlink(path("target"), path("link"));
  // The link becomes a regular file holding "file", and the target it pointed to is not written.
  EXPECT_EQ(rename("file", "link"), 0) << "the link is replaced";
  EXPECT_FALSE(is_link("link"));
  EXPECT_EQ(read_text("link"), "file");
  EXPECT_EQ(read_text("target"), "target");

  std::filesystem::create_symlink(path("nowhere"), path("dangling"));
  // The dangling link moves as a link, and nothing is made at the name it points to.
  EXPECT_EQ(rename("dangling", "moved"), 0) << "the link itself moves";
  EXPECT_TRUE(is_link("moved"));
  EXPECT_FALSE(exists("nowhere"));
}

TEST_F(Rename, AHandleKeepsTheFileItHas) {
  write_text("old", "old bytes");
  write_text("new", "new bytes");
  const HFILE held = _lopen(path("old").c_str(), 0x40);
  ASSERT_GT(held, 0);
  // A handle opened before the rename still reads the replaced file's bytes.
  EXPECT_EQ(rename("new", "old"), 0);
  char bytes[16] = {};
  EXPECT_EQ(_lread(held, bytes, 9), 9);
  EXPECT_EQ(std::string(bytes), "old bytes");
  EXPECT_EQ(_lclose(held), 0);
  EXPECT_EQ(read_text("old"), "new bytes");
}

struct Seen {
  OrdxFileEventKind kind;
  std::string path;
  std::string to;
};

// The event's data holds `count` bytes of the destination name, copied into `to`.
void remember(void* context, const OrdxFileEvent* event) {
  auto& seen = *static_cast<std::vector<Seen>*>(context);
  seen.push_back(
      {event->kind, event->path,
       std::string(static_cast<const char*>(event->data), event->count)});
}

TEST_F(Rename, TheHookFailsItAndTheObserverIsToldOfIt) {
  write_text("a", "a");
  OrdxHookFail(ORDX_OP_RENAME, 1, 0, DOS_ERROR_HANDLE_DISK_FULL);
  // The injected failure returns its code and sets it as the extended error, and a stays in place.
  EXPECT_EQ(rename("a", "b"), DOS_ERROR_HANDLE_DISK_FULL);
  EXPECT_EQ(DosExtendedError(), DOS_ERROR_HANDLE_DISK_FULL);
  EXPECT_EQ(OrdxHookInjected(ORDX_OP_RENAME), 1u);
  EXPECT_TRUE(exists("a"));
  EXPECT_NE(ORDX_OPS_FILES & ORDX_OP_BIT(ORDX_OP_RENAME), 0u);

  std::vector<Seen> seen;
  OrdxHookObserveFiles(remember, &seen);
  EXPECT_EQ(rename("a", "b"), 0);
  // a is already gone, so this rename fails and the observer is told nothing.
  EXPECT_NE(rename("a", "c"), 0) << "a failed rename is not told";
  OrdxHookObserveFiles(nullptr, nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, ORDX_FILE_RENAME);
  EXPECT_EQ(seen[0].path, path("a"));
  EXPECT_EQ(seen[0].to, path("b"));
  // Three calls are counted: the injected failure, the success and the failed rename.
  EXPECT_EQ(OrdxHookCalls(ORDX_OP_RENAME), 3u);
}

}  // namespace
