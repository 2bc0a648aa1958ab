// platform/hooks.cc - fault hooks and call counters for tests: one armed
// countdown over a set of call kinds, failing once or from then on.
#include "platform/hooks.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "platform/dos.h"
#include "platform/fork_tables.h"

namespace platform {
namespace {

// The counters and the mask are atomics, so a call passes the checkpoint
// without the mutex while no hook watches its kind; the rest is guarded by
// the mutex.
struct HookState {
  std::mutex mutex;
  std::atomic<uint64_t> mask{0};  // kinds the armed hook watches; 0 = none
  uint32_t countdown = 0;         // calls of those kinds still to pass
  bool persistent = false;        // keep failing once triggered
  bool triggered = false;
  uint16_t dosError = 0;
  std::array<std::atomic<uint32_t>, ORDX_OP_COUNT> calls{};
  std::array<uint32_t, ORDX_OP_COUNT> injected{};
  std::optional<uint32_t> freeSpace;
  // Set and read under the mutex; `observing` lets the file calls skip the
  // mutex while no test observes them.
  OrdxFileObserver observer = nullptr;
  void* observerContext = nullptr;
  std::atomic<bool> observing{false};
};

HookState& state() {
  static HookState* s = new HookState;  // outlives every static destructor
  return *s;
}

bool valid_op(OrdxHookOp op) { return op >= 0 && op < ORDX_OP_COUNT; }

}  // namespace

uint16_t hook_check(OrdxHookOp op) {
  if (!valid_op(op)) return 0;
  HookState& s = state();
  // A plain increment, no locked one: the count is for tests, which make
  // their calls on one thread.
  s.calls[op].store(s.calls[op].load(std::memory_order_relaxed) + 1,
                    std::memory_order_relaxed);
  if ((s.mask.load(std::memory_order_relaxed) & ORDX_OP_BIT(op)) == 0) {
    return 0;
  }
  std::lock_guard lock(s.mutex);
  if ((s.mask.load(std::memory_order_relaxed) & ORDX_OP_BIT(op)) == 0) {
    return 0;
  }
  if (!s.triggered) {
    if (--s.countdown > 0) return 0;
    s.triggered = true;
  } else if (!s.persistent) {
    return 0;
  }
  ++s.injected[op];
  DosSetExtendedError(s.dosError);
  return s.dosError;
}

void notify_file_event(OrdxFileEventKind kind, int fd, const char* path,
                       int64_t offset, const void* data, uint32_t count) {
  HookState& s = state();
  if (!s.observing.load(std::memory_order_relaxed)) return;
  std::string named = path != nullptr ? path : "";
  if (fd >= 0) {
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target.data(), target.size() - 1);
    if (n > 0) named.assign(target.data(), static_cast<std::size_t>(n));
  }
  std::lock_guard lock(s.mutex);
  if (s.observer == nullptr) return;
  const OrdxFileEvent event{kind, named.c_str(), offset, data, count};
  s.observer(s.observerContext, &event);
}

std::optional<uint32_t> hook_free_space() {
  HookState& s = state();
  std::lock_guard lock(s.mutex);
  return s.freeSpace;
}

// Held across a fork (fork_guard.cc): the child never finds it held by the
// thread of an observer or of a hook being armed.
void hooks_lock_for_fork() { state().mutex.lock(); }
void hooks_unlock_after_fork() { state().mutex.unlock(); }

}  // namespace platform

using platform::state;

extern "C" {

void OrdxHookFailMask(uint64_t op_mask, uint32_t nth, int persistent,
                      uint16_t dos_error) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.mask.store(nth == 0 ? 0 : op_mask, std::memory_order_relaxed);
  s.countdown = nth;
  s.persistent = persistent != 0;
  s.triggered = false;
  s.dosError = dos_error;
}

void OrdxHookFail(OrdxHookOp op, uint32_t nth, int persistent,
                  uint16_t dos_error) {
  if (!platform::valid_op(op)) return;
  OrdxHookFailMask(ORDX_OP_BIT(op), nth, persistent, dos_error);
}

void OrdxHookReset(void) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.mask.store(0, std::memory_order_relaxed);
  s.countdown = 0;
  s.persistent = false;
  s.triggered = false;
  s.dosError = 0;
  for (auto& count : s.calls) count.store(0, std::memory_order_relaxed);
  s.injected.fill(0);
  s.freeSpace.reset();
}

void OrdxHookObserveFiles(OrdxFileObserver observer, void* context) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.observer = observer;
  s.observerContext = context;
  s.observing.store(observer != nullptr, std::memory_order_relaxed);
}

uint32_t OrdxHookCalls(OrdxHookOp op) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return platform::valid_op(op) ? s.calls[op].load(std::memory_order_relaxed)
                                : 0;
}

uint32_t OrdxHookInjected(OrdxHookOp op) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return platform::valid_op(op) ? s.injected[op] : 0;
}

void OrdxHookSetFreeSpace(int enabled, uint32_t bytes) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (enabled) {
    s.freeSpace = bytes;
  } else {
    s.freeSpace.reset();
  }
}

}  // extern "C"
