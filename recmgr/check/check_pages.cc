// recmgr/check/check_pages.cc - the pages of a dataset in page map order:
// validity, free area, key order, fragment chains, first-key slots and the
// key count. Part of the structural checker.
#include <algorithm>
#include <optional>
#include <string>

#include "recmgr/check/check_internal.h"
#include "recmgr/check/page_walk.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/first_key_format.h"
#include "recmgr/format/page_format.h"

namespace recmgr::check {

namespace {
using format::load_i16;
using format::load_u16;

using Entry = PageEntry;

// Example: physical page 7 at map position 3 shows as "page 7 (position 3)".
std::string where(uint32_t position, uint32_t page) {
  return "page " + std::to_string(page) + " (position " +
         std::to_string(position) + ")";
}

// True when the reserved word and every byte past usedLength are 0.
bool free_area_clean(std::span<const uint8_t> page) {
  // Called only after walk_page accepted the page, which validates usedLength, so the tail from
  // usedLength to the end of the page lies inside the image.
  const auto tail = page.subspan(load_u16(page, format::kUsedLengthOffset));
  return load_u16(page, format::kPageReservedOffset) == 0 &&
         std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return !b; });
}

// Key order and fragment numbering over the entries in map order.
class ChainCheck {
 public:
  explicit ChainCheck(Report& report) : report_(report) {}

  // Example: after fragment 2 of key K, an entry with key K must be fragment 3 or -3. A different
  // key while a record is open reports the break. That entry must then start a record and sort
  // strictly above K.
  void add(const Entry& e, uint32_t position, uint32_t page) {
    const std::string at = show_key(e.key) + "' (fragment " +
                           std::to_string(e.fragment) + ") on " +
                           where(position, page);
    const bool same = have_ && format::compare_keys(key_, e.key) == 0;
    const bool starts = e.fragment == format::kOnlyFragment ||
                        e.fragment == format::kFirstFragment;
    if (have_ && fragment_ > 0 && same) {
      // The open record goes on: only its numbering can be wrong.
      const int next = fragment_ + 1;
      if (e.fragment != next && e.fragment != -next) {
        chain(page, "record '" + at + " follows fragment " +
                        std::to_string(fragment_));
      }
    } else {
      if (have_ && fragment_ > 0) {
        chain(page, "record '" + show_key(key_) + "' breaks off after " +
                        "fragment " + std::to_string(fragment_) +
                        ": next is '" + at);
      }
      // After a page that could not be walked the record may have begun
      // there.
      if (!starts && !resuming_) {
        chain(page, "entry '" + at + " starts no record");
      }
      // A same-key entry that starts a new record is a key-order problem, since keys must strictly
      // ascend between records.
      if (have_ && (starts || !same) &&
          format::compare_keys(key_, e.key) >= 0) {
        report_.add(ProblemKind::kKeyOrder, page,
                    "key '" + at + " does not sort after '" + show_key(key_) +
                        "' on " + where(position_, page_));
      }
    }
    // records_ counts entries that start a record. check_pages compares it with keyCount.
    if (starts) ++records_;
    key_.assign(e.key.begin(), e.key.end());
    fragment_ = e.fragment;
    position_ = position;
    page_ = page;
    have_ = true;
    resuming_ = false;
  }

  // A page that could not be walked: the chain starts afresh after it.
  void lose_track() {
    have_ = false;
    resuming_ = true;
  }

  // A record still open after the last page lost its closing fragment.
  void finish() {
    if (have_ && fragment_ > 0) {
      chain(page_, "last record '" + show_key(key_) + "' breaks off after " +
                       "fragment " + std::to_string(fragment_));
    }
  }

  uint32_t records() const { return records_; }

 private:
  void chain(uint32_t page, std::string message) {
    report_.add(ProblemKind::kFragmentChain, page, std::move(message));
  }

  Report& report_;
  Bytes key_;
  int16_t fragment_ = 0;
  uint32_t position_ = 0;
  uint32_t page_ = 0;
  bool have_ = false;
  bool resuming_ = false;
  uint32_t records_ = 0;
};

// The slot a page's first entry gives (all zeros for none).
Bytes expected_slot(const Layout& layout, const std::optional<Entry>& first) {
  Bytes slot(layout.keySlotSize, 0);
  if (!first) return slot;
  (void)format::store_i16(slot, format::kSlotFragmentOffset, first->fragment);
  const auto key = first->key;
  const auto end = std::find(key.begin(), key.end(), uint8_t{0});
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(end - key.begin()),
                            format::slot_key_capacity(layout.keySlotSize));
  std::copy_n(key.begin(), n, slot.begin() + format::kSlotKeyOffset);
  return slot;
}

// What a slot records, for messages.
std::string show_slot(std::span<const uint8_t> slot) {
  // Shows the key up to its first zero byte, then the fragment, as "'K' (fragment 1)".
  const auto key = slot.subspan(format::kSlotKeyOffset,
                                slot.size() - format::kSlotKeyOffset);
  const auto end = std::find(key.begin(), key.end(), uint8_t{0});
  std::string text(1, '\'');
  text += show_key(key.first(static_cast<std::size_t>(end - key.begin())));
  text += "' (fragment ";
  text += std::to_string(load_i16(slot, format::kSlotFragmentOffset));
  text += ')';
  return text;
}

void check_slot(const Layout& layout, const std::optional<Entry>& first,
                uint32_t position, uint32_t page, ReadFile& index,
                Report& report) {
  const Bytes expected = expected_slot(layout, first);
  Bytes actual(layout.keySlotSize, 0);
  // Slots are indexed by physical page, not by map position. A read that cannot fill the slot
  // reports it as missing.
  if (!index.read_at(uint64_t{page - 1} * layout.keySlotSize, actual)) {
    report.add(ProblemKind::kFirstKeySlot, page,
               "first-key slot of " + where(position, page) + " is missing");
    return;
  }
  if (actual == expected) return;
  report.add(ProblemKind::kFirstKeySlot, page,
             "first-key slot of " + where(position, page) + " records " +
                 show_slot(actual) + ", the page begins with " +
                 (first ? show_slot(expected) : std::string("no entry")));
}

}  // namespace

// Positions run 1..pageCount in map order. `image` and `entries` are reused for every page, and
// walk_page refills the entries.
void check_pages(const Layout& layout, const std::vector<uint32_t>& pages,
                 bool map_sound, ReadFile& data, ReadFile& index,
                 Report& report) {
  ChainCheck chain(report);
  bool all_walked = true;
  Bytes image(layout.pageSize);
  std::vector<Entry> entries;
  for (uint32_t position = 1; position <= pages.size(); ++position) {
    const uint32_t page = pages[position - 1];
    // No problem is added here: check_page_map already reported the unusable entry, or
    // check_file_lengths the short data file.
    if (page == 0 ||
        !data.read_at(uint64_t{page - 1} * layout.pageSize, image)) {
      chain.lose_track();  // the map or the data file's length says why
      all_walked = false;
      continue;
    }
    // An invalid page skips the free-area, chain and slot checks, and it rules out the keyCount
    // comparison.
    if (const std::string fault = walk_page(image, entries); !fault.empty()) {
      report.add(ProblemKind::kPageInvalid, page,
                 where(position, page) + " fails validation: " + fault);
      chain.lose_track();
      all_walked = false;
      continue;
    }
    if (!free_area_clean(image)) {
      report.add(ProblemKind::kPageDirty, page,
                 where(position, page) +
                     " has non-zero bytes past its used length or in its "
                     "reserved word");
    }
    // Entries are fed in order across pages, so one chain and one key order span the whole
    // dataset.
    for (const Entry& e : entries) chain.add(e, position, page);
    if (index.is_open()) {
      const auto first =
          entries.empty() ? std::nullopt : std::optional<Entry>(entries[0]);
      check_slot(layout, first, position, page, index, report);
    }
  }
  chain.finish();
  // keyCount is compared only when every position mapped to a distinct page and was walked.
  // Otherwise the count would be short for reasons already reported.
  if (map_sound && all_walked && chain.records() != layout.keyCount) {
    report.add(ProblemKind::kKeyCount, 0,
               "keyCount is " + std::to_string(layout.keyCount) + " but " +
                   std::to_string(chain.records()) + " records are stored");
  }
}

}  // namespace recmgr::check
