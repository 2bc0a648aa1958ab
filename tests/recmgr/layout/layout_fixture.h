// tests/recmgr/layout/layout_fixture.h - the fixture of the layout layer's
// tests: the scratch fixture (disarmed hooks, a directory of each test's
// own, leak checks), a control block with a new dataset's header, and host
// record variables in global memory.
#ifndef ORDX_TESTS_RECMGR_LAYOUT_LAYOUT_FIXTURE_H
#define ORDX_TESTS_RECMGR_LAYOUT_LAYOUT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "recmgr/files/control_block.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header.h"
#include "recmgr/format/header_format.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::layout::testing {

using ordx_test::Bytes;

// Text as a span of chars (the notes and layout functions' argument).
inline std::span<const char> chars(const std::string& text) {
  return {text.data(), text.size()};
}

class LayoutTest : public ordx_test::ScratchTest {
 protected:
  // A control block (in ordinary memory) holding the header of a dataset
  // just created with primary key length `key_length`, writable.
  static std::unique_ptr<files::ControlBlock> new_block(uint16_t key_length) {
    auto cb = std::make_unique<files::ControlBlock>();
    const format::HeaderFields fields =
        format::new_header(2048, key_length, 1, 1);
    EXPECT_TRUE(format::encode_header(fields, cb->header));
    cb->openMode = 0x12;
    cb->writable = 1;
    return cb;
  }

  static Bytes header_of(const files::ControlBlock& cb) {
    return Bytes(std::begin(cb.header), std::end(cb.header));
  }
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
    (void)format::store_u32(bytes(), at, h);
  }
  HSTR handle_at(std::size_t at) { return format::load_u32(bytes(), at); }

 private:
  uint32_t size_;
  uint32_t offset_ = 0;
  uint16_t handle_ = 0;
  uint8_t* base_ = nullptr;
};

using ordx_test::text_of;

inline HSTR new_string(const std::string& text) {
  return HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
}

}  // namespace recmgr::layout::testing

#endif  // ORDX_TESTS_RECMGR_LAYOUT_LAYOUT_FIXTURE_H
