// recmgr/exports/handle_table.cc - the handle table and its ordinal functions.
#include "recmgr/exports/handle_table.h"

#include <cstddef>

#include "include/ordxhost.h"
#include "recmgr/exports/frame_lock.h"

namespace recmgr::exports {

int HandleTable::add(uint16_t dataset) {
  const uint16_t task = GetCurrentTask();
  if (count_ >= kHandleTableCapacity) return 1;
  entries_[static_cast<size_t>(count_)] = HandleEntry{task, dataset};
  ++count_;
  return 0;
}

int HandleTable::remove(uint16_t dataset) {
  const uint16_t task = GetCurrentTask();
  for (int i = 0; i < count_; ++i) {
    const HandleEntry& e = entries_[static_cast<size_t>(i)];
    if (e.dataset == dataset && e.task == task) {
      remove_at(i);
      return 0;
    }
  }
  return 1;
}

void HandleTable::remove_at(int index) {
  --count_;
  for (int i = index; i < count_; ++i) {
    entries_[static_cast<size_t>(i)] = entries_[static_cast<size_t>(i) + 1];
  }
  entries_[static_cast<size_t>(count_)] = HandleEntry{};
}

bool HandleTable::contains(uint16_t dataset) const {
  const uint16_t task = GetCurrentTask();
  for (int i = 0; i < count_; ++i) {
    const HandleEntry& e = entries_[static_cast<size_t>(i)];
    if (e.dataset == dataset && e.task == task) return true;
  }
  return false;
}

int HandleTable::close_task(ReleaseRoutine release) {
  const uint16_t task = GetCurrentTask();
  int result = 0;
  // From the end, so that the shifting done by remove() never reaches an
  // entry that is still to be walked.
  for (int i = count_ - 1; i >= 0; --i) {
    HandleEntry& e = entries_[static_cast<size_t>(i)];
    if (e.task != task) {
      e = HandleEntry{};
      ++result;
      continue;
    }
    if (release != nullptr) {
      if (int rc = release(e.dataset); rc != 0) result = rc;
    }
    // The entry itself, even if an earlier entry holds the same pair.
    remove_at(i);
  }
  count_ = 0;
  return result;
}

HandleEntry HandleTable::entry(int index) const {
  return entries_[static_cast<size_t>(index)];
}

HandleTable& library_handle_table() {
  static HandleTable table;  // trivially destructible: usable at unload
  return table;
}

// The table's own operations never throw; the guard answers "table full",
// "not found" and "not present" when the frame lock cannot be had.
int16_t handle_table_add(uint16_t dataset) {
  return run_in_frame(host::GuardAnswers<int16_t>{1, 1}, [&]() -> int16_t {
    return static_cast<int16_t>(library_handle_table().add(dataset));
  });
}

int16_t handle_table_remove(uint16_t dataset) {
  return run_in_frame(host::GuardAnswers<int16_t>{1, 1}, [&]() -> int16_t {
    return static_cast<int16_t>(library_handle_table().remove(dataset));
  });
}

int16_t handle_table_contains(uint16_t dataset) {
  return run_in_frame(host::GuardAnswers<int16_t>{0, 0}, [&]() -> int16_t {
    return library_handle_table().contains(dataset) ? 1 : 0;
  });
}

}  // namespace recmgr::exports
