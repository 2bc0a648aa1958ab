// tests/recmgr/records/records_fixture.h - the fixture of the record
// operations' tests: a directory of its own, disarmed hooks, leak checks,
// datasets made and opened through the exports, host record variables in
// global memory, and the record exports called with host strings made for
// the call.
#ifndef ORDX_TESTS_RECMGR_RECORDS_RECORDS_FIXTURE_H
#define ORDX_TESTS_RECMGR_RECORDS_RECORDS_FIXTURE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/exports_fixture.h"

namespace recmgr::records::testing {

using recmgr::testing::Bytes;
using recmgr::testing::HostText;
using recmgr::testing::text_of;

// A host record variable of `size` bytes in a locked global block. The
// string handles of the `$` fields at `string_offsets` are freed with it.
class RecordVar {
 public:
  RecordVar(uint32_t size, std::vector<uint32_t> string_offsets)
      : size_(size), strings_(std::move(string_offsets)) {
    handle_ = GlobalAlloc(GHND, size);
    base_ = static_cast<uint8_t*>(GlobalLock(handle_));
  }
  ~RecordVar() {
    for (uint32_t at : strings_) set_string_handle(at, 0);
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  RecordVar(const RecordVar&) = delete;
  RecordVar& operator=(const RecordVar&) = delete;

  void* address() { return base_; }
  std::span<uint8_t> bytes() { return {base_, size_}; }

  // A `$` field: its string replaced by `text` (freeing the old one).
  void set_string(uint32_t at, const std::string& text) {
    set_string_handle(
        at, HostStrNew(text.data(), static_cast<uint16_t>(text.size())));
  }
  std::string string_at(uint32_t at) { return text_of(handle_at(at)); }
  HSTR handle_at(uint32_t at) { return format::load_u32(bytes(), at); }
  void set_string_handle(uint32_t at, HSTR h) {
    const HSTR old = handle_at(at);
    if (old != 0) HostStrFree(old);
    (void)format::store_u32(bytes(), at, h);
  }
  void set_i16(uint32_t at, int16_t v) {
    (void)format::store_u16(bytes(), at, static_cast<uint16_t>(v));
  }
  int16_t i16_at(uint32_t at) {
    return static_cast<int16_t>(format::load_u16(bytes(), at));
  }
  void put_bytes(uint32_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), base_ + at);
  }
  std::string bytes_at(uint32_t at, uint32_t n) {
    return std::string(reinterpret_cast<char*>(base_) + at, n);
  }

 private:
  uint32_t size_;
  std::vector<uint32_t> strings_;
  uint16_t handle_ = 0;
  uint8_t* base_ = nullptr;
};

// The person record of the layout kPeopleLayout: name (key 1, up to 20),
// age, city (key 3, up to 10).
inline constexpr const char* kPeopleLayout = "X20$,%,X10$";
inline constexpr uint32_t kNameAt = 0;
inline constexpr uint32_t kAgeAt = 4;
inline constexpr uint32_t kCityAt = 6;
inline constexpr uint32_t kPersonSize = 10;

class Person : public RecordVar {
 public:
  Person() : RecordVar(kPersonSize, {kNameAt, kCityAt}) {}
  Person(const std::string& name, int16_t age, const std::string& city)
      : Person() {
    set(name, age, city);
  }
  void set(const std::string& name, int16_t age, const std::string& city) {
    set_string(kNameAt, name);
    set_i16(kAgeAt, age);
    set_string(kCityAt, city);
  }
  std::string name() { return string_at(kNameAt); }
  int16_t age() { return i16_at(kAgeAt); }
  std::string city() { return string_at(kCityAt); }
};

// What one ODXGET call gave.
struct GetResult {
  int code = -1;
  std::string found;    // the key found variable afterwards
  std::string primary;  // the primary key variable afterwards
};

class RecordsTest : public recmgr::testing::ExportsTest {
 public:
  // The data, first-key and map files of dataset `name`, back to back.
  Bytes disk_image(const std::string& name = "ds") const {
    Bytes all;
    for (char letter : {'D', 'F', 'M'}) {
      const Bytes part = read_file(file(letter, name));
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }

  // The record exports with host strings made for the call.
  static int put(int16_t handle, const std::string& key, RecordVar& record,
                 int16_t mode = ORD_PUT_ANY) {
    const HostText k(key);
    return ODXPUT(&handle, k.get(), record.address(), &mode);
  }
  static int del(int16_t handle, const std::string& key) {
    const HostText k(key);
    return ODXDELETE(&handle, k.get());
  }
  static int bof(int16_t handle, int16_t key_number) {
    return ODXBOF(&handle, &key_number);
  }
  static int eof(int16_t handle, int16_t key_number) {
    return ODXEOF(&handle, &key_number);
  }
  // ODXGET with fresh output variables (holding "?" so that an untouched
  // one shows) and the record variable `record` (none: a null address).
  static GetResult get(int16_t handle, int16_t key_number, int flags,
                       const std::string& key, RecordVar* record = nullptr) {
    const HostText k(key);
    const HostText found("?");
    const HostText primary("?");
    const auto f = static_cast<int16_t>(flags);
    GetResult r;
    r.code =
        ODXGET(&handle, &key_number, &f, k.get(), found.get(), primary.get(),
               record == nullptr ? nullptr : record->address());
    r.found = text_of(found.get());
    r.primary = text_of(primary.get());
    return r;
  }

  // Every key of key `key_number` in order (found for key 0,
  // "value/primary" for a secondary key).
  static std::vector<std::string> index_of(int16_t ds, int16_t key_number) {
    std::vector<std::string> keys;
    EXPECT_EQ(bof(ds, key_number), 0);
    for (;;) {
      const GetResult r = get(ds, key_number, ORD_GET_NEXT | ORD_KEY_ONLY, "");
      if (r.code != 0) break;
      keys.push_back(key_number == 0 ? r.found : r.found + "/" + r.primary);
    }
    return keys;
  }

  // recordCount and modificationCount after a flush of `handle`.
  uint32_t record_count(int16_t handle) {
    EXPECT_EQ(flush(handle), 0);
    return header_u32(format::kRecordCountOffset);
  }
  uint32_t modification_count(int16_t handle) {
    EXPECT_EQ(flush(handle), 0);
    return header_u32(format::kModificationCountOffset);
  }
};

}  // namespace recmgr::records::testing

#endif  // ORDX_TESTS_RECMGR_RECORDS_RECORDS_FIXTURE_H
