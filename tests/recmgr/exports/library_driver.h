// tests/recmgr/exports/library_driver.h - the library side of the
// differential test: each model operation made as export calls with host
// strings and a host record variable of the layout "X<m>$,&,X$*12,$",
// and the outputs read back in the model's terms.
#ifndef ORDX_TESTS_RECMGR_EXPORTS_LIBRARY_DRIVER_H
#define ORDX_TESTS_RECMGR_EXPORTS_LIBRARY_DRIVER_H

#include <algorithm>
#include <cstdint>
#include <string>

#include "include/ordxhost.h"
#include "include/ordxmgr.h"
#include "recmgr/format/byte_order.h"
#include "tests/recmgr/exports/model_layout.h"
#include "tests/recmgr/records/notes_info_fixture.h"

namespace recmgr::differential {

using records::testing::Block;
using records::testing::HostText;
using records::testing::text_of;

// The host record variable's fields.
inline constexpr uint32_t kNameAt = 0;
inline constexpr uint32_t kNumberAt = 4;
inline constexpr uint32_t kCodeAt = 8;
inline constexpr uint32_t kNotesAt = 20;
inline constexpr uint32_t kRecordSize = 24;

// What a read leaves in the record variable when it does not touch it.
inline constexpr uint32_t kUntouchedNumber = 0x5A5A5A5A;
inline const std::string kUntouchedCode(kFixedWidth, '#');

// Outputs nobody assigned keep this text: longer than any key, note value
// or listing the exports can assign, so no output is ever taken for it.
inline const std::string kUnassigned(1200, '?');

class LibraryDriver {
 public:
  explicit LibraryDriver(int16_t dataset) : ds_(dataset) {}
  void set_dataset(int16_t dataset) { ds_ = dataset; }
  int16_t dataset() const { return ds_; }

  int put(const std::string& key, const ModelRecord& r, int16_t mode) {
    const HostText k(key), name(r.name), notes(r.notes);
    Block var(kRecordSize);
    var.set_u32(kNameAt, name.get());
    var.set_u32(kNumberAt, static_cast<uint32_t>(r.number));
    std::copy(r.code.begin(), r.code.end(), var.data() + kCodeAt);
    var.set_u32(kNotesAt, notes.get());
    return ODXPUT(&ds_, k.get(), var.data(), &mode);
  }

  int remove(const std::string& key) {
    const HostText k(key);
    return ODXDELETE(&ds_, k.get());
  }

  int bof(int16_t key_number) { return ODXBOF(&ds_, &key_number); }
  int eof(int16_t key_number) { return ODXEOF(&ds_, &key_number); }

  // ODXGET with fresh outputs. `pass_record`: a record variable is given
  // (else a null address). `untouched` tells whether the variable was left
  // alone.
  GetOutcome get(int16_t key_number, int16_t flags, const std::string& key,
                 bool pass_record, bool& untouched) {
    const HostText k(key), found(kUnassigned), primary(kUnassigned);
    Block var(kRecordSize);
    var.set_u32(kNumberAt, kUntouchedNumber);
    std::copy(kUntouchedCode.begin(), kUntouchedCode.end(),
              var.data() + kCodeAt);
    const Bytes before = var.copy();
    GetOutcome out;
    out.code = ODXGET(&ds_, &key_number, &flags, k.get(), found.get(),
                      primary.get(), pass_record ? var.data() : nullptr);
    if (text_of(found.get()) != kUnassigned) out.found = text_of(found.get());
    if (text_of(primary.get()) != kUnassigned) {
      out.primary = text_of(primary.get());
    }
    untouched = var.copy() == before;
    if (!untouched) out.record = take_record(var);
    return out;
  }

  int write_note(const std::string& name, const std::string& value) {
    const HostText n(name), v(value);
    return ODXWRITENOTE(&ds_, n.get(), v.get());
  }

  NoteOutcome read_note(const std::string& name) {
    const HostText n(name), v(kUnassigned);
    NoteOutcome out;
    out.code = ODXREADNOTE(&ds_, n.get(), v.get());
    if (text_of(v.get()) != kUnassigned) out.value = text_of(v.get());
    return out;
  }

 private:
  using Bytes = records::testing::Bytes;

  // The decoded record; the strings decoding made are freed.
  static ModelRecord take_record(Block& var) {
    ModelRecord r;
    const HSTR name = var.u32_at(kNameAt);
    const HSTR notes = var.u32_at(kNotesAt);
    r.name = text_of(name);
    r.notes = text_of(notes);
    r.number = static_cast<int32_t>(var.u32_at(kNumberAt));
    r.code.assign(reinterpret_cast<char*>(var.data()) + kCodeAt, kFixedWidth);
    if (name != 0) HostStrFree(name);
    if (notes != 0) HostStrFree(notes);
    return r;
  }

  int16_t ds_;
};

}  // namespace recmgr::differential

#endif  // ORDX_TESTS_RECMGR_EXPORTS_LIBRARY_DRIVER_H
