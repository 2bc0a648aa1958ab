// tests/recmgr/files/files_fixture.h - the fixture of the file layer's
// tests: disarmed platform hooks and a temporary directory of its own.
#ifndef ORDX_TESTS_RECMGR_FILES_FILES_FIXTURE_H
#define ORDX_TESTS_RECMGR_FILES_FILES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/test_hooks.h"

namespace recmgr::files::testing {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrdxHookReset();
    const char* base = std::getenv("ORDX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device entropy;  // names only; no test depends on it
    dir_ = std::filesystem::path(base != nullptr && *base ? base : "/tmp") /
           ("recmgr-files-" + std::string(info->test_suite_name()) + "-" +
            info->name() + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir_);
    open_files_before_ = OrdxOpenFiles();
  }

  void TearDown() override {
    OrdxHookReset();
    EXPECT_EQ(OrdxOpenFiles(), open_files_before_) << "a handle was left open";
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The full path of `name` in the test's directory.
  std::string path(const std::string& name) const { return (dir_ / name); }

  // Writes `bytes` as the whole content of the file `name`.
  std::string write_file(const std::string& name,
                         const std::vector<uint8_t>& bytes) const {
    const std::string p = path(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // The content of the file `name`.
  std::vector<uint8_t> read_file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }

  // `n` bytes counting 0, 1, 2, ... (wrapping at 256).
  static std::vector<uint8_t> counting_bytes(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
  }

  std::filesystem::path dir_;
  uint32_t open_files_before_ = 0;
};

}  // namespace recmgr::files::testing

#endif  // ORDX_TESTS_RECMGR_FILES_FILES_FIXTURE_H
