// bench/peers/ordx_export_store.cc - the record manager through its public
// exports, as a host program calls them: a dataset of one 100-byte fixed
// string (layout $*100) under 11-byte keys, host strings for the keys,
// a record variable in a global memory block.
#include "bench/peers/ordx_export_store.h"

#include <cstring>
#include <string>

#include "bench/peers/record_set.h"
#include "include/ordxhost.h"
#include "include/ordxmgr.h"

namespace peer_bench {
namespace {

constexpr const char* kLayout = "$*100";

std::string describe(const char* call, int rc) {
  return std::string(call) + " returned " + std::to_string(rc);
}

// A host string holding `text`; throws when the platform refuses.
HSTR new_text(std::string_view text) {
  // The length is cast to 16 bits. A zero handle is taken as refusal.
  const HSTR s = HostStrNew(text.data(), static_cast<uint16_t>(text.size()));
  if (s == 0) throw StoreError("HostStrNew failed");
  return s;
}

class OrdxExportStore : public Store {
 public:
  ~OrdxExportStore() override {
    // The dataset is closed only while open_ is set; all four host strings are freed whether or
    // not it was.
    if (open_) (void)ODXCLOSE(&dataset_);
    for (HSTR s : {key_, found_, primary_, empty_}) HostStrFree(s);
    if (block_ != 0) {
      GlobalUnlock(block_);
      GlobalFree(block_);
    }
  }

  void create(const std::string& dir) override {
    // Four host strings are made once and reused, so each call only sets text, not allocates it.
    key_ = new_text("");
    found_ = new_text("");
    primary_ = new_text("");
    empty_ = new_text("");
    // A block of exactly kValueBytes, with no length prefix: the exports take the record variable
    // itself.
    block_ = GlobalAlloc(GHND, kValueBytes);
    record_ = static_cast<char*>(GlobalLock(block_));
    if (record_ == nullptr) throw StoreError("no record variable");
    const HSTR path = new_text(dir + "/records");
    const HSTR layout = new_text(kLayout);
    const int16_t key_length = kKeyBytes;
    const int32_t page_size = ordx_page_size();
    // Key length and page size are passed by pointer. ODXOPEN runs only when the create returned
    // ORD_OK.
    int rc = ODXCREATEEX(path, &key_length, layout, &page_size);
    if (rc == ORD_OK) rc = ODXOPEN(path, &dataset_);
    // Path and layout strings are freed whatever rc is, before any throw.
    HostStrFree(layout);
    HostStrFree(path);
    if (rc != ORD_OK) throw StoreError(describe("ODXCREATEEX/ODXOPEN", rc));
    open_ = true;
  }

  void close() override {
    // open_ is cleared first, so a failing close is not retried by the destructor.
    open_ = false;
    if (const int rc = ODXCLOSE(&dataset_); rc != ORD_OK) {
      throw StoreError(describe("ODXCLOSE", rc));
    }
  }

  bool put(std::string_view key, std::string_view value) override {
    // Exactly kValueBytes are copied, so value must be at least that long.
    std::memcpy(record_, value.data(), kValueBytes);
    set_key(key);
    const int16_t mode = ORD_PUT_ANY;
    // Any code other than ORD_OK makes put answer false rather than throw.
    return ODXPUT(&dataset_, key_, record_, &mode) == ORD_OK;
  }

  bool get(std::string_view key, std::string_view& value) override {
    set_key(key);
    const int16_t key_number = 0;
    // An exact match, with the record's data copied into record_.
    const int16_t flags = ORD_GET_EQUAL | ORD_WITH_RECORD;
    const int rc =
        ODXGET(&dataset_, &key_number, &flags, key_, found_, primary_, record_);
    if (rc == ORD_NOT_FOUND) return false;
    if (rc != ORD_OK) throw StoreError(describe("ODXGET equal", rc));
    // The view points at record_, which the next get or step overwrites.
    value = std::string_view(record_, kValueBytes);
    return true;
  }

  bool remove(std::string_view key) override {
    set_key(key);
    const int rc = ODXDELETE(&dataset_, key_);
    if (rc == ORD_NOT_FOUND) return false;
    if (rc != ORD_OK) throw StoreError(describe("ODXDELETE", rc));
    return true;
  }

  void scan_begin(bool forwards) override {
    const int16_t key_number = 0;
    // Positions before the first or after the last key of key number 0. The matching step flags
    // are kept for scan_step.
    const int rc = forwards ? ODXBOF(&dataset_, &key_number)
                            : ODXEOF(&dataset_, &key_number);
    if (rc != ORD_OK) throw StoreError(describe("ODXBOF/ODXEOF", rc));
    // OR of the flag constants yields int, hence the cast back to int16_t.
    step_flags_ = static_cast<int16_t>(
        (forwards ? ORD_GET_NEXT : ORD_GET_PREVIOUS) | ORD_WITH_RECORD);
  }

  bool scan_step(std::string_view& key, std::string_view& value) override {
    const int16_t key_number = 0;
    // empty_ is passed as the search key for a next or previous step; primary_ receives the found
    // record's primary key, which becomes the scan's key.
    const int rc = ODXGET(&dataset_, &key_number, &step_flags_, empty_, found_,
                          primary_, record_);
    if (rc == ORD_NOT_FOUND) return false;
    if (rc != ORD_OK) throw StoreError(describe("ODXGET step", rc));
    const char* text = HostStrData(primary_);
    // The key points at primary_'s text, which the next ODXGET may replace.
    key = text == nullptr ? std::string_view()
                          : std::string_view(text, HostStrLen(primary_));
    value = std::string_view(record_, kValueBytes);
    return true;
  }

  // The exports keep no cursor object here, so there is nothing to release.
  void scan_end() override {}

 private:
  void set_key(std::string_view key) {
    // A nonzero answer from HostStrSet means the platform refused the text.
    if (HostStrSet(key_, key.data(), static_cast<uint16_t>(key.size())) != 0) {
      throw StoreError("HostStrSet failed");
    }
  }

  int16_t dataset_ = 0;
  bool open_ = false;
  HSTR key_ = 0;
  HSTR found_ = 0;
  HSTR primary_ = 0;
  HSTR empty_ = 0;
  uint16_t block_ = 0;
  char* record_ = nullptr;
  int16_t step_flags_ = 0;
};

}  // namespace

std::unique_ptr<Store> make_ordx_export_store() {
  return std::make_unique<OrdxExportStore>();
}

}  // namespace peer_bench
