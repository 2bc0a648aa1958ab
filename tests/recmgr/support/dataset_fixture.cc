// tests/recmgr/support/dataset_fixture.cc - building datasets from the
// formats and opening them for the engine's tests.
#include "tests/recmgr/support/dataset_fixture.h"

#include <algorithm>
#include <cstring>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/delete.h"
#include "recmgr/engine/engine_entry.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/insert.h"
#include "recmgr/files/file_access.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/first_key_format.h"
#include "recmgr/format/header_format.h"
#include "recmgr/format/map_format.h"
#include "recmgr/format/page_format.h"
#include "recmgr/lifecycle/attach.h"
#include "recmgr/lifecycle/detach.h"

namespace recmgr::engine::testing {

using format::store_i16;
using format::store_u16;
using format::store_u32;

// The bytes depend only on `seed` and the index. The `i >> 8` term shifts each 256-byte run, so a
// long pattern does not repeat every 256 bytes: with seed 1, byte 0 is 31, byte 1 is 38 and byte
// 256 is 32.
Bytes pattern(std::size_t n, uint8_t seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
  }
  return bytes;
}

Bytes key_bytes(const std::string& key) {
  return Bytes(key.begin(), key.end());
}

// Entries are packed back to back from `kFirstEntryOffset`, each `kEntryHeaderSize` plus key plus
// data long. The used length then counts the terminator room, and the stamp is written
// `kStampFromEnd` bytes before that point. A page with no entries gets a used length of
// `kFirstEntryOffset + kTerminatorFromEnd`.
Bytes page_image_of(const PagePlan& page, uint16_t page_size, uint32_t stamp) {
  Bytes image(page_size, 0);
  std::size_t at = format::kFirstEntryOffset;
  for (const EntryPlan& e : page.entries) {
    const std::size_t length =
        format::kEntryHeaderSize + e.key.size() + e.data.size();
    // An entry that would leave no room for the terminator fails the test, and packing stops
    // there, so the image never overruns `page_size`.
    EXPECT_LE(at + length + format::kTerminatorFromEnd, image.size()) << e.key;
    if (at + length + format::kTerminatorFromEnd > image.size()) break;
    (void)store_u16(image, at + format::kEntryLengthOffset,
                    static_cast<uint16_t>(length));
    (void)store_i16(image, at + format::kEntryFragmentOffset, e.fragment);
    // The key length is stored in a single byte.
    image[at + format::kEntryKeyLengthOffset] =
        static_cast<uint8_t>(e.key.size());
    std::copy(e.key.begin(), e.key.end(),
              image.begin() + at + format::kEntryKeyOffset);
    std::copy(e.data.begin(), e.data.end(),
              image.begin() + at + format::kEntryKeyOffset + e.key.size());
    at += length;
  }
  const std::size_t used = at + format::kTerminatorFromEnd;
  (void)store_u16(image, format::kUsedLengthOffset,
                  static_cast<uint16_t>(used));
  (void)store_u32(image, used - format::kStampFromEnd, stamp);
  return image;
}

namespace {

EntryPlan one(const std::string& key, const std::string& data) {
  return {key, format::kOnlyFragment, key_bytes(data)};
}

}  // namespace

// Data length left for an entry of the largest allowed size once its header and key are taken out.
std::size_t largest_entry_data(uint16_t page_size, std::size_t key_length) {
  return format::max_entry_length(page_size) - format::kEntryHeaderSize -
         key_length;
}

// One page holding two entries with two-byte keys, each carrying as much data as an entry can
// hold.
DatasetPlan full_page_plan(uint16_t page_size) {
  const std::size_t data = largest_entry_data(page_size, 2);
  DatasetPlan plan;
  plan.pageSize = page_size;
  plan.pages = {{{{"m1", format::kOnlyFragment, pattern(data, 1)},
                  {"m2", format::kOnlyFragment, pattern(data, 2)}}}};
  return plan;
}

// Six pages in which "cherry" spans pages 1 and 2 in fragments 1, 2 and -3, and "fig" spans pages
// 3 and 4 in fragments 1 and -2; every other key is a single entry.
DatasetPlan sample_plan() {
  DatasetPlan plan;
  plan.pages = {
      {{one("apple", "A1"),
        one("banana", ""),
        {"cherry", 1, pattern(300, 1)},
        {"cherry", 2, pattern(300, 2)}}},
      {{{"cherry", -3, pattern(100, 3)}, one("date", "D"), one("elder", "E")}},
      {{{"fig", 1, pattern(400, 4)}}},
      {{{"fig", -2, pattern(50, 5)}, one("grape", "G"), one("kiwi", "K")}},
      {{one("lemon", "L"), one("mango", "M")}},
      {{one("nut", "N"), one("olive", "O"), one("pear", "P")}},
  };
  // Logical page i is stored at physical page `physical[i]`, so the file order differs from the
  // key order; for example, the first logical page is physical page 3.
  plan.physical = {3, 1, 4, 2, 6, 5};
  return plan;
}

DatasetPlan sample_with_empty_pages() {
  DatasetPlan plan = sample_plan();
  // Empty pages are placed at logical position 3 and at the end, and they are given physical pages
  // 7 and 8.
  plan.pages.insert(plan.pages.begin() + 2, PagePlan{});
  plan.pages.push_back(PagePlan{});
  plan.physical = {3, 1, 7, 4, 2, 8, 6, 5};
  return plan;
}

// Counts one key per record by keeping only the entries whose fragment number `starts_record`
// accepts, so continuation fragments are skipped.
std::vector<std::string> record_keys(const DatasetPlan& plan) {
  std::vector<std::string> keys;
  for (const PagePlan& page : plan.pages) {
    for (const EntryPlan& e : page.entries) {
      if (starts_record(e.fragment)) keys.push_back(e.key);
    }
  }
  return keys;
}

void DatasetTest::release() { release_block(); }

Bytes DatasetTest::disk_page(uint32_t page) const {
  const Bytes content = read_file(data_path());
  // Page numbers are 1-based. A file too short to hold the whole page gives an empty result
  // instead of a partial page.
  const std::size_t start = std::size_t{page - 1} * plan_.pageSize;
  if (content.size() < start + plan_.pageSize) return {};
  return Bytes(content.begin() + start,
               content.begin() + start + plan_.pageSize);
}

namespace {

// The header of a plan, field by field.
Bytes header_of(const DatasetPlan& plan, uint32_t records) {
  // The same `records` count is written both as the key count and as the record count, and the
  // notes-used field starts at 1.
  Bytes h(format::kHeaderSize, 0);
  std::memcpy(h.data() + format::kSignatureOffset, format::kSignatureCurrent,
              format::kSignatureSize);
  (void)store_u16(h, format::kPageSizeOffset, plan.pageSize);
  (void)store_u16(h, format::kPageCountOffset,
                  static_cast<uint16_t>(plan.pages.size()));
  (void)store_u32(h, format::kMapOffsetOffset, format::kMapOffset);
  (void)store_u16(h, format::kKeySlotSizeOffset, plan.keySlotSize);
  (void)store_u16(h, format::kInitialPagesOffset, plan.initialPages);
  (void)store_u16(h, format::kGrowthPagesOffset, plan.growthPages);
  (void)store_u16(h, format::kFreePagesOffset, plan.freePages);
  (void)store_u32(h, format::kKeyCountOffset, records);
  (void)store_i16(h, format::kNotesUsedOffset, 1);
  (void)store_i16(h, format::kNotesCapacityOffset, format::kNotesCapacity);
  (void)store_u32(h, format::kWriteStampOffset, plan.writeStamp);
  (void)store_u32(h, format::kRecordCountOffset, records);
  return h;
}

}  // namespace

// Writes the data, map and (optionally) index files from `plan`. When `physical` is empty it
// becomes 1..count, so logical and physical pages match. `plan_` keeps the completed plan for
// `disk_page`.
void DatasetTest::write_dataset(const DatasetPlan& plan) {
  plan_ = plan;
  const std::size_t count = plan.pages.size();
  if (plan_.physical.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      plan_.physical.push_back(static_cast<uint32_t>(i + 1));
    }
  }
  // The index and the map are sized for the written pages plus `freePages`; the slots beyond the
  // written pages stay zero.
  const std::size_t slots = count + plan.freePages;
  Bytes data(count * plan.pageSize, 0);
  Bytes index(slots * plan.keySlotSize, 0);
  Bytes map = header_of(plan_, static_cast<uint32_t>(record_keys(plan).size()));
  map.resize(format::kHeaderSize + format::map_bytes(slots), 0);
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t page = plan_.physical[i];
    const Bytes image =
        page_image_of(plan.pages[i], plan.pageSize, plan.writeStamp);
    std::copy(image.begin(), image.end(),
              data.begin() + (page - 1) * plan.pageSize);
    (void)store_u32(map, format::kHeaderSize + format::map_bytes(i),
                    format::make_map_entry(page));
    const auto& entries = plan.pages[i].entries;
    if (!entries.empty()) {
      const auto slot = std::span<uint8_t>(index).subspan(
          (page - 1) * plan.keySlotSize, plan.keySlotSize);
      (void)format::encode_first_key_slot(slot, entries[0].fragment,
                                          key_bytes(entries[0].key));
    }
  }
  write_file(data_path(), data);
  write_file(map_path(), map);
  // The old index file is removed first, so a plan without `withIndex` leaves no index file
  // behind.
  std::filesystem::remove(index_path());
  if (plan.withIndex) write_file(index_path(), index);
}

// Reads the header from the map file, so `write_dataset` must already have run. The handle is
// returned even when locking fails, and that failure is reported through the test.
uint16_t DatasetTest::open_block(uint16_t cache_setting) {
  EXPECT_EQ(files::make_control_block(handle_), 0);
  files::ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle_, cb) != files::BlockLock::kLocked) {
    ADD_FAILURE() << "control block";
    return handle_;
  }
  cb->openMode = files::kOpenExclusive;
  std::strcpy(cb->dataPath, data_path().c_str());
  std::strcpy(cb->indexPath, index_path().c_str());
  std::strcpy(cb->mapPath, map_path().c_str());
  const HFILE map = files::file_open(cb->mapPath, files::kOpenExclusive);
  EXPECT_NE(map, HFILE_ERROR);
  // An open failure is stored as 0, which `release_block` treats as no file to close.
  cb->mapFile = map == HFILE_ERROR ? 0 : static_cast<uint16_t>(map);
  EXPECT_EQ(files::file_read(cb->mapFile, cb->header, format::kHeaderSize),
            static_cast<int>(format::kHeaderSize));
  cb->cacheCapacity = cache_setting;
  cb->cursorBetween = 1;
  cb->writable = 1;
  files::unlock_control_block(handle_);
  return handle_;
}

files::ControlBlock* DatasetTest::attach() {
  cb_ = lifecycle::attach_dataset(handle_);
  return cb_;
}

// On a failed attach, the failure is recorded and a static zeroed block is returned, so callers
// still get a reference; `cb_` stays null.
files::ControlBlock& DatasetTest::open_attached(const DatasetPlan& plan,
                                                uint16_t cache_setting) {
  write_dataset(plan);
  open_block(cache_setting);
  cb_ = lifecycle::attach_dataset(handle_);
  if (cb_ == nullptr) {
    ADD_FAILURE() << "attach failed";
    static files::ControlBlock dummy{};
    return dummy;
  }
  return *cb_;
}

// Closes every nonzero file handle and zeroes it, frees the page, map and descriptor buffers,
// releases the cache, then frees the control block. With `handle_` already 0, a second call does
// nothing.
void DatasetTest::release_block() {
  if (handle_ == 0) return;
  files::ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle_, cb) == files::BlockLock::kLocked) {
    for (uint16_t* file :
         {&cb->dataFile, &cb->indexFile, &cb->mapFile, &cb->lockFile}) {
      if (*file != 0) (void)files::file_close(*file);
      *file = 0;
    }
    for (uint16_t block :
         {cb->pageBufferHandle, cb->pageMapHandle, cb->descriptorHandle}) {
      if (block != 0) GlobalFree(block);
    }
    engine::cache_release(*cb);
    files::unlock_control_block(handle_);
  }
  EXPECT_EQ(files::free_control_block(handle_), 0);
  handle_ = 0;
  cb_ = nullptr;
}

// Detaches with flag 1 and runs the checker on the three files while nothing holds them. It then
// reopens and reattaches, so the test can go on with the same dataset.
std::vector<check::Problem> DatasetTest::check_closed(int* detach_code) {
  const int rc = lifecycle::detach_dataset(handle_, 1);
  if (detach_code != nullptr) *detach_code = rc;
  release_block();
  auto problems = check::check_dataset({data_path(), index_path(), map_path()});
  open_block();
  attach();
  return problems;
}

int DatasetTest::put(const std::string& key, const Bytes& data, uint16_t mode) {
  return insert_record(*cb_, key_bytes(key), data, mode);
}

int DatasetTest::erase(const std::string& key) {
  return delete_record(*cb_, key_bytes(key));
}

// A nonzero code from `engine_find` gives no value; on success the record block is copied out and
// freed by `take_block`.
std::optional<Bytes> DatasetTest::get(const std::string& key, int* code) {
  int16_t handle = 0;
  const int rc = engine_find(cb_, key.c_str(), &handle);
  if (code != nullptr) *code = rc;
  if (rc != 0) return std::nullopt;
  return take_block(static_cast<uint16_t>(handle));
}

namespace {

using Record = std::pair<std::string, Bytes>;
using StepFn = int16_t (*)(void*, char*, int16_t*);

// Steps until a step finds nothing; a code other than 1 fails the test.
std::vector<Record> step_all(files::ControlBlock* cb, StepFn step) {
  std::vector<Record> records;
  for (;;) {
    // A zeroed 256-byte buffer for the key that each step writes.
    char key[256] = {};
    int16_t handle = 0;
    const int rc = step(cb, key, &handle);
    if (rc != 0) {
      EXPECT_EQ(rc, kOrdNotFound) << "step ended with a code";
      return records;
    }
    // Each record block is copied and freed as it arrives, so no block outlives the scan.
    records.emplace_back(
        key, DatasetTest::take_block(static_cast<uint16_t>(handle)));
  }
}

}  // namespace

std::vector<Record> DatasetTest::scan_forwards() {
  // `engine_first` positions before the first record, so the first `engine_next` returns it.
  EXPECT_EQ(engine_first(cb_), 0);
  return step_all(cb_, &engine_next);
}

std::vector<Record> DatasetTest::scan_backwards() {
  EXPECT_EQ(engine_end(cb_), 0);
  auto records = step_all(cb_, &engine_previous);
  // Reversed so the backward scan compares directly with `scan_forwards`.
  std::reverse(records.begin(), records.end());
  return records;
}

uint16_t DatasetTest::header16(std::size_t offset) const {
  return format::load_u16(cb_->header, offset);
}

uint32_t DatasetTest::header32(std::size_t offset) const {
  return format::load_u32(cb_->header, offset);
}

// `position` is 1-based; the map entry at `position - 1` is read within a span of all `map_slots`
// entries.
uint32_t DatasetTest::physical_at(uint16_t position) const {
  return format::map_entry_page(
      format::load_u32(std::span<const uint8_t>(
                           cb_->pageMap, format::map_bytes(map_slots(*cb_))),
                       format::map_bytes(position - 1u)));
}

// One line per problem: kind, page and message.
std::string DatasetTest::describe(const std::vector<check::Problem>& problems) {
  std::string text;
  for (const check::Problem& p : problems) {
    text += std::string(check::problem_kind_name(p.kind)) + " page " +
            std::to_string(p.page) + ": " + p.message + "\n";
  }
  return text;
}

std::string DatasetTest::key_of(const std::optional<EntryView>& entry) {
  if (!entry) return "<none>";
  return std::string(entry->key.begin(), entry->key.end());
}

// The block is expected to be exactly its length word plus `kRecordBlockOverhead` bytes. Data is
// copied only if the block really holds the length given, and the block is freed in every case
// except handle 0, which gives empty data.
Bytes DatasetTest::take_block(uint16_t handle) {
  if (handle == 0) return {};
  const auto* base = static_cast<const uint8_t*>(GlobalLock(handle));
  Bytes data;
  if (base != nullptr) {
    const std::size_t size = GlobalSize(handle);
    const auto block = std::span<const uint8_t>(base, size);
    const std::size_t n = format::load_u16(block, format::kRecordLengthOffset);
    EXPECT_EQ(size, n + format::kRecordBlockOverhead) << "block size";
    if (size >= n + format::kRecordDataOffset) {
      data.assign(block.begin() + format::kRecordDataOffset,
                  block.begin() + format::kRecordDataOffset + n);
    }
    GlobalUnlock(handle);
  }
  EXPECT_EQ(GlobalFree(handle), 0);
  return data;
}

}  // namespace recmgr::engine::testing
