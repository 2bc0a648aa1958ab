/* platform/test_hooks.h - fault hooks and counters for tests only (exported
 * by libordxhost.so, never installed).
 *
 * Every hookable platform call starts at one checkpoint that counts it and,
 * when a hook is armed for it, fails it with a chosen DOS extended error.
 * Hooks are off until a test arms them; OrdxHookReset disarms everything. */
#ifndef ORDX_PLATFORM_TEST_HOOKS_H
#define ORDX_PLATFORM_TEST_HOOKS_H

#include <stdint.h>

#include "include/ordxhost.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The kinds of hookable calls. */
typedef enum OrdxHookOp {
  ORDX_OP_LOPEN = 0,        /* _lopen, DosOpenNoFollow, and OpenFile with an
                               open mode */
  ORDX_OP_LCREAT,           /* _lcreat, DosCreateNew */
  ORDX_OP_LLSEEK,           /* _llseek */
  ORDX_OP_LREAD,            /* _lread */
  ORDX_OP_LWRITE,           /* _lwrite */
  ORDX_OP_LCLOSE,           /* _lclose (the handle is closed all the same) */
  ORDX_OP_PARSE,            /* OpenFile with OF_PARSE */
  ORDX_OP_DELETE,           /* OpenFile with OF_DELETE */
  ORDX_OP_LOCK_REGION,      /* DosLockRegion */
  ORDX_OP_REMOTE_TEST,      /* DosIsHandleRemote */
  ORDX_OP_FREE_SPACE,       /* DosFreeSpace (a failure reports 0 bytes) */
  ORDX_OP_COMMIT_FILE,      /* DosCommitFile */
  ORDX_OP_COMMIT_DIRECTORY, /* DosCommitDirectory */
  ORDX_OP_RESERVE_SPACE,    /* DosReserveSpace */
  ORDX_OP_GLOBAL_ALLOC,     /* GlobalAlloc */
  ORDX_OP_GLOBAL_REALLOC,   /* GlobalReAlloc */
  ORDX_OP_GLOBAL_LOCK,      /* GlobalLock */
  ORDX_OP_STR_LENGTH,       /* HostSvcLength (a failure reports 0) */
  ORDX_OP_STR_CHARS,        /* HostSvcChars */
  ORDX_OP_STR_ASSIGN,       /* HostSvcAssign, HostSvcAssignString */
  ORDX_OP_STR_CREATE,       /* HostSvcCreate */
  ORDX_OP_STR_RELEASE,     /* HostSvcRelease (counted; failing leaks nothing) */
  ORDX_OP_STR_TEMP_CREATE, /* HostSvcTempCreate */
  ORDX_OP_STR_TEMP_SET,    /* HostSvcTempSet (counted only) */
  ORDX_OP_RENAME,          /* DosRenameFile */
  ORDX_OP_COUNT
} OrdxHookOp;

#define ORDX_OP_BIT(op) (UINT64_C(1) << (op))
/* Every file-class call: what a fault sweep over a dataset operation fails. */
#define ORDX_OPS_FILES                                                   \
  (ORDX_OP_BIT(ORDX_OP_LOPEN) | ORDX_OP_BIT(ORDX_OP_LCREAT) |            \
   ORDX_OP_BIT(ORDX_OP_LLSEEK) | ORDX_OP_BIT(ORDX_OP_LREAD) |            \
   ORDX_OP_BIT(ORDX_OP_LWRITE) | ORDX_OP_BIT(ORDX_OP_LCLOSE) |           \
   ORDX_OP_BIT(ORDX_OP_PARSE) | ORDX_OP_BIT(ORDX_OP_DELETE) |            \
   ORDX_OP_BIT(ORDX_OP_LOCK_REGION) | ORDX_OP_BIT(ORDX_OP_REMOTE_TEST) | \
   ORDX_OP_BIT(ORDX_OP_FREE_SPACE) | ORDX_OP_BIT(ORDX_OP_COMMIT_FILE) |  \
   ORDX_OP_BIT(ORDX_OP_COMMIT_DIRECTORY) |                               \
   ORDX_OP_BIT(ORDX_OP_RESERVE_SPACE) | ORDX_OP_BIT(ORDX_OP_RENAME))

/* Arms a hook: the `nth` (1 = the next) call, counted from now, of any kind
 * in `op_mask` fails with DOS error `dos_error`; with `persistent` non-zero
 * that call and every later one of those kinds fail. Replaces any hook that
 * was armed before. */
ORDXHOST_API void OrdxHookFailMask(uint64_t op_mask, uint32_t nth,
                                   int persistent, uint16_t dos_error);

/* OrdxHookFailMask for one kind. */
ORDXHOST_API void OrdxHookFail(OrdxHookOp op, uint32_t nth, int persistent,
                               uint16_t dos_error);

/* Disarms the hook, zeroes every counter and ends the free-space override. */
ORDXHOST_API void OrdxHookReset(void);

/* Calls of a kind since the last reset (failed ones included). */
ORDXHOST_API uint32_t OrdxHookCalls(OrdxHookOp op);

/* Failures injected into a kind since the last reset. */
ORDXHOST_API uint32_t OrdxHookInjected(OrdxHookOp op);

/* With `enabled` non-zero, DosFreeSpace reports `bytes` until the reset. */
ORDXHOST_API void OrdxHookSetFreeSpace(int enabled, uint32_t bytes);

/* One change that reached a file, as a file observer is told of it after
 * the call made it. `path` is the file's full path (the directory's for a
 * directory commit), valid during the call only. */
typedef enum OrdxFileEventKind {
  ORDX_FILE_WRITE = 0,        /* `count` bytes of `data` written at `offset` */
  ORDX_FILE_SET_LENGTH,       /* the length set to `offset` */
  ORDX_FILE_CREATE,           /* the file made, or cut to length 0 */
  ORDX_FILE_DELETE,           /* the file deleted */
  ORDX_FILE_COMMIT,           /* the file forced to the disk (also reported
                                 with ORDX_SYNC=off, which skips the work) */
  ORDX_FILE_COMMIT_DIRECTORY, /* the directory `path` forced to the disk */
  ORDX_FILE_RENAME            /* the file `path` renamed: its new name is
                                 `data`, `count` bytes and a NUL (a file
                                 that name held before is gone) */
} OrdxFileEventKind;

typedef struct OrdxFileEvent {
  OrdxFileEventKind kind;
  const char* path;
  int64_t offset;
  const void* data;
  uint32_t count;
} OrdxFileEvent;

typedef void (*OrdxFileObserver)(void* context, const OrdxFileEvent* event);

/* Tells `observer` of every change made to a file from now on (a crash test
 * records a run this way and replays prefixes of it); null stops it. The
 * observer runs on the calling thread, inside the platform call. */
ORDXHOST_API void OrdxHookObserveFiles(OrdxFileObserver observer,
                                       void* context);

/* What is alive now, for leak checks: global blocks, string variables and
 * open file handles. */
ORDXHOST_API uint32_t OrdxLiveBlocks(void);
ORDXHOST_API uint32_t OrdxLiveStrings(void);
ORDXHOST_API uint32_t OrdxOpenFiles(void);

#ifdef __cplusplus
}
#endif

#endif /* ORDX_PLATFORM_TEST_HOOKS_H */
