// recmgr/engine/engine_entry.cc - the engine's ordinal entry points. Part
// of the page engine.
#include "recmgr/engine/engine_entry.h"

#include <algorithm>
#include <span>
#include <type_traits>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/codes/return_codes.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/engine/delete.h"
#include "recmgr/engine/deliver_record.h"
#include "recmgr/engine/file_lengths.h"
#include "recmgr/engine/insert.h"
#include "recmgr/engine/page.h"
#include "recmgr/format/byte_order.h"

namespace recmgr::engine {

// A host calls these through the pointer types of the public header: the
// types must agree exactly.
static_assert(std::is_same_v<decltype(&engine_find), OrdxEngineFindFn>);
static_assert(std::is_same_v<decltype(&engine_next), OrdxEngineStepFn>);
static_assert(std::is_same_v<decltype(&engine_previous), OrdxEngineStepFn>);
static_assert(std::is_same_v<decltype(&engine_current), OrdxEngineStepFn>);
static_assert(std::is_same_v<decltype(&engine_insert), OrdxEngineInsertFn>);
static_assert(std::is_same_v<decltype(&engine_delete), OrdxEngineDeleteFn>);
static_assert(std::is_same_v<decltype(&engine_first), OrdxEnginePlaceFn>);
static_assert(std::is_same_v<decltype(&engine_end), OrdxEnginePlaceFn>);
static_assert(std::is_same_v<decltype(&set_file_length), OrdxSetFileLengthFn>);

namespace {

// The modes engine_insert accepts.
constexpr int16_t kHighestMode = 2;

ControlBlock& block_of(void* control_block) {
  return *static_cast<ControlBlock*>(control_block);
}

// The key's bytes when it holds 1 to 255 bytes before its NUL; empty
// otherwise. Reads at most 256 bytes.
std::span<const uint8_t> key_argument(const char* key) {
  if (key == nullptr) return {};
  std::size_t n = 0;
  while (n <= format::kMaxKeyLength && key[n] != '\0') ++n;
  if (n > format::kMaxKeyLength) return {};
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key), n);
}

// What a step that found no record reports: the condition a failed step
// left, or 1.
int16_t nothing_found(const ControlBlock& cb) {
  return static_cast<int16_t>(cb.lastError != 0 ? cb.lastError : kOrdNotFound);
}

// Copies the entry's key and a NUL into the caller's 256-byte buffer.
void copy_key(const EntryView& entry, char* buffer) {
  if (buffer == nullptr) return;
  const std::size_t n = std::min(entry.key.size(), format::kMaxKeyLength);
  std::copy_n(entry.key.begin(), n, reinterpret_cast<uint8_t*>(buffer));
  buffer[n] = '\0';
}

// Delivers the record of `entry`; the handle goes to `out` on success.
int16_t deliver(ControlBlock& cb, const EntryView& entry, int16_t* out) {
  uint16_t handle = 0;
  const int rc = deliver_record(cb, entry, out != nullptr ? &handle : nullptr);
  if (rc == 0 && out != nullptr) *out = static_cast<int16_t>(handle);
  return static_cast<int16_t>(rc);
}

// The record data block behind a handle, locked for the life of this
// object. Handle 0 holds no data; a block that cannot be locked, or whose
// length word claims more bytes than it has, is unusable.
class LockedRecord {
 public:
  explicit LockedRecord(uint16_t handle) : handle_(handle) {
    if (handle == 0) return;
    const auto* base = static_cast<const uint8_t*>(GlobalLock(handle));
    if (base == nullptr) {
      usable_ = false;
      return;
    }
    locked_ = true;
    const auto block = std::span<const uint8_t>(base, GlobalSize(handle));
    const std::size_t n = format::load_u16(block, format::kRecordLengthOffset);
    if (block.size() < format::kRecordDataOffset + n) {
      usable_ = false;
      return;
    }
    data_ = block.subspan(format::kRecordDataOffset, n);
  }
  ~LockedRecord() {
    if (locked_) GlobalUnlock(handle_);
  }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;

  bool usable() const { return usable_; }
  std::span<const uint8_t> data() const { return data_; }

 private:
  uint16_t handle_ = 0;
  bool locked_ = false;
  bool usable_ = true;
  std::span<const uint8_t> data_;
};

}  // namespace

int16_t engine_find(void* control_block, const char* key,
                    int16_t* record_handle) {
  ControlBlock& cb = block_of(control_block);
  const auto bytes = key_argument(key);
  if (bytes.empty()) return kOrdInvalidKey;
  const auto entry = find_key(cb, bytes);
  if (!entry) return nothing_found(cb);
  return deliver(cb, *entry, record_handle);
}

int16_t engine_next(void* control_block, char* key_buffer,
                    int16_t* record_handle) {
  ControlBlock& cb = block_of(control_block);
  auto entry = next_entry(cb);
  while (entry && !starts_record(entry->fragment)) entry = next_entry(cb);
  if (!entry) return nothing_found(cb);
  copy_key(*entry, key_buffer);
  return deliver(cb, *entry, record_handle);
}

int16_t engine_previous(void* control_block, char* key_buffer,
                        int16_t* record_handle) {
  ControlBlock& cb = block_of(control_block);
  auto entry = previous_entry(cb);
  while (entry && !ends_record(entry->fragment)) entry = previous_entry(cb);
  if (!entry) return nothing_found(cb);
  copy_key(*entry, key_buffer);
  return deliver(cb, *entry, record_handle);
}

int16_t engine_current(void* control_block, char* key_buffer,
                       int16_t* record_handle) {
  ControlBlock& cb = block_of(control_block);
  auto entry = current_entry(cb);
  while (entry && entry->fragment != format::kFirstFragment &&
         !ends_record(entry->fragment)) {
    entry = previous_entry(cb);
  }
  if (!entry) return nothing_found(cb);
  copy_key(*entry, key_buffer);
  return deliver(cb, *entry, record_handle);
}

int16_t engine_insert(void* control_block, const char* key,
                      const int16_t* record_handle, const int16_t* mode) {
  ControlBlock& cb = block_of(control_block);
  const auto bytes = key_argument(key);
  if (bytes.empty()) return kOrdInvalidKey;
  if (mode == nullptr || *mode < 0 || *mode > kHighestMode) {
    return kOrdBadParameterValue;
  }
  const LockedRecord record(
      record_handle != nullptr ? static_cast<uint16_t>(*record_handle) : 0);
  if (!record.usable()) return kRecordBlockUnusable;
  return static_cast<int16_t>(
      insert_record(cb, bytes, record.data(), static_cast<uint16_t>(*mode)));
}

int16_t engine_delete(void* control_block, const char* key) {
  ControlBlock& cb = block_of(control_block);
  const auto bytes = key_argument(key);
  if (bytes.empty()) return kOrdInvalidKey;
  const int rc = delete_record(cb, bytes);
  if (rc == 0) (void)find_key(cb, bytes);
  return static_cast<int16_t>(rc);
}

int16_t engine_first(void* control_block) {
  ControlBlock& cb = block_of(control_block);
  goto_first(cb);
  return static_cast<int16_t>(cb.lastError);
}

int16_t engine_end(void* control_block) {
  ControlBlock& cb = block_of(control_block);
  (void)goto_last(cb);
  (void)next_entry(cb);
  return static_cast<int16_t>(cb.lastError);
}

}  // namespace recmgr::engine
