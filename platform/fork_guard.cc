// platform/fork_guard.cc - the process's fork handlers: every lock of the
// exports and of the platform's tables is held across a fork, so a child
// never inherits one held by a thread that does not exist there. Platform
// layer.
//
// Order. The forking thread takes the libraries' locks first (the last
// registered first), then the platform's: the hooks' mutex (a test's file
// observer runs under it and may call the other tables), global memory,
// host strings and the file table. That is the order in which any other
// thread nests them: an export holds its library's lock while it calls the
// platform, the platform never waits for a library's lock while it holds
// one of its own, and neither library calls the other. So whoever holds a
// lock the forking thread waits for needs none that the forking thread
// holds, finishes its call and lets go. (A test's file observer, which runs
// under the hooks' mutex, may call the platform's tables but must neither
// call an export nor fork.) After the fork the locks are let go in the
// opposite order.
#include "platform/fork_guard.h"

#include <pthread.h>

#include <array>
#include <mutex>

#include "platform/fork_tables.h"

namespace platform {
namespace {

struct ForkLock {
  DosForkStep lock = nullptr;
  DosForkStep unlockInParent = nullptr;
  DosForkStep resetInChild = nullptr;
};

constexpr int kMaxForkLocks = 16;

// The libraries' locks. Its mutex is held across the fork as well, so a
// library loaded or unloaded meanwhile waits for the fork to end.
struct Registry {
  std::mutex mutex;
  std::array<ForkLock, kMaxForkLocks> locks{};
  int count = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every static destructor
  return *r;
}

void lock_before_fork() {
  Registry& r = registry();
  r.mutex.lock();
  for (int i = r.count - 1; i >= 0; --i) r.locks[i].lock();
  hooks_lock_for_fork();
  memory_lock_for_fork();
  strings_lock_for_fork();
  file_table_lock_for_fork();
}

void unlock_in_parent() {
  file_table_resume_parent();
  strings_unlock_after_fork();
  memory_unlock_after_fork();
  hooks_unlock_after_fork();
  Registry& r = registry();
  for (int i = 0; i < r.count; ++i) r.locks[i].unlockInParent();
  r.mutex.unlock();
}

// The child's one thread is the thread that took every lock in the parent.
// The file table goes first: the parent waits for its word.
void unlock_in_child() {
  file_table_resume_child();
  strings_unlock_after_fork();
  memory_unlock_after_fork();
  hooks_unlock_after_fork();
  Registry& r = registry();
  for (int i = 0; i < r.count; ++i) r.locks[i].resetInChild();
  r.mutex.unlock();
}

// Registered when the platform library is loaded, before either library
// can register a lock. The pid handler of tasks.cc takes no lock.
[[maybe_unused]] const int fork_handlers_registered =
    pthread_atfork(lock_before_fork, unlock_in_parent, unlock_in_child);

}  // namespace
}  // namespace platform

extern "C" {

int DosRegisterForkLock(DosForkStep lock, DosForkStep unlock_in_parent,
                        DosForkStep reset_in_child) {
  if (lock == nullptr || unlock_in_parent == nullptr ||
      reset_in_child == nullptr) {
    return -1;
  }
  platform::Registry& r = platform::registry();
  std::lock_guard guard(r.mutex);
  if (r.count == platform::kMaxForkLocks) return -1;
  r.locks[r.count++] = {lock, unlock_in_parent, reset_in_child};
  return 0;
}

void DosUnregisterForkLock(DosForkStep lock) {
  platform::Registry& r = platform::registry();
  std::lock_guard guard(r.mutex);
  for (int i = 0; i < r.count; ++i) {
    if (r.locks[i].lock != lock) continue;
    for (int j = i + 1; j < r.count; ++j) r.locks[j - 1] = r.locks[j];
    r.locks[--r.count] = {};
    return;
  }
}

}  // extern "C"
