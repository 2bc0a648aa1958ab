// recmgr/lifecycle/call_undo.cc - undoing a failed call. Part of the
// dataset lifecycle.
#include "recmgr/lifecycle/call_undo.h"

#include <array>
#include <cstring>

#include "include/ordxhost.h"
#include "recmgr/engine/control_access.h"
#include "recmgr/engine/first_key_cache.h"
#include "recmgr/engine/page_buffer.h"
#include "recmgr/engine/page_slots.h"
#include "recmgr/format/map_format.h"
#include "recmgr/layout/key_descriptor.h"
#include "recmgr/pager/pager.h"

namespace recmgr::lifecycle {

namespace {

using files::ControlBlock;

// The header and page map as the pager holds them after the undo.
void reload_header_and_map(ControlBlock& cb) {
  // Read into a local copy so that cb.header is overwritten only when the whole header comes back;
  // a short or failed read keeps the copy already held.
  std::array<uint8_t, format::kHeaderSize> header{};
  if (pager::read(cb, format::FileKind::kMap, 0, header) ==
      static_cast<int64_t>(header.size())) {
    std::memcpy(cb.header, header.data(), header.size());
  }
  const uint32_t slots = engine::map_slots(cb);
  // The slot count comes from the header just reloaded; a count of 0 or above kMaxPageSlots leaves
  // the page map as it is.
  if (slots == 0 || slots > format::kMaxPageSlots) return;
  // A map that was unlocked on entry is unlocked again below, so the caller finds the lock state
  // it had.
  const bool locked_here = cb.pageMap == nullptr;
  if (engine::reserve_page_map(cb, slots) == 0 && cb.pageMap != nullptr) {
    (void)pager::read(cb, format::FileKind::kMap, format::kMapOffset,
                      {cb.pageMap, format::map_bytes(slots)});
  }
  if (locked_here && cb.pageMap != nullptr) {
    GlobalUnlock(cb.pageMapHandle);
    cb.pageMap = nullptr;
  }
}

// The page and cursor of the call's start, the page read again.
void reload_cursor(ControlBlock& cb) {
  const files::CursorMark mark = cb.callStart;
  // The cursor is cleared first, so every early return leaves no current page.
  cb.currentPage = 0;
  cb.cursorOffset = 0;
  cb.cursorBetween = mark.between;
  if (mark.page == 0 || cb.pageBuffer == nullptr || cb.pageMap == nullptr) {
    return;
  }
  // load_page may set lastError; it is restored so the undo keeps the error the failed call
  // reported.
  const uint16_t kept_error = cb.lastError;
  // The offset is restored only when the page loads and still sits at the marked map entry;
  // otherwise no page stays current.
  if (engine::load_page(cb, mark.page) == 0 &&
      cb.currentMapEntry == mark.mapEntry) {
    cb.cursorOffset = mark.offset;
  } else {
    cb.currentPage = 0;
  }
  cb.lastError = kept_error;
}

}  // namespace

bool call_left_changes(const ControlBlock& cb) {
  return pager::call_changed(cb) || cb.pageDirty != 0 || cb.headerDirty != 0;
}

void undo_call(ControlBlock& cb) {
  pager::undo_call(cb);
  cb.pageDirty = 0;
  cb.headerDirty = 0;
  cb.mapChanged = 0;
  cb.firstKeyChanged = 0;
  cb.writeBackPending = 0;
  // The header, map and cursor are reloaded only after pager::undo_call, so they read the undone
  // state rather than the call's changes.
  reload_header_and_map(cb);
  engine::cache_discard(cb);
  reload_cursor(cb);
}

void abandon_call(uint16_t handle) {
  ControlBlock* cb = nullptr;
  if (files::lock_control_block(handle, cb) != files::BlockLock::kLocked) {
    return;
  }
  // A call that changed nothing skips the undo; the pointers are still cleared and the locks
  // dropped.
  if (call_left_changes(*cb)) undo_call(*cb);
  if (cb->pageBuffer != nullptr) GlobalUnlock(cb->pageBufferHandle);
  cb->pageBuffer = nullptr;
  if (cb->pageMap != nullptr) GlobalUnlock(cb->pageMapHandle);
  cb->pageMap = nullptr;
  layout::unlock_descriptors(*cb);
  files::unlock_control_block(handle);  // this lock
  files::unlock_control_block(handle);  // the attach's
}

}  // namespace recmgr::lifecycle
