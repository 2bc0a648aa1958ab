// bench/peers/ordx_engine_store.cc - the key engine's entry points
// (recmgr/engine/engine_entry.h) on a dataset made and opened by the
// lifecycle layer. Keys go in as the record operations store primary keys
// (FEh, then the key, NUL-terminated); records as record data blocks (a
// 16-bit length, then the 100 bytes). Each put, lookup and delete attaches
// the dataset and detaches it again (records::DatasetCall), writing back
// and logging what it changed; a scan is one attached call, as a cursor
// lives only while the dataset is attached.
#include "bench/peers/ordx_engine_store.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "bench/peers/record_set.h"
#include "include/ordxhost.h"
#include "recmgr/engine/engine_entry.h"
#include "recmgr/lifecycle/close.h"
#include "recmgr/lifecycle/create.h"
#include "recmgr/lifecycle/open.h"
#include "recmgr/records/dataset_use.h"

namespace peer_bench {
namespace {

constexpr char kPrimaryMark = '\xFE';  // what primary index keys start with
constexpr std::string_view kLayout = "$*100";

std::string describe(const char* call, int rc) {
  return std::string(call) + " returned " + std::to_string(rc);
}

class OrdxEngineStore : public Store {
 public:
  ~OrdxEngineStore() override {
    // The scan's DatasetCall ends before the dataset is released. A handle_ of 0 means never
    // opened, or already released by close.
    scan_.reset();
    if (handle_ != 0) (void)recmgr::lifecycle::release_dataset(handle_);
    if (block_ != 0) {
      GlobalUnlock(block_);
      GlobalFree(block_);
    }
  }

  void create(const std::string& dir) override {
    // The record data block holds a 2-byte length, then the value: with 100 value bytes it is 102
    // bytes, and the prefix is 0x64 0x00.
    block_ = GlobalAlloc(GHND, kValueBytes + 2);
    block_data_ = static_cast<char*>(GlobalLock(block_));
    if (block_data_ == nullptr) throw StoreError("no record data block");
    // The length is little-endian, low byte first.
    block_data_[0] = static_cast<char>(kValueBytes & 0xFF);
    block_data_[1] = static_cast<char>(kValueBytes >> 8);
    const std::string name = dir + "/records";
    const std::span<const char> name_span(name.data(), name.size());
    // Open runs only when create returned 0. Either failure throws with the first nonzero code.
    int rc = recmgr::lifecycle::create_dataset(
        name_span, static_cast<uint16_t>(ordx_page_size()), kKeyBytes,
        recmgr::lifecycle::LayoutArgument{kLayout, 0});
    if (rc == 0) rc = recmgr::lifecycle::open_dataset(name_span, handle_);
    if (rc != 0) throw StoreError(describe("create/open_dataset", rc));
  }

  void close() override {
    // handle_ is cleared before the release, so a throwing release is not retried by the
    // destructor.
    const uint16_t handle = handle_;
    handle_ = 0;
    if (const int rc = recmgr::lifecycle::release_dataset(handle); rc != 0) {
      throw StoreError(describe("release_dataset", rc));
    }
  }

  bool put(std::string_view key, std::string_view value) override {
    // Exactly kValueBytes are copied after the length prefix, so value must be at least that long.
    // The prefix written in create is left as it is.
    std::memcpy(block_data_ + 2, value.data(), kValueBytes);
    // The DatasetCall attaches the dataset when constructed; block() is null when attaching
    // failed.
    recmgr::records::DatasetCall call(handle_);
    // The engine takes the 16-bit handle of the shared record data block, not the bytes
    // themselves.
    const int16_t block = static_cast<int16_t>(block_);
    const int16_t mode = 0;  // add or replace
    // An attach failure goes to end_write like an engine result, so put answers false in both
    // cases.
    const int rc = call.block() == nullptr
                       ? call.attach_failure()
                       : recmgr::engine::engine_insert(
                             call.block(), index_key(key), &block, &mode);
    return call.end_write(rc) == 0;
  }

  bool get(std::string_view key, std::string_view& value) override {
    recmgr::records::DatasetCall call(handle_);
    if (call.block() == nullptr) {
      // Unlike put, a lookup that cannot attach throws.
      throw StoreError(describe("attach", call.attach_failure()));
    }
    int16_t record = 0;
    const int rc =
        recmgr::engine::engine_find(call.block(), index_key(key), &record);
    // The read ends before rc is examined, so the throws below happen after the detach.
    call.end_read();
    // engine_find answers 1 for a missing key and 0 when found; anything else throws.
    if (rc == 1) return false;
    if (rc != 0) throw StoreError(describe("engine_find", rc));
    // On success, record holds the handle of a record data block, which take_record copies and
    // frees.
    take_record(record, value);
    return true;
  }

  bool remove(std::string_view key) override {
    recmgr::records::DatasetCall call(handle_);
    const int rc = call.block() == nullptr ? call.attach_failure()
                                           : recmgr::engine::engine_delete(
                                                 call.block(), index_key(key));
    // 1 means nothing was deleted, so the call ends as a read and nothing is written back.
    if (rc == 1) {
      call.end_read();
      return false;
    }
    // An attach failure or an engine error is passed to end_write; a nonzero result throws.
    if (const int end = call.end_write(rc); end != 0) {
      throw StoreError(describe("engine_delete", end));
    }
    return true;
  }

  void scan_begin(bool forwards) override {
    // The dataset stays attached for the whole scan, until scan_end or the destructor resets
    // scan_.
    scan_.emplace(handle_);
    if (scan_->block() == nullptr) {
      throw StoreError(describe("attach", scan_->attach_failure()));
    }
    forwards_ = forwards;
    // This only positions the cursor; the first record comes from the first scan_step.
    const int rc = forwards ? recmgr::engine::engine_first(scan_->block())
                            : recmgr::engine::engine_end(scan_->block());
    if (rc != 0) throw StoreError(describe("engine_first/end", rc));
  }

  bool scan_step(std::string_view& key, std::string_view& value) override {
    int16_t record = 0;
    // The engine writes the index key into key_buffer_ and a record data block handle into record.
    const int rc = forwards_ ? recmgr::engine::engine_next(scan_->block(),
                                                           key_buffer_, &record)
                             : recmgr::engine::engine_previous(
                                   scan_->block(), key_buffer_, &record);
    if (rc == 1) return false;
    if (rc != 0) throw StoreError(describe("engine_next/previous", rc));
    // Every key met in the scan must start with the primary mark; the key handed out is the text
    // after it, up to the NUL.
    if (key_buffer_[0] != kPrimaryMark) throw StoreError("not a primary key");
    // The view points into key_buffer_, which the next step overwrites.
    key = std::string_view(key_buffer_ + 1);
    take_record(record, value);
    return true;
  }

  void scan_end() override {
    // A scan changes nothing, so it ends as a read.
    if (scan_) scan_->end_read();
    scan_.reset();
  }

 private:
  // The primary index key of `key`, NUL-terminated, in a buffer of ours.
  const char* index_key(std::string_view key) {
    // key_ holds the mark, at most kKeyBytes bytes and the NUL. "abc" becomes FE 'a' 'b' 'c' 00.
    if (key.size() > kKeyBytes) throw StoreError("a key of over 11 bytes");
    key_[0] = kPrimaryMark;
    std::memcpy(key_ + 1, key.data(), key.size());
    key_[key.size() + 1] = '\0';
    return key_;
  }

  // Copies the record data block `record` to value_ and frees it.
  void take_record(int16_t record, std::string_view& value) {
    const auto handle = static_cast<uint16_t>(record);
    const auto* data = static_cast<const unsigned char*>(GlobalLock(handle));
    if (data == nullptr) throw StoreError("a record without data block");
    // Little-endian length from the first two bytes: 0x64 0x00 gives 100.
    const std::size_t length = data[0] | (std::size_t{data[1]} << 8);
    value_.assign(reinterpret_cast<const char*>(data) + 2, length);
    GlobalUnlock(handle);
    // The block is freed after the copy, so the returned value views value_, valid until the next
    // get or step.
    GlobalFree(handle);
    value = value_;
  }

  uint16_t handle_ = 0;
  uint16_t block_ = 0;
  char* block_data_ = nullptr;
  char key_[kKeyBytes + 2] = {};
  char key_buffer_[256] = {};
  std::string value_ = std::string(kValueBytes, ' ');
  std::optional<recmgr::records::DatasetCall> scan_;
  bool forwards_ = true;
};

}  // namespace

std::unique_ptr<Store> make_ordx_engine_store() {
  return std::make_unique<OrdxEngineStore>();
}

}  // namespace peer_bench
