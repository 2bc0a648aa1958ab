// A host program's view of datasets in libordxmgr.so: create, open, flush,
// close and kill through the exports found with dlsym, and the close that
// runs when the library is unloaded with a dataset still open (in the
// process that opened it, not in a forked child).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace {

using CreateFn = int16_t (*)(HSTR, const int16_t*, HSTR);
using PathFn = int16_t (*)(HSTR);
using OpenFn = int16_t (*)(HSTR, int16_t*);
using HandleFn = int16_t (*)(const int16_t*);
using WriteNoteFn = int16_t (*)(const int16_t*, HSTR, HSTR);
using PutFn = int16_t (*)(const int16_t*, HSTR, void*, const int16_t*);
using DeleteFn = int16_t (*)(const int16_t*, HSTR);

// The leak check of the scratch fixture runs after the library is
// unloaded: whatever it made while loaded must be gone by then.
class DatasetLifecycleApi : public ordx_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    const std::string name = path("cust");
    path_ = HostStrNew(name.data(), static_cast<uint16_t>(name.size()));
    layout_ = HostStrNew("X10$,%", 6);
    load();
  }

  void release() override {
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
    HostStrFree(path_);
    HostStrFree(layout_);
  }

  void load() {
    library_ = dlopen(ORDXMGR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    create_ = reinterpret_cast<CreateFn>(dlsym(library_, "ODXCREATE"));
    kill_ = reinterpret_cast<PathFn>(dlsym(library_, "ODXKILL"));
    open_ = reinterpret_cast<OpenFn>(dlsym(library_, "ODXOPEN"));
    flush_ = reinterpret_cast<HandleFn>(dlsym(library_, "ODXFLUSH"));
    close_ = reinterpret_cast<HandleFn>(dlsym(library_, "ODXCLOSE"));
    write_note_ =
        reinterpret_cast<WriteNoteFn>(dlsym(library_, "ODXWRITENOTE"));
    put_ = reinterpret_cast<PutFn>(dlsym(library_, "ODXPUT"));
    delete_ = reinterpret_cast<DeleteFn>(dlsym(library_, "ODXDELETE"));
    ASSERT_TRUE(create_ && kill_ && open_ && flush_ && close_ && write_note_ &&
                put_ && delete_);
  }

  bool exists(char letter) const {
    return ScratchTest::exists(std::string("cust.OX") + letter);
  }

  HSTR path_ = 0;
  HSTR layout_ = 0;
  void* library_ = nullptr;
  CreateFn create_ = nullptr;
  PathFn kill_ = nullptr;
  OpenFn open_ = nullptr;
  HandleFn flush_ = nullptr;
  HandleFn close_ = nullptr;
  WriteNoteFn write_note_ = nullptr;
  PutFn put_ = nullptr;
  DeleteFn delete_ = nullptr;
};

TEST_F(DatasetLifecycleApi, CreateOpenFlushCloseKill) {
  const int16_t key_length = 10;
  ASSERT_EQ(create_(path_, &key_length, layout_), ORD_OK);
  EXPECT_TRUE(exists('D') && exists('F') && exists('M'));
  EXPECT_FALSE(exists('L'));
  int16_t dataset = 0;
  ASSERT_EQ(open_(path_, &dataset), ORD_OK);
  EXPECT_TRUE(exists('L'));
  EXPECT_EQ(kill_(path_), ORD_ACCESS_DENIED);
  EXPECT_EQ(flush_(&dataset), ORD_OK);
  EXPECT_EQ(close_(&dataset), ORD_OK);
  EXPECT_EQ(close_(&dataset), ORD_BAD_DATASET_NUMBER);
  EXPECT_FALSE(exists('L'));
  EXPECT_EQ(kill_(path_), ORD_OK);
  EXPECT_FALSE(exists('D') || exists('F') || exists('M') || exists('L'));
}

TEST_F(DatasetLifecycleApi, UnloadClosesTheDatasetsLeftOpen) {
  const int16_t key_length = 10;
  ASSERT_EQ(create_(path_, &key_length, layout_), ORD_OK);
  int16_t dataset = 0;
  ASSERT_EQ(open_(path_, &dataset), ORD_OK);
  ASSERT_TRUE(exists('L'));
  ASSERT_EQ(dlclose(library_), 0);
  library_ = nullptr;
  EXPECT_FALSE(exists('L'));  // closed at unload
  load();
  ASSERT_EQ(open_(path_, &dataset), ORD_OK);
  EXPECT_EQ(close_(&dataset), ORD_OK);
}

TEST_F(DatasetLifecycleApi, ForkedChildLeavesTheParentsDatasetsAlone) {
  const int16_t key_length = 10;
  ASSERT_EQ(create_(path_, &key_length, layout_), ORD_OK);
  int16_t dataset = 0;
  ASSERT_EQ(open_(path_, &dataset), ORD_OK);
  // A note the parent has not written back yet: a close in the child would
  // write the header.
  const HSTR name = HostStrNew("NOTE", 4);
  const HSTR value = HostStrNew("VALUE", 5);
  ASSERT_EQ(write_note_(&dataset, name, value), ORD_OK);
  HostStrFree(name);
  HostStrFree(value);
  const std::string header_before = read_text("cust.OXM");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // A normal exit runs the library's close at exit in the child; the
    // dataset is the parent's, and the child's task may not close it.
    const int16_t code = close_(&dataset);
    std::exit(code == ORD_BAD_DATASET_NUMBER ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child could close the dataset";
  EXPECT_TRUE(exists('L')) << "the child's exit removed the lock file";
  EXPECT_EQ(read_text("cust.OXM"), header_before)
      << "the child's exit wrote the header";
  EXPECT_EQ(kill_(path_), ORD_ACCESS_DENIED);
  EXPECT_EQ(close_(&dataset), ORD_OK);
  EXPECT_FALSE(exists('L'));
}

// A child forked while the parent's dataset holds a changed page back, and
// exiting only after the parent went on (here: deleted the record, closed
// the dataset), must not write its stale copy of the page over the file.
TEST_F(DatasetLifecycleApi, ForkedChildNeverWritesItsCopyOfTheDataset) {
  const int16_t key_length = 10;
  ASSERT_EQ(create_(path_, &key_length, layout_), ORD_OK);
  int16_t dataset = 0;
  ASSERT_EQ(open_(path_, &dataset), ORD_OK);
  // The record variable of "X10$,%": a string handle and a 16-bit number.
  const uint16_t block = GlobalAlloc(GHND, 8);
  auto* record = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(record, nullptr);
  const HSTR name = HostStrNew("SMITH", 5);
  std::memcpy(record, &name, sizeof name);
  const int16_t number = 7;
  std::memcpy(record + 4, &number, sizeof number);
  const HSTR key = HostStrNew("A", 1);
  const int16_t mode = ORD_PUT_ANY;
  ASSERT_EQ(put_(&dataset, key, record, &mode), ORD_OK);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    char byte = 0;
    (void)read(go[0], &byte, 1);
    std::exit(0);  // a normal exit: the library's close at exit runs
  }
  ASSERT_EQ(delete_(&dataset, key), ORD_OK);
  ASSERT_EQ(close_(&dataset), ORD_OK);
  const std::string data = read_text("cust.OXD");
  const std::string header = read_text("cust.OXM");
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(go[0]);
  close(go[1]);
  EXPECT_EQ(read_text("cust.OXD"), data)
      << "the child wrote its copy of a page";
  EXPECT_EQ(read_text("cust.OXM"), header)
      << "the child wrote its copy of the header";
  HostStrFree(key);
  HostStrFree(name);
  GlobalUnlock(block);
  GlobalFree(block);
}

// A child forked while the parent holds a dataset open, and that merely
// stays alive, holds copies of the parent's files unless it drops them:
// the parent's own close and reopen of the dataset would then find its
// files held. Once the child has run, every call of the parent works.
// (Until the child first runs, its copies still exist: a close and reopen
// of the dataset within moments of the fork can still meet them.)
TEST_F(DatasetLifecycleApi, LiveForkedChildNeverBlocksItsParent) {
  const int16_t key_length = 10;
  ASSERT_EQ(create_(path_, &key_length, layout_), ORD_OK);
  int16_t dataset = 0;
  ASSERT_EQ(open_(path_, &dataset), ORD_OK);
  const int64_t data_size_before = file_size("cust.OXD");
  int go[2];
  int started[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(started), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    char byte = 0;
    const bool empty = OrdxOpenFiles() == 0;
    if (write(started[1], "s", 1) != 1) _exit(2);
    (void)read(go[0], &byte, 1);
    _exit(empty ? 0 : 1);
  }
  char started_byte = 0;
  ASSERT_EQ(read(started[0], &started_byte, 1), 1);
  // The record variable of "X10$,%": a string handle and a 16-bit number.
  const uint16_t block = GlobalAlloc(GHND, 8);
  auto* record = static_cast<uint8_t*>(GlobalLock(block));
  const HSTR name = HostStrNew("ten bytes.", 10);
  std::memcpy(record, &name, sizeof name);
  const int16_t mode = ORD_PUT_ANY;
  // Puts past several growths of the files, a flush, a close and a reopen,
  // twice; the first failure ends the run.
  const auto run = [&]() -> std::string {
    for (int round = 0; round < 2; ++round) {
      for (int16_t i = 0; i < 1500; ++i) {
        std::memcpy(record + 4, &i, sizeof i);
        const std::string k = std::to_string(round) + "-" + std::to_string(i);
        const HSTR key = HostStrNew(k.data(), static_cast<uint16_t>(k.size()));
        const int16_t rc = put_(&dataset, key, record, &mode);
        HostStrFree(key);
        if (rc != ORD_OK) return "put " + k + ": " + std::to_string(rc);
      }
      if (const int16_t rc = flush_(&dataset); rc != ORD_OK) {
        return "flush: " + std::to_string(rc);
      }
      if (const int16_t rc = close_(&dataset); rc != ORD_OK) {
        return "close: " + std::to_string(rc);
      }
      if (const int16_t rc = open_(path_, &dataset); rc != ORD_OK) {
        return "open: " + std::to_string(rc);
      }
    }
    return "";
  };
  EXPECT_EQ(run(), "");
  EXPECT_EQ(close_(&dataset), ORD_OK);
  EXPECT_GT(file_size("cust.OXD"), 4 * data_size_before)
      << "the data file grew several times";
  EXPECT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  for (const int fd : {go[0], go[1], started[0], started[1]}) close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child started with files of its parent";
  HostStrFree(name);
  GlobalUnlock(block);
  GlobalFree(block);
}

}  // namespace
