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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"

namespace {

using CreateFn = int16_t (*)(HSTR, const int16_t*, HSTR);
using PathFn = int16_t (*)(HSTR);
using OpenFn = int16_t (*)(HSTR, int16_t*);
using HandleFn = int16_t (*)(const int16_t*);
using WriteNoteFn = int16_t (*)(const int16_t*, HSTR, HSTR);

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DatasetLifecycleApi : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("ORDX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device entropy;  // the directory name only
    dir_ = std::filesystem::path(base != nullptr && *base ? base : "/tmp") /
           ("api-datasets-" + std::string(info->name()) + "-" +
            std::to_string(entropy()));
    std::filesystem::create_directories(dir_);
    const std::string name = (dir_ / "cust").string();
    path_ = HostStrNew(name.data(), static_cast<uint16_t>(name.size()));
    layout_ = HostStrNew("X10$,%", 6);
    load();
  }

  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
    HostStrFree(path_);
    HostStrFree(layout_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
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
    ASSERT_TRUE(create_ && kill_ && open_ && flush_ && close_ && write_note_);
  }

  bool exists(char letter) const {
    return std::filesystem::exists(dir_ / (std::string("cust.OX") + letter));
  }

  std::filesystem::path dir_;
  HSTR path_ = 0;
  HSTR layout_ = 0;
  void* library_ = nullptr;
  CreateFn create_ = nullptr;
  PathFn kill_ = nullptr;
  OpenFn open_ = nullptr;
  HandleFn flush_ = nullptr;
  HandleFn close_ = nullptr;
  WriteNoteFn write_note_ = nullptr;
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
  const std::string header_before = file_bytes(dir_ / "cust.OXM");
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
  EXPECT_EQ(file_bytes(dir_ / "cust.OXM"), header_before)
      << "the child's exit wrote the header";
  EXPECT_EQ(kill_(path_), ORD_ACCESS_DENIED);
  EXPECT_EQ(close_(&dataset), ORD_OK);
  EXPECT_FALSE(exists('L'));
}

}  // namespace
