// tests/platform/file_fixture.h - what the file-layer tests share: a fresh
// directory per test, disarmed hooks, a handle leak check and a forked child.
#ifndef ORDX_TESTS_PLATFORM_FILE_FIXTURE_H
#define ORDX_TESTS_PLATFORM_FILE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/test_hooks.h"

namespace ordx_test {

// Exit status of a child whose call succeeded; a failed call exits with its
// DOS extended error, which is never this.
inline constexpr int kChildOk = 0;
// Exit status of a child whose call failed without an extended error.
inline constexpr int kChildNoError = 255;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrdxHookReset();
    open_before_ = OrdxOpenFiles();
    const char* root = std::getenv("ORDX_TEST_TMP");
    std::filesystem::path base =
        root != nullptr && root[0] != '\0' ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = (base / "ordx-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr) << templ;
    dir_ = templ;
  }

  void TearDown() override {
    OrdxHookReset();
    EXPECT_EQ(OrdxOpenFiles(), open_before_) << "a test leaked a handle";
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The path of `name` in this test's directory.
  std::string path(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
  }

  // Writes `bytes` to `name` in this test's directory, replacing it.
  void put_file(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // The whole content of `name`.
  std::string file_bytes(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The length of `name`, or -1 when it does not exist.
  int64_t file_size(const std::string& name) const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path(name), ec);
    return ec ? -1 : static_cast<int64_t>(size);
  }

  bool exists(const std::string& name) const {
    return std::filesystem::exists(path(name));
  }

  std::string dir_;

 private:
  uint32_t open_before_ = 0;
};

// Runs `body` (returning an exit status) in a forked child; returns the
// child's exit status, or -1 when it did not exit normally.
template <typename Body>
int run_in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status of a child for a call that returned `handle`: kChildOk
// after closing a good handle, else the extended error.
inline int child_status_of_open(HFILE handle) {
  if (handle != HFILE_ERROR) return _lclose(handle) == 0 ? kChildOk : 254;
  const uint16_t code = DosExtendedError();
  return code == 0 ? kChildNoError : code;
}

// The extended error a failed call left, after clearing it before the call.
template <typename Call>
uint16_t error_of(Call call) {
  DosSetExtendedError(0);
  call();
  return DosExtendedError();
}

}  // namespace ordx_test

#endif  // ORDX_TESTS_PLATFORM_FILE_FIXTURE_H
