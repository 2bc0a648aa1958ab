// recmgr/records/step_memo.cc - remembering and recalling where a key's
// search left the cursor. Part of the record operations layer.
#include "recmgr/records/step_memo.h"

#include <algorithm>
#include <array>

#include "recmgr/engine/control_access.h"
#include "recmgr/engine/cursor.h"
#include "recmgr/format/byte_order.h"
#include "recmgr/format/header_format.h"

namespace recmgr::records {

namespace {

using Marks = std::array<uint32_t, 3>;
using layout::StepMemo;

// StepMemo::pageSound.
constexpr uint16_t kPageUnchecked = 0;
constexpr uint16_t kPageSound = 1;
constexpr uint16_t kPageUnsound = 2;

// The header counters a change to the pages or the map moves.
Marks change_marks(const files::ControlBlock& cb) {
  const auto header = engine::header_bytes(cb);
  return {format::load_u32(header, format::kModificationCountOffset),
          format::load_u32(header, format::kWriteStampOffset),
          format::load_u32(header, format::kChangeCountOffset)};
}

// True when the memo names the buffered page, unchanged since.
bool still_on_page(const files::ControlBlock& cb, const StepMemo& memo) {
  if (memo.page == 0 || memo.page != cb.currentPage ||
      cb.pageBuffer == nullptr) {
    return false;
  }
  const Marks now = change_marks(cb);
  return std::equal(now.begin(), now.end(), memo.marks);
}

}  // namespace

std::optional<engine::EntryView> recall_step(files::ControlBlock& cb,
                                             layout::KeyDescriptor& d) {
  StepMemo& memo = d.stepMemo;
  if (!still_on_page(cb, memo)) return std::nullopt;
  // A place the key sought does not start is of no use (a search for
  // another key): the page is not worth checking for it. The caller
  // searches by key when nothing is returned, wherever this left the
  // cursor.
  auto entry =
      engine::resume_at(cb, layout::index_key(d.currentKey), memo.offset);
  if (!entry || memo.bySearch != 0) return entry;
  if (memo.pageSound == kPageUnchecked) {
    memo.pageSound =
        engine::page_answers_its_keys(cb) ? kPageSound : kPageUnsound;
  }
  if (memo.pageSound != kPageSound) return std::nullopt;
  return entry;
}

std::optional<engine::EntryView> find_record_start(
    files::ControlBlock& cb, std::span<const uint8_t> index_key) {
  const auto all = layout::descriptors_of(cb);
  if (!all.empty()) {
    const StepMemo& memo = all[0].stepMemo;
    const bool answers = memo.pageSound == kPageSound || memo.bySearch != 0;
    if (answers && still_on_page(cb, memo)) {
      if (auto entry = engine::resume_at(cb, index_key, memo.offset)) {
        return entry;
      }
    }
  }
  return engine::find_key(cb, index_key);
}

void remember_step(files::ControlBlock& cb, layout::KeyDescriptor& d,
                   bool by_search) {
  StepMemo& memo = d.stepMemo;
  const auto entry =
      cb.cursorBetween == 0 && cb.cursorOffset != 0
          ? engine::entry_at(engine::page_image(cb), cb.cursorOffset)
          : std::nullopt;
  if (cb.currentPage == 0 || !entry ||
      !engine::starts_record(entry->fragment)) {
    forget_step(d);
    return;
  }
  const bool on_page = still_on_page(cb, memo);
  // find_key's own answer stays one while the key stays where it was.
  const bool same_place = on_page && memo.offset == cb.cursorOffset;
  memo.bySearch = by_search || (same_place && memo.bySearch != 0) ? 1 : 0;
  // A check of the page stands while the page is unchanged: a key's steps
  // check each page they reach once.
  if (!on_page) {
    memo.pageSound = kPageUnchecked;
    const Marks now = change_marks(cb);
    std::copy(now.begin(), now.end(), memo.marks);
  }
  memo.page = cb.currentPage;
  memo.offset = cb.cursorOffset;
}

void forget_step(layout::KeyDescriptor& d) { d.stepMemo = StepMemo{}; }

void forget_steps(files::ControlBlock& cb) {
  for (layout::KeyDescriptor& d : layout::descriptors_of(cb)) forget_step(d);
}

}  // namespace recmgr::records
