/* platform/dos.h - the DOS services the file layer asks for: the extended
 * error, byte-range locks, the remote-file test (platform/remote_handle.h)
 * and free space. Part of the platform layer. */
#ifndef ORDX_PLATFORM_DOS_H
#define ORDX_PLATFORM_DOS_H

#include <stdint.h>

#include "platform/files.h"
#include "platform/remote_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* DOS extended error codes that the platform reports. */
#define DOS_ERROR_INVALID_FUNCTION 1 /* the file system cannot lock ranges */
#define DOS_ERROR_FILE_NOT_FOUND 2
#define DOS_ERROR_PATH_NOT_FOUND 3
#define DOS_ERROR_TOO_MANY_OPEN_FILES 4
#define DOS_ERROR_ACCESS_DENIED 5
#define DOS_ERROR_INVALID_HANDLE 6
#define DOS_ERROR_NOT_ENOUGH_MEMORY 8
#define DOS_ERROR_GEN_FAILURE 31 /* any other failure */
#define DOS_ERROR_SHARING_VIOLATION 32
#define DOS_ERROR_LOCK_VIOLATION 33
#define DOS_ERROR_HANDLE_DISK_FULL 39
#define DOS_ERROR_FILE_EXISTS 80
/* The name is a symbolic link, and the call (DosOpenNoFollow) does not
 * follow one. */
#define DOS_ERROR_STOPPED_ON_SYMLINK 681

/* The calling thread's DOS extended error: the code stored by the last
 * platform call that failed on this thread (0 before any failure). */
ORDXHOST_API uint16_t DosExtendedError(void);

/* Sets the calling thread's extended error (the fault hooks use it too). */
ORDXHOST_API void DosSetExtendedError(uint16_t code);

/* The running process's identity (its process id): a forked child has its
 * own, so state inherited through a fork can be told from state made here. */
ORDXHOST_API uint32_t DosProcessId(void);

/* Locks (operation 0) or unlocks (operation 1) `length` bytes at `offset`:
 * a write lock on a handle opened for writing, a read lock on a read-only
 * one. Returns 0, or the DOS error: 33 another handle holds a conflicting
 * lock, 1 the file system cannot lock or `operation` is neither 0 nor 1,
 * 6 bad handle. A `length` of 0 covers no byte: nothing is locked, 0. */
ORDXHOST_API uint16_t DosLockRegion(HFILE file, uint32_t offset,
                                    uint32_t length, int operation);

/* Commits an open file to the disk (DOS "commit file"): when it returns 0,
 * the file's data and length as written through any of its handles survive
 * a power loss. Returns 0, or the DOS error: 6 bad handle, 39 the disk is
 * full, 31 the device failed. With ORDX_SYNC=off in the environment nothing
 * is forced to the disk and the answer is 0 (for benchmarks and bulk
 * loads, which give up only durability against a power loss). */
ORDXHOST_API uint16_t DosCommitFile(HFILE file);

/* Reserves disk space for the first `length` bytes of an open file without
 * changing its length or its bytes (the blocks past the end stay allocated
 * and read as nothing until the file grows over them), so that later writes
 * up to `length` cannot fail for want of room. Returns 0 (also where the
 * file system cannot reserve, which then promises nothing), or the DOS
 * error: 6 bad handle, 39 the disk is full, 31 any other failure. */
ORDXHOST_API uint16_t DosReserveSpace(HFILE file, uint32_t length);

/* Commits a directory's entries to the disk, so that files made or deleted
 * in it stay made or deleted after a power loss. Returns 0, or the DOS
 * error: 3 no such directory, 31 the device failed. ORDX_SYNC=off as for
 * DosCommitFile. */
ORDXHOST_API uint16_t DosCommitDirectory(const char* directory);

/* Gives the file `from` the name `to` in one step (rename(2)), replacing
 * what `to` named: at every instant `to` names the old file or the new
 * one, never nothing. Neither name is followed through a symbolic link: a
 * link at `from` is itself renamed, one at `to` is itself replaced. Both
 * names must lie in one file system; open handles keep the files they
 * have, under whatever name. Returns 0, or the DOS error: 2 `from` or a
 * directory of either name missing (or a name empty or NULL), 3 a part of
 * a name not a directory, 5 access denied (or `to` a directory), 31 any
 * other failure (two file systems). Nothing is forced
 * to the disk: a directory commit makes the new name last. A fault hook
 * counts it as ORDX_OP_RENAME; the file observer is told of it. */
ORDXHOST_API uint16_t DosRenameFile(const char* from, const char* to);

/* Free bytes for an unprivileged user in the file system that holds
 * `directory` (NULL or "" for the current directory); saturates at
 * 0xFFFFFFFF. 0 when it cannot be measured (3 no such directory). The test
 * hooks may set the value it reports. */
ORDXHOST_API uint32_t DosFreeSpace(const char* directory);

#ifdef __cplusplus
}
#endif

#endif /* ORDX_PLATFORM_DOS_H */
