// tests/strkit/packed/packed_test_support.h - the fixture of the packed item
// string tests: host strings and record blocks that the test owns, freed at
// the end, on the scratch fixture (disarmed hooks, leak checks).
#ifndef ORDX_TESTS_STRKIT_PACKED_PACKED_TEST_SUPPORT_H
#define ORDX_TESTS_STRKIT_PACKED_PACKED_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "include/lexorn.h"
#include "include/ordxhost.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_fixture.h"

namespace strkit::packed::testing {

// Bytes from a list of values 0..255.
inline std::string bytes_of(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A value argument for a numeric item: the variable's address.
inline uintptr_t addr(const void* variable) {
  return reinterpret_cast<uintptr_t>(variable);
}

class PackedTest : public ordx_test::ScratchTest {
 protected:
  // Frees the strings and blocks the test owns, before the leak check.
  void release() override {
    for (HSTR s : owned_) HostStrFree(s);
    owned_.clear();
    for (uint16_t b : blocks_owned_) {
      while (GlobalUnlock(b) != 0) {
      }
      GlobalFree(b);
    }
    blocks_owned_.clear();
  }

  // A host string variable the test owns.
  HSTR str(std::string_view text) {
    const HSTR s = HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
    EXPECT_NE(s, 0u);
    owned_.insert(s);
    return s;
  }

  // `count` empty variables H, H+2, ...; returns H.
  HSTR str_array(uint16_t count) {
    const HSTR first = HostStrNewArray(count);
    EXPECT_NE(first, 0u);
    for (uint32_t i = 0; i < count; ++i) owned_.insert(first + 2 * i);
    return first;
  }

  // Takes ownership of a handle an export made.
  HSTR adopt(HSTR s) {
    if (s != 0) owned_.insert(s);
    return s;
  }

  // Frees an owned variable before the end of the test.
  void free_str(HSTR s) {
    owned_.erase(s);
    HostStrFree(s);
  }

  static std::string text(HSTR s) { return ordx_test::text_of(s); }

  static void set(HSTR s, std::string_view value) {
    ASSERT_EQ(HostStrSet(s, value.data(), static_cast<uint16_t>(value.size())),
              0);
  }

  // A zeroed host record variable of `size` bytes in its own global block.
  uint8_t* record(uint32_t size) {
    const uint16_t block = GlobalAlloc(GHND, size);
    EXPECT_NE(block, 0);
    blocks_owned_.insert(block);
    return static_cast<uint8_t*>(GlobalLock(block));
  }

  static uint32_t handle_at(const uint8_t* field) {
    uint32_t h;
    std::memcpy(&h, field, sizeof h);
    return h;
  }
  static void put_handle(uint8_t* field, uint32_t h) {
    std::memcpy(field, &h, sizeof h);
  }

 private:
  std::set<HSTR> owned_;
  std::set<uint16_t> blocks_owned_;
};

}  // namespace strkit::packed::testing

#endif  // ORDX_TESTS_STRKIT_PACKED_PACKED_TEST_SUPPORT_H
