// tests/recmgr/lifecycle/lifecycle_fixture.h - the fixture of the
// dataset lifecycle's tests: the exports fixture (a directory of its own,
// disarmed hooks, leak checks of blocks, strings, files and datasets left
// open), the exports called with host strings made on the fly, pages laid
// into a dataset's files, and a forked child.
#ifndef ORDX_TESTS_RECMGR_LIFECYCLE_LIFECYCLE_FIXTURE_H
#define ORDX_TESTS_RECMGR_LIFECYCLE_LIFECYCLE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/format/first_key_format.h"
#include "tests/recmgr/support/dataset_fixture.h"
#include "tests/recmgr/support/exports_fixture.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::lifecycle::testing {

using recmgr::testing::Bytes;
using recmgr::testing::HostText;

using ordx_test::run_in_child;

class LifecycleTest : public recmgr::testing::ExportsTest {
 public:
  // The exports, with host strings made for the call; the create makes
  // pages of page_size_ bytes (create_at).
  int create(const std::string& path, int16_t key_length,
             const std::string& layout) const {
    return create_at(path, key_length, layout);
  }
  int create(int16_t key_length = 10, const std::string& layout = "X10$,%") {
    return create(base(), key_length, layout);
  }
  int open(const std::string& path, int16_t& handle) const {
    const HostText p(path);
    return ODXOPEN(p.get(), &handle);
  }
  int open(int16_t& handle) const { return open(base(), handle); }
  int close(int16_t handle) const { return ODXCLOSE(&handle); }
  int kill(const std::string& path) const {
    const HostText p(path);
    return ODXKILL(p.get());
  }
  int kill() const { return kill(base()); }

  // The open diagnostic, read (and reset) through ODXEXTENDEDERROR.
  int diagnostic() const {
    const int16_t none = 0;
    int16_t word = -1;
    EXPECT_EQ(ODXEXTENDEDERROR(&none, &word), ORD_OK);
    return word;
  }

  // Replaces physical page 1 of dataset `name` by `page` (stamped 0, the
  // writeStamp of a new dataset) and first-key slot 1 by the slot of its
  // first entry, or zeros. REQUIRES: pages of page_size_ bytes, slots of
  // `slot_size` bytes.
  void write_page_one(const engine::testing::PagePlan& page,
                      std::size_t slot_size, const std::string& name = "ds") {
    poke(file('D', name), 0,
         engine::testing::page_image_of(page, page_size_, 0));
    Bytes slot(slot_size, 0);
    if (!page.entries.empty()) {
      const engine::testing::EntryPlan& first = page.entries.front();
      EXPECT_TRUE(format::encode_first_key_slot(
          slot, first.fragment, engine::testing::key_bytes(first.key)));
    }
    poke(file('F', name), 0, slot);
  }

  // Page 1 of a dataset with two records (the second in two fragments)
  // and one secondary key: three keys stored.
  static engine::testing::PagePlan records_page() {
    const std::string secondary = std::string("\x61red\x01") + "apple";
    const std::string apple = std::string("\xFE") + "apple";
    const std::string banana = std::string("\xFE") + "banana";
    // Encoded by the layout X10$,%: apple holds "red" and 1, banana an
    // empty string and 2.
    return {{{secondary, -1, {}},
             {apple, -1, {3, 0, 'r', 'e', 'd', 1, 0}},
             {banana, 1, {0, 0}},
             {banana, -2, {2, 0}}}};
  }

  static Bytes u16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  }
  static Bytes u32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  }

  // Every dataset file of `name` that exists, as extension letters.
  std::string files_present(const std::string& name = "ds") const {
    std::string present;
    for (char letter : {'D', 'F', 'M', 'L'}) {
      if (exists(file(letter, name))) present += letter;
    }
    return present;
  }
};

}  // namespace recmgr::lifecycle::testing

#endif  // ORDX_TESTS_RECMGR_LIFECYCLE_LIFECYCLE_FIXTURE_H
