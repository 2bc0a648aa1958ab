// platform/file_table.cc - the 16-bit file handle table of the platform
// layer: handles 1 to 32767, each naming one open file descriptor.
#include "platform/file_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>

#include "platform/dos_error.h"
#include "platform/fork_tables.h"

namespace platform {
namespace {

// One handle. Free: fd -1. Open: open, fd set. Closing: not open, but a
// call on another thread still uses the descriptor (users > 0); the last of
// those calls closes it and frees the slot.
struct Slot {
  int fd = -1;
  bool open = false;
  FileAccess access;
  uint32_t users = 0;
  int64_t position = 0;  // where the next read or write of the handle goes
};

// Slots by handle, in chunks of 256 made when a handle in them is first
// handed out (a process opens a few files; a table of every handle would
// hold 768 KiB). Slot 0 is never used.
constexpr int kChunkBits = 8;
constexpr int kChunkSlots = 1 << kChunkBits;
using Chunk = std::array<Slot, kChunkSlots>;

struct Table {
  std::mutex mutex;
  std::array<std::unique_ptr<Chunk>, kMaxFileHandle / kChunkSlots + 1> chunks;
  int next = 1;                         // where the search starts
  uint32_t count = 0;                   // open handles
  std::array<int, 2> forkPipe{-1, -1};  // the child's "closed" signal

  // The slot of `handle`, or null when its chunk was never made (every
  // slot of it is free). REQUIRES: a valid handle.
  Slot* find(int handle) const {
    Chunk* chunk = chunks[handle >> kChunkBits].get();
    return chunk == nullptr ? nullptr : &(*chunk)[handle & (kChunkSlots - 1)];
  }
  // The slot of an open handle. REQUIRES: the handle is open.
  Slot& at(int handle) const { return *find(handle); }
  bool is_open(int handle) const {
    const Slot* slot = find(handle);
    return slot != nullptr && slot->open;
  }
};

Table& table() {
  static Table* t = new Table;  // outlives every static destructor
  return *t;
}

// A free handle at or after t.next, wrapping round; 0 when none is free.
int find_free(const Table& t) {
  for (int i = 0; i < kMaxFileHandle; ++i) {
    const int h = (t.next - 1 + i) % kMaxFileHandle + 1;
    const Slot* slot = t.find(h);
    if (slot == nullptr || slot->fd < 0) return h;
  }
  return 0;
}

// The slot of free handle `handle`, its chunk made when missing; null when
// it cannot be.
Slot* make_slot(Table& t, int handle) {
  std::unique_ptr<Chunk>& chunk = t.chunks[handle >> kChunkBits];
  if (!chunk) chunk.reset(new (std::nothrow) Chunk);
  return t.find(handle);
}

bool valid_handle(int handle) {
  return handle >= 1 && handle <= kMaxFileHandle;
}

// A forked child inherits a copy of every descriptor of the table, and with
// them its parent's share-mode and byte-range locks, which belong to the
// open file and last until its last descriptor closes: a parent that closes
// and reopens a file it holds deny-all would find it held by its own child.
// So the child closes its copies at once and starts with an empty table (its
// parent's handles mean nothing to it); the parent's locks stay the
// parent's. Until the child has run, though, its copies hold them too, so
// while files are open the parent waits at the fork for the child's word
// (one byte through a pipe, or the pipe's end when the child dies first)
// that it has closed them. The table's mutex is held across the fork, so
// the child never inherits it locked by a thread that does not exist
// there; the process's fork handlers (fork_guard.cc) call these three.
}  // namespace

void file_table_lock_for_fork() {
  Table& t = table();
  t.mutex.lock();
  if (t.count != 0 && pipe2(t.forkPipe.data(), O_CLOEXEC) != 0) {
    t.forkPipe = {-1, -1};
  }
}

void file_table_resume_parent() {
  Table& t = table();
  if (t.forkPipe[0] >= 0) {
    close(t.forkPipe[1]);
    char word = 0;
    while (read(t.forkPipe[0], &word, 1) < 0 && errno == EINTR) {
    }
    close(t.forkPipe[0]);
    t.forkPipe = {-1, -1};
  }
  t.mutex.unlock();
}

void file_table_resume_child() {
  Table& t = table();
  for (const std::unique_ptr<Chunk>& chunk : t.chunks) {
    if (!chunk) continue;
    for (Slot& slot : *chunk) {
      if (slot.fd >= 0) close(slot.fd);
      slot = Slot{};
    }
  }
  t.count = 0;
  t.next = 1;
  if (t.forkPipe[0] >= 0) {
    const char word = 1;
    while (write(t.forkPipe[1], &word, 1) < 0 && errno == EINTR) {
    }
    close(t.forkPipe[0]);
    close(t.forkPipe[1]);
    t.forkPipe = {-1, -1};
  }
  t.mutex.unlock();
}

int file_table_add(int fd, FileAccess access) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const int h = find_free(t);
  Slot* slot = h == 0 ? nullptr : make_slot(t, h);
  if (slot == nullptr) {
    store_dos_error(EMFILE, FailedCall::kFile);  // no handle to be had
    return -1;
  }
  *slot = Slot{fd, true, access, 0, 0};
  t.next = h % kMaxFileHandle + 1;
  ++t.count;
  return h;
}

int file_table_remove(int handle, int& fd) {
  fd = -1;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (!valid_handle(handle) || !t.is_open(handle)) {
    store_dos_error(EBADF, FailedCall::kFile);
    return -1;
  }
  Slot& slot = t.at(handle);
  slot.open = false;
  --t.count;
  if (slot.users == 0) {
    fd = slot.fd;
    slot = Slot{};
  }
  return 0;
}

uint32_t file_table_count() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.count;
}

FileRef::FileRef(int handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (!valid_handle(handle) || !t.is_open(handle)) {
    store_dos_error(EBADF, FailedCall::kFile);
    return;
  }
  Slot& slot = t.at(handle);
  ++slot.users;
  handle_ = handle;
  fd_ = slot.fd;
  access_ = slot.access;
  position_ = slot.position;
}

void FileRef::set_position(int64_t position) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.at(handle_).position = position;
  position_ = position;
}

FileRef::~FileRef() {
  if (fd_ < 0) return;
  int orphan = -1;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Slot& slot = t.at(handle_);
    if (--slot.users == 0 && !slot.open) {
      orphan = slot.fd;
      slot = Slot{};
    }
  }
  // The handle was closed while this call used it: its close already
  // reported success, so a late error here has no one to go to.
  if (orphan >= 0) close(orphan);
}

}  // namespace platform
