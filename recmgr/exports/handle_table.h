// recmgr/exports/handle_table.h - the table that binds each open dataset
// handle to the task that opened it, so a handle is honoured only for that
// task and a task's datasets can be closed at unload. Top of recmgr/exports/.
#ifndef ORDX_RECMGR_EXPORTS_HANDLE_TABLE_H
#define ORDX_RECMGR_EXPORTS_HANDLE_TABLE_H

#include <array>
#include <cstdint>

namespace recmgr::exports {

inline constexpr int kHandleTableCapacity = 60;

// One entry: the task (GetCurrentTask) that opened the dataset, and the
// dataset handle. Free entries hold (0, 0).
struct HandleEntry {
  uint16_t task = 0;
  uint16_t dataset = 0;
};

// The full close of one dataset (write back, close its files, delete its
// lock file, free its control block). Returns 0 or the close's code.
using ReleaseRoutine = int (*)(uint16_t dataset);

// Entries 0 to count-1 are in use, packed in the order they were added.
// Every operation works for the calling thread's task. Not locked: the
// library's table is used under the frame lock (see the functions below).
class HandleTable {
 public:
  // Adds (calling task, dataset). Returns 0, or 1 when the table holds 60
  // entries (nothing changes). The same pair is never added twice while a
  // dataset is open, so no duplicate check is made.
  [[nodiscard]] int add(uint16_t dataset);

  // Removes the first entry of `dataset` and the calling task, moving the
  // later entries down (order kept). Returns 0, or 1 when there is none.
  [[nodiscard]] int remove(uint16_t dataset);

  // True when `dataset` is in the table for the calling task.
  bool contains(uint16_t dataset) const;

  // Walks the entries from the last to the first: an entry of the calling
  // task is closed with `release` and removed, an entry of another task is
  // set to (0, 0) without a close. The table is empty afterwards. Returns 0,
  // or the code of a failed close plus 1 for each entry of another task met
  // after it (the walk's running total). With `release` null the calling
  // task's entries are removed without a close (only while the library has
  // no close, when no dataset can be open).
  [[nodiscard]] int close_task(ReleaseRoutine release);

  int count() const { return count_; }

  // The entry at `index`. REQUIRES: 0 <= index < kHandleTableCapacity.
  HandleEntry entry(int index) const;

 private:
  // Removes the entry at `index` (< count), moving the later ones down.
  void remove_at(int index);

  int16_t count_ = 0;
  std::array<HandleEntry, kHandleTableCapacity> entries_{};
};

// The library's one table, empty at load. Use it under the frame lock.
HandleTable& library_handle_table();

// The ordinal-only functions 28 to 30 over the library's table; each holds
// the frame lock for its call. Results as HandleTable::add, remove and
// contains (1 present, 0 not).
int16_t handle_table_add(uint16_t dataset);
int16_t handle_table_remove(uint16_t dataset);
int16_t handle_table_contains(uint16_t dataset);

}  // namespace recmgr::exports

#endif  // ORDX_RECMGR_EXPORTS_HANDLE_TABLE_H
