/* platform/fork_guard.h - a fork never leaves a lock held in the child: the
 * service through which a library has its own lock held across every fork.
 * Part of the platform layer: the libraries make no system call of their own.
 *
 * At a fork the platform takes every registered lock (the last registered
 * first), then its own tables' locks (hooks, global memory, host strings,
 * file table), so that no other thread is inside an export or a table at
 * the moment the process is copied. After the fork it lets go of all of
 * them in the parent, and in the child, whose only thread is the one that
 * forked, it releases its own and has each library reset its lock. */
#ifndef ORDX_PLATFORM_FORK_GUARD_H
#define ORDX_PLATFORM_FORK_GUARD_H

#include "include/ordxhost.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One step of a library's part in a fork. It must not fail, throw or fork. */
typedef void (*DosForkStep)(void);

/* Has `lock` run before every fork of the process, on the forking thread,
 * and `unlock_in_parent` or `reset_in_child` after it. `reset_in_child`
 * leaves the lock free in the child: it cannot unlock a recursive mutex,
 * which names the parent's thread as its owner. Registered locks are taken
 * before the platform's, the order in which an export takes them: it holds
 * its library's lock while it calls into the platform, and no platform call
 * waits for a library's lock.
 * Returns 0, or -1 when a step is NULL or the table (16 locks) is full. */
ORDXHOST_API int DosRegisterForkLock(DosForkStep lock,
                                     DosForkStep unlock_in_parent,
                                     DosForkStep reset_in_child);

/* Forgets the lock registered with `lock` (a library that is unloaded calls
 * it, since its steps go with it); an unknown `lock` is ignored. */
ORDXHOST_API void DosUnregisterForkLock(DosForkStep lock);

#ifdef __cplusplus
}
#endif

#endif /* ORDX_PLATFORM_FORK_GUARD_H */
