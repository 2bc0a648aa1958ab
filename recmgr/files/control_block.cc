// recmgr/files/control_block.cc - making, recognising and freeing dataset
// control blocks in global memory. Part of the file layer.
#include "recmgr/files/control_block.h"

#include <cstring>
#include <new>

#include "include/ordxhost.h"
#include "recmgr/codes/return_codes.h"

namespace recmgr::files {

namespace {

// True when the locked block of `handle` at `memory` can hold a
// ControlBlock: large enough and suitably aligned.
bool can_hold_block(uint16_t handle, const void* memory) {
  return GlobalSize(handle) >= sizeof(ControlBlock) &&
         reinterpret_cast<uintptr_t>(memory) % alignof(ControlBlock) == 0;
}

}  // namespace

int make_control_block(uint16_t& handle) {
  handle = 0;
  const uint16_t made = GlobalAlloc(GHND, sizeof(ControlBlock));
  if (made == 0) return kOrdOutOfMemory;
  void* memory = GlobalLock(made);
  if (memory == nullptr || !can_hold_block(made, memory)) {
    GlobalFree(made);
    return kOrdOutOfMemory;
  }
  ControlBlock* block = new (memory) ControlBlock{};
  block->selfHandle = made;
  GlobalUnlock(made);
  handle = made;
  return 0;
}

BlockLock lock_control_block(uint16_t handle, ControlBlock*& block) {
  block = nullptr;
  if (handle == 0) return BlockLock::kNotLockable;
  void* memory = GlobalLock(handle);
  if (memory == nullptr) return BlockLock::kNotLockable;
  uint16_t first_word = 0;
  if (can_hold_block(handle, memory)) {
    std::memcpy(&first_word, memory, sizeof first_word);
  }
  if (first_word != handle) {
    GlobalUnlock(handle);
    return BlockLock::kForeign;
  }
  block = std::launder(static_cast<ControlBlock*>(memory));
  return BlockLock::kLocked;
}

void unlock_control_block(uint16_t handle) { GlobalUnlock(handle); }

int free_control_block(uint16_t handle) {
  ControlBlock* block = nullptr;
  if (lock_control_block(handle, block) != BlockLock::kLocked) {
    return kOrdBadDatasetNumber;
  }
  GlobalUnlock(handle);
  GlobalFree(handle);
  return 0;
}

}  // namespace recmgr::files
