// tests/recmgr/support/dataset_fixture.h - datasets laid down byte by byte
// from the formats (header, page map, data pages, first-key slots), and a
// fixture on the scratch fixture (a directory of each test's own, disarmed
// hooks, leak checks) that opens them as a control block for the engine's
// tests.
#ifndef ORDX_TESTS_RECMGR_SUPPORT_DATASET_FIXTURE_H
#define ORDX_TESTS_RECMGR_SUPPORT_DATASET_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recmgr/check/check_dataset.h"
#include "recmgr/engine/page.h"
#include "recmgr/files/control_block.h"
#include "tests/support/scratch_fixture.h"

namespace recmgr::engine::testing {

using ordx_test::Bytes;

// One entry as it is to stand on a page.
struct EntryPlan {
  std::string key;
  int16_t fragment = format::kOnlyFragment;
  Bytes data;
};

// A page: its entries in order (none for a page without entries).
struct PagePlan {
  std::vector<EntryPlan> entries;
};

// A whole dataset. Pages are listed in key order; `physical[i]` is the
// physical page of position i + 1 (empty: position order).
struct DatasetPlan {
  uint16_t pageSize = 1024;
  uint16_t keySlotSize = 40;
  std::vector<PagePlan> pages;
  std::vector<uint32_t> physical;
  uint16_t freePages = 0;
  bool withIndex = true;
  uint32_t writeStamp = 7;
  uint16_t initialPages = 1;
  uint16_t growthPages = 1;
};

// `n` bytes of a pattern that differs with `seed`.
Bytes pattern(std::size_t n, uint8_t seed);

// The bytes of a key given as text.
Bytes key_bytes(const std::string& key);

// A page image of `page_size` bytes holding `page`, stamped `stamp`.
Bytes page_image_of(const PagePlan& page, uint16_t page_size, uint32_t stamp);

// The data bytes of an entry of the largest length
// (format::max_entry_length) under a key of `key_length` bytes.
std::size_t largest_entry_data(uint16_t page_size, std::size_t key_length);

// One page of `page_size` bytes filled to the last byte: two entries of the
// largest length, m1 and m2 (at 1024: 500 data bytes each).
DatasetPlan full_page_plan(uint16_t page_size = 1024);

// The sample dataset: six pages, page size 1024, shuffled physical order.
//   1: apple(-1 "A1") banana(-1, no data) cherry(1, 300) cherry(2, 300)
//   2: cherry(-3, 100) date(-1 "D") elder(-1 "E")
//   3: fig(1, 400)
//   4: fig(-2, 50) grape(-1 "G") kiwi(-1 "K")
//   5: lemon(-1 "L") mango(-1 "M")
//   6: nut(-1 "N") olive(-1 "O") pear(-1 "P")
DatasetPlan sample_plan();

// The sample with pages without entries at positions 3 and 8 (after elder
// and after pear), eight pages in all.
DatasetPlan sample_with_empty_pages();

// The stored keys of a plan in key order, one per record.
std::vector<std::string> record_keys(const DatasetPlan& plan);

class DatasetTest : public ordx_test::ScratchTest {
 protected:
  // Releases the block (release_block) before the leak check.
  void release() override;

  // Public so that the case tables of tests may use them.
 public:
  // Writes the .OXD, .OXM and (withIndex) .OXF files of `plan`.
  void write_dataset(const DatasetPlan& plan);

  // Makes a control block as an open does (map file open, header read,
  // paths set, writable) without attaching it. Returns the handle.
  uint16_t open_block(uint16_t cache_setting = 0xFFFF);

  // Attaches the block of handle_ and keeps the result in cb_.
  files::ControlBlock* attach();

  // write_dataset + open_block + attach; fails the test when attach fails.
  files::ControlBlock& open_attached(const DatasetPlan& plan,
                                     uint16_t cache_setting = 0xFFFF);

  // Closes every file and frees every buffer and the block (what a close
  // leaves behind), without writing anything.
  void release_block();

  // Closes the dataset (detach with a flush, then release_block), runs the
  // structural check over its files, and opens it again: a new block over
  // the same files, attached (cb_ is null when that fails). The detach
  // code goes to `detach_code` when given.
  std::vector<check::Problem> check_closed(int* detach_code = nullptr);

  std::string data_path() const { return path("ds.OXD"); }
  std::string index_path() const { return path("ds.OXF"); }
  std::string map_path() const { return path("ds.OXM"); }

  // The image of physical page `page` as the data file holds it.
  Bytes disk_page(uint32_t page) const;

  // The writers and readers of the engine over cb_, keys as text.
  int put(const std::string& key, const Bytes& data, uint16_t mode = 0);
  int erase(const std::string& key);
  // The record under `key` through engine_find; none when it is not found
  // (the code goes to `code` when given).
  std::optional<Bytes> get(const std::string& key, int* code = nullptr);
  // Every record through engine_first and engine_next / engine_end and
  // engine_previous (the latter listed in ascending order again). A step
  // that ends with a code other than 1 adds a test failure.
  std::vector<std::pair<std::string, Bytes>> scan_forwards();
  std::vector<std::pair<std::string, Bytes>> scan_backwards();

  // Header fields of cb_.
  uint16_t header16(std::size_t offset) const;
  uint32_t header32(std::size_t offset) const;
  // The physical page at `position` in cb_'s page map.
  uint32_t physical_at(uint16_t position) const;

  // The problems as text, one per line, for failure messages.
  static std::string describe(const std::vector<check::Problem>& problems);

  // The key of an entry as text.
  static std::string key_of(const std::optional<EntryView>& entry);
  // The data of a record data block, which is then freed; empty for 0.
  static Bytes take_block(uint16_t handle);

  DatasetPlan plan_;
  uint16_t handle_ = 0;
  files::ControlBlock* cb_ = nullptr;
};

}  // namespace recmgr::engine::testing

#endif  // ORDX_TESTS_RECMGR_SUPPORT_DATASET_FIXTURE_H
