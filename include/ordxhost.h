/* ordxhost.h - what a host program calls to make the arguments that
 * libordxmgr.so and liblexorn.so expect: host string variables, global memory
 * blocks (a host record variable is memory from GlobalLock) and tasks.
 * All three libraries of a process share the one platform library, so a
 * handle made here means the same thing to both.
 *
 * Ownership. A string or block belongs to whoever made it until it is
 * freed: the host frees what it made (HostStrFree, GlobalFree) and every
 * string an export hands back to it (a string result, or a new string an
 * export stored in a record variable's field). The libraries never free
 * a string or block they are passed, except the `$` field strings that
 * record decoding replaces (ODXGET, ODXDECODE, SS_FETCHALL: see their
 * comments).
 *
 * Threads. The platform's tables (global memory, host strings, files,
 * tasks) are safe to use from several threads at once: each call is
 * atomic. One string or block changed by one thread while another uses it
 * is the host's to order, and a pointer from HostStrData or GlobalLock is
 * valid only until the string changes or the block is resized or freed,
 * whichever thread does it. A task is per thread (GetCurrentTask,
 * SetCurrentTask).
 * The libraries guard their own state with their own locks: the record
 * manager's exports run one at a time (ODXBREAK and the engine entry
 * points excepted), the toolkit's SS_ exports run one at a time, and its
 * DS_ and US_ exports keep no state and take no lock. */
#ifndef ORDXHOST_H
#define ORDXHOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORDXHOST_BUILDING)
#define ORDXHOST_API __attribute__((visibility("default")))
#else
#define ORDXHOST_API
#endif

/* ---- Version -------------------------------------------------------------
 * One version for the three libraries and their headers. The number is
 * major * 10000 + minor * 100 + patch. Each library's version query
 * (OrdxHostVersion here, ORDXMGR_VERSION, LEXORN_VERSION) returns the number
 * it was built with, so a host can compare the library it loaded with the
 * headers it was compiled against. A library with the same major version
 * serves a host built against any earlier minor version. */
#define ORDX_VERSION_MAJOR 1
#define ORDX_VERSION_MINOR 0
#define ORDX_VERSION_PATCH 0
#define ORDX_VERSION_NUMBER \
  (ORDX_VERSION_MAJOR * 10000 + ORDX_VERSION_MINOR * 100 + ORDX_VERSION_PATCH)
#define ORDX_VERSION_STRING "1.0.0"

/* The version number of the loaded libordxhost.so. */
ORDXHOST_API int32_t OrdxHostVersion(void);

/* A host string handle: 0 is "no string variable". Live handles are even and
 * have a non-zero high 16 bits; the k variables of an array are H, H+2, ... */
typedef uint32_t HSTR;

/* ---- Host string variables (byte strings of 0 to 65,535 bytes) ---------- */

/* A new variable holding `length` bytes copied from `bytes` (NULL allowed
 * when length is 0). Returns its handle, or 0 when it cannot be made. The
 * caller frees it with HostStrFree. */
ORDXHOST_API HSTR HostStrNew(const void* bytes, uint16_t length);

/* `count` (1 to 32768) new variables holding the empty text, with handles
 * H, H+2, H+4, ... sharing one high word; returns H, or 0. Each is freed on
 * its own with HostStrFree. */
ORDXHOST_API HSTR HostStrNewArray(uint16_t count);

/* The length of the text in bytes; 0 for handle 0 or an unknown handle. */
ORDXHOST_API uint16_t HostStrLen(HSTR s);

/* The bytes of the text (not NUL-terminated), valid until the variable next
 * changes; NULL for handle 0 or an unknown handle. */
ORDXHOST_API const char* HostStrData(HSTR s);

/* Replaces the text of a live variable. Returns 0 on success, -1 for an
 * unknown handle or when memory runs out (the text is then unchanged). */
ORDXHOST_API int HostStrSet(HSTR s, const void* bytes, uint16_t length);

/* Frees a variable (also one that an export returned). 0 and unknown handles
 * are ignored. */
ORDXHOST_API void HostStrFree(HSTR s);

/* ---- Global memory ----------------------------------------------------- */

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

/* A new block of `bytes` bytes (zeroed with GMEM_ZEROINIT). Returns its
 * handle (1 to 32767, never 0), or 0 when it cannot be made (DOS error 8:
 * no memory, more than 16 MiB, or every handle value in use). A freed handle
 * value is handed out again only after every other value has been. A block
 * of 0 bytes is a live handle without memory: GlobalLock gives NULL for it
 * until GlobalReAlloc gives it bytes. */
ORDXHOST_API uint16_t GlobalAlloc(uint16_t flags, uint32_t bytes);

/* Resizes a block, keeping its contents up to the smaller size; new bytes
 * are zeroed with GMEM_ZEROINIT. Returns the handle (unchanged), or 0 when
 * the handle is unknown or memory runs out (the block is then unchanged).
 * The block's address may change: lock it again afterwards. */
ORDXHOST_API uint16_t GlobalReAlloc(uint16_t handle, uint32_t bytes,
                                    uint16_t flags);

/* The block's address, adding 1 to its lock count; NULL for an unknown
 * handle or a block of 0 bytes. */
ORDXHOST_API void* GlobalLock(uint16_t handle);

/* Takes 1 from the lock count (never below 0). Returns non-zero while the
 * block is still locked, 0 once it is unlocked or the handle is unknown. */
ORDXHOST_API int GlobalUnlock(uint16_t handle);

/* Frees a block, locked or not. Returns 0 on success, the handle when it is
 * unknown. */
ORDXHOST_API uint16_t GlobalFree(uint16_t handle);

/* The size of a block in bytes; 0 for an unknown handle. */
ORDXHOST_API uint32_t GlobalSize(uint16_t handle);

/* The handle of the live block holding `address` (any byte inside it), or 0
 * when no live block holds it. */
ORDXHOST_API uint16_t GlobalHandle(const void* address);

/* ---- Tasks --------------------------------------------------------------- */

/* The calling thread's task: a non-zero value, the process's own task unless
 * SetCurrentTask gave this thread another one. */
ORDXHOST_API uint16_t GetCurrentTask(void);

/* Makes `task` the calling thread's task; 0 returns the thread to the
 * process's own task. */
ORDXHOST_API void SetCurrentTask(uint16_t task);

#ifdef __cplusplus
}
#endif

#endif /* ORDXHOST_H */
