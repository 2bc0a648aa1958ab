// recmgr/files/control_block.h - the dataset control block: the state of
// one open dataset, kept in a moveable global memory block whose handle is
// the dataset handle. Part of the file layer; the layers above fill it in.
//
// The block is one ControlBlock object constructed in the memory GlobalLock
// gives (zero-filled, then selfHandle set). All its fields are plain data,
// so the object may be reached again by locking the handle at any later
// call. The header copy is the map file's 1068 bytes, byte-exact, read and
// written with the helpers of byte_order.h at the offsets of
// header_format.h.
//
// Lifecycle (the functions that move a block between its states):
//
//   make_control_block      lock_control_block        free_control_block
//   ------------------> made <------------------> locked ------------> gone
//                             unlock_control_block
#ifndef ORDX_RECMGR_FILES_CONTROL_BLOCK_H
#define ORDX_RECMGR_FILES_CONTROL_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/files.h"
#include "recmgr/format/header_format.h"

// The state the layers above keep in the block, each owned and reached
// through its own layer.
namespace recmgr::engine {
struct FirstKeyCache;
}  // namespace recmgr::engine
namespace recmgr::layout {
struct KeyDescriptor;
}  // namespace recmgr::layout
namespace recmgr::pager {
struct Pager;
}  // namespace recmgr::pager

namespace recmgr::files {

// Every buffer for a key, value or note name: 255 bytes and the NUL.
inline constexpr std::size_t kValueBufferSize = 256;
inline constexpr std::size_t kLayoutTextSize = 256;
inline constexpr std::size_t kKeyTableSize = 256;
// The cache setting ODXOPEN gives: the first-key cache on.
inline constexpr uint16_t kDefaultCacheSetting = 0xFFFF;

// Where the cursor stood when a call attached the dataset: what undoing a
// failed call puts back, with the page it names read again.
struct CursorMark {
  uint16_t page;      // currentPage
  uint16_t offset;    // cursorOffset
  uint16_t between;   // cursorBetween
  uint32_t mapEntry;  // currentMapEntry
};

// The dataset's state, then the pager's. File handles are 0 when the file
// is not open; pointers are set only while the dataset is attached;
// a buffer's handle is non-zero while the buffer exists.
struct ControlBlock {
  uint16_t selfHandle;           // this block's own global handle
  uint16_t openMode;             // mode the dataset's files are (re)opened with
  char dataPath[ORDX_PATH_MAX];  // full path of the .OXD file
  uint16_t dataFile;             // handle of the .OXD file
  char indexPath[ORDX_PATH_MAX];  // the .OXF file; empty when there is none
  uint16_t indexFile;             // handle of the .OXF file, 0 when absent
  char mapPath[ORDX_PATH_MAX];    // full path of the .OXM file
  uint16_t mapFile;               // handle of the .OXM file
  uint16_t lockFile;              // handle of the .OXL file, held while open
  int16_t driveNumber;            // drive of the lock file (3 unless X:)
  uint16_t firstKeyChanged;       // current page's first entry not yet recorded
  uint16_t pageBufferHandle;      // the one page buffer (pageSize bytes)
  uint8_t* pageBuffer;            // that buffer while attached
  uint16_t cursorOffset;          // cursor's offset in the buffer, 0 = none
  uint16_t currentPage;           // page position in the buffer, 0 = none
  uint32_t currentMapEntry;       // the page map entry of that page
  uint16_t pageDirty;             // the buffered page must be written
  uint16_t headerDirty;           // header copy or page map must be written
  uint8_t header[format::kHeaderSize];  // the map file's header, byte-exact
  uint16_t lastError;      // left by a failed attach or the key engine
  uint16_t pageMapHandle;  // page map image, 4 x (pageCount+freePages)
  uint8_t* pageMap;        // that image while attached
  uint16_t cacheCapacity;  // cache setting at open: 0 = no first-key cache
  uint16_t cacheCount;     // pages the first-key cache knows
  engine::FirstKeyCache* firstKeyCache;  // that cache, or nullptr
  uint16_t cursorBetween;     // 1: the cursor stands before its entry
  uint16_t writable;          // 1: the dataset may be updated
  uint16_t writeBackPending;  // detach writes the changed page regardless
  int16_t descriptorCount;    // key descriptors: 1 + secondary keys, or 0
  uint16_t descriptorHandle;  // the key descriptor array
  layout::KeyDescriptor* descriptors;  // that array while attached
  char layoutText[kLayoutTextSize];    // record layout, upper-cased, NUL-ended
  int8_t keyTable[kKeyTableSize];      // key number to descriptor, -1 = none
  uint16_t savedDosError;   // what a put ran out of (codes/error_detail.h);
                            // reported and cleared by ODXEXTENDEDERROR
  pager::Pager* pager;      // the pager while open
  CursorMark callStart;     // the cursor as the current call found it
  uint16_t mapChanged;      // 1: the page map image has entries the map
                            // file lacks: the next header write takes it
  uint16_t firstKeysStale;  // 1: a first-key slot disagreed with its page:
                            // searches read the pages, and the next write
                            // rewrites every slot from them
};

static_assert(std::is_standard_layout_v<ControlBlock>);
static_assert(std::is_trivially_copyable_v<ControlBlock>);
static_assert(offsetof(ControlBlock, selfHandle) == 0,
              "the first word of the block is its own handle");

// Makes a zero-filled moveable block holding a ControlBlock whose
// selfHandle is the block's handle, and leaves it unlocked. Returns 0 and
// the handle in `handle` (the caller owns it and frees it with
// free_control_block), or kOrdOutOfMemory (12) when the block cannot be
// allocated or locked (`handle` is then 0 and nothing is left allocated).
[[nodiscard]] int make_control_block(uint16_t& handle);

// What lock_control_block found.
enum class BlockLock {
  kLocked,       // `block` points at the control block, locked once more
  kNotLockable,  // handle 0, unknown, or the block cannot be locked
  kForeign,      // a live block that is not a control block: too small, or
                 // its first word is not its own handle; left unlocked
};

// Locks the block of `handle` and, when it is a control block, sets `block`
// to it (nullptr otherwise). Each kLocked result is balanced by one
// unlock_control_block.
[[nodiscard]] BlockLock lock_control_block(uint16_t handle,
                                           ControlBlock*& block);

// Takes one lock off the block of `handle`.
void unlock_control_block(uint16_t handle);

// Frees the control block of `handle` itself (not the buffers, files or
// handles it records: the close releases those first). Returns 0, or
// kOrdBadDatasetNumber (4) when `handle` is not a control block (nothing is
// freed then).
[[nodiscard]] int free_control_block(uint16_t handle);

}  // namespace recmgr::files

#endif  // ORDX_RECMGR_FILES_CONTROL_BLOCK_H
