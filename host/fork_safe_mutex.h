// host/fork_safe_mutex.h - a library's one recursive mutex, held across
// every fork of the process so that a child never inherits it locked.
// Compiled into both libraries, each with a mutex of its own.
#ifndef ORDX_HOST_FORK_SAFE_MUTEX_H
#define ORDX_HOST_FORK_SAFE_MUTEX_H

#include <cstddef>
#include <mutex>
#include <new>

#include "platform/fork_guard.h"

namespace host {

// The mutex of the library named by `Tag` (one type per library). It lives
// in static storage and is never destroyed: the close at unload runs after
// static destructors, and a forked child makes it anew in place.
//
// The platform takes the mutex before a fork, on the forking thread, and so
// waits for a call running on another thread to end. The child cannot
// unlock it (the mutex names the parent's thread as its owner), and its one
// thread, the forking one, is between calls (no call forks): it gets a new,
// free mutex in the same place.
template <typename Tag>
class ForkSafeMutex {
 public:
  static std::recursive_mutex& get() {
    static std::recursive_mutex* const mutex = make();
    return *mutex;
  }
  // Registers the fork steps with the platform (at the library's load) and
  // removes them (at its unload).
  static void hold_across_forks() {
    (void)DosRegisterForkLock(lock_for_fork, unlock_in_parent, reset_in_child);
  }
  static void stop_holding_across_forks() {
    DosUnregisterForkLock(lock_for_fork);
  }

 private:
  static std::recursive_mutex* make() {
    return new (storage_) std::recursive_mutex;
  }
  static void lock_for_fork() { get().lock(); }
  static void unlock_in_parent() { get().unlock(); }
  static void reset_in_child() { (void)make(); }

  alignas(std::recursive_mutex) static inline unsigned char storage_[sizeof(
      std::recursive_mutex)];
};

}  // namespace host

#endif  // ORDX_HOST_FORK_SAFE_MUTEX_H
