// tests/recmgr/layout/layout_fixture.h - the fixture of the layout layer's
// tests: disarmed hooks, a temporary directory, leak checks, a control
// block with a new dataset's header, and host record variables in global
// memory.
#ifndef ORDX_TESTS_RECMGR_LAYOUT_LAYOUT_FIXTURE_H
#define ORDX_TESTS_RECMGR_LAYOUT_LAYOUT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "recmgr/files/byte_order.h"
#include "recmgr/files/control_block.h"
#include "recmgr/files/header.h"
#include "recmgr/files/header_format.h"

namespace recmgr::layout::testing {

using Bytes = std::vector<uint8_t>;

// Text as a span of chars (the notes and layout functions' argument).
inline std::span<const char> chars(const std::string& text) {
  return {text.data(), text.size()};
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrdxHookReset();
    const char* base = std::getenv("ORDX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device entropy;  // names only; no test depends on it
    dir_ = std::filesystem::path(base != nullptr && *base ? base : "/tmp") /
           ("recmgr-layout-" + std::string(info->test_suite_name()) + "-" +
            info->name() + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir_);
    blocks_before_ = OrdxLiveBlocks();
    strings_before_ = OrdxLiveStrings();
    files_before_ = OrdxOpenFiles();
  }

  void TearDown() override {
    OrdxHookReset();
    EXPECT_EQ(OrdxLiveBlocks(), blocks_before_) << "a global block leaked";
    EXPECT_EQ(OrdxLiveStrings(), strings_before_) << "a host string leaked";
    EXPECT_EQ(OrdxOpenFiles(), files_before_) << "a file was left open";
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return dir_ / name; }

  // A control block (in ordinary memory) holding the header of a dataset
  // just created with primary key length `key_length`, writable.
  static std::unique_ptr<files::ControlBlock> new_block(uint16_t key_length) {
    auto cb = std::make_unique<files::ControlBlock>();
    const files::HeaderFields fields =
        files::new_header(2048, key_length, 1, 1);
    EXPECT_TRUE(files::encode_header(fields, cb->header));
    cb->openMode = 0x12;
    cb->writable = 1;
    return cb;
  }

  static Bytes header_of(const files::ControlBlock& cb) {
    return Bytes(std::begin(cb.header), std::end(cb.header));
  }

  std::filesystem::path dir_;
  uint32_t blocks_before_ = 0;
  uint32_t strings_before_ = 0;
  uint32_t files_before_ = 0;
};

// A host record variable: `size` bytes of a locked global block, the
// variable starting `offset` bytes into it. Freed at the end of its scope.
class HostBlock {
 public:
  explicit HostBlock(uint32_t size, uint32_t offset = 0) : size_(size) {
    handle_ = GlobalAlloc(GHND, size);
    base_ = static_cast<uint8_t*>(GlobalLock(handle_));
    offset_ = offset;
  }
  ~HostBlock() {
    if (handle_ != 0) {
      GlobalUnlock(handle_);
      GlobalFree(handle_);
    }
  }
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;

  bool ok() const { return base_ != nullptr; }
  void* record() { return base_ + offset_; }
  std::span<uint8_t> bytes() { return {base_ + offset_, size_ - offset_}; }

  void put(std::size_t at, const Bytes& b) {
    std::copy(b.begin(), b.end(), base_ + offset_ + at);
  }
  Bytes get(std::size_t at, std::size_t n) const {
    return Bytes(base_ + offset_ + at, base_ + offset_ + at + n);
  }
  void put_handle(std::size_t at, HSTR h) {
    (void)files::store_u32(bytes(), at, h);
  }
  HSTR handle_at(std::size_t at) { return files::load_u32(bytes(), at); }

 private:
  uint32_t size_;
  uint32_t offset_ = 0;
  uint16_t handle_ = 0;
  uint8_t* base_ = nullptr;
};

// The text of a host string (empty for 0).
inline std::string text_of(HSTR s) {
  const char* data = HostStrData(s);
  return data == nullptr ? std::string() : std::string(data, HostStrLen(s));
}

inline HSTR new_string(const std::string& text) {
  return HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
}

}  // namespace recmgr::layout::testing

#endif  // ORDX_TESTS_RECMGR_LAYOUT_LAYOUT_FIXTURE_H
