// tests/recmgr/records/notes_info_fixture.h - the fixture of the note and
// information exports' tests (and of the differential test): a directory of
// its own, disarmed hooks, leak checks, datasets made and opened through
// the exports, host strings and memory blocks that free themselves.
#ifndef ORDX_TESTS_RECMGR_RECORDS_NOTES_INFO_FIXTURE_H
#define ORDX_TESTS_RECMGR_RECORDS_NOTES_INFO_FIXTURE_H

#include <cstdint>
#include <span>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"
#include "tests/recmgr/support/exports_fixture.h"

namespace recmgr::records::testing {

using recmgr::testing::Bytes;
using recmgr::testing::HostText;
using recmgr::testing::text_of;

// A locked global memory block of `size` bytes, zero-filled, freed with it.
class Block {
 public:
  explicit Block(uint32_t size) : size_(size) {
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    base_ = static_cast<uint8_t*>(GlobalLock(handle_));
  }
  ~Block() {
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  uint8_t* data() { return base_; }
  std::span<uint8_t> bytes() { return {base_, size_}; }
  Bytes copy() const { return Bytes(base_, base_ + size_); }
  uint16_t u16_at(uint32_t at) { return format::load_u16(bytes(), at); }
  int16_t i16_at(uint32_t at) { return format::load_i16(bytes(), at); }
  uint32_t u32_at(uint32_t at) { return format::load_u32(bytes(), at); }
  void set_u32(uint32_t at, uint32_t v) {
    (void)format::store_u32(bytes(), at, v);
  }

 private:
  uint32_t size_;
  uint16_t handle_ = 0;
  uint8_t* base_ = nullptr;
};

// What one ODXREADNOTE call gave.
struct NoteRead {
  int code = -1;
  std::string value;  // the output variable afterwards
};

class NotesInfoTest : public recmgr::testing::ExportsTest {
 public:
  // The note exports with host strings made for the call.
  static int write_note(int16_t handle, const std::string& name,
                        const std::string& value) {
    const HostText n(name);
    const HostText v(value);
    return ODXWRITENOTE(&handle, n.get(), v.get());
  }
  // ODXREADNOTE into a fresh variable holding "?" (so that an untouched
  // one shows).
  static NoteRead read_note(int16_t handle, const std::string& name) {
    const HostText n(name);
    const HostText out("?");
    NoteRead r;
    r.code = ODXREADNOTE(&handle, n.get(), out.get());
    r.value = text_of(out.get());
    return r;
  }

  // The header of dataset `name` as its map file holds it.
  Bytes header(const std::string& name = "ds") const {
    Bytes map = read_file(file('M', name));
    map.resize(format::kHeaderSize);
    return map;
  }
  // The notes area with its two counters, as the map file holds it.
  Bytes notes_bytes(const std::string& name = "ds") const {
    const Bytes h = header(name);
    return Bytes(h.begin() + format::kNotesUsedOffset,
                 h.begin() + format::kModificationCountOffset);
  }
};

}  // namespace recmgr::records::testing

#endif  // ORDX_TESTS_RECMGR_RECORDS_NOTES_INFO_FIXTURE_H
