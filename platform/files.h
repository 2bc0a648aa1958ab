/* platform/files.h - the Windows file functions, over POSIX file descriptors.
 * Part of the platform layer: the only code that talks to the OS.
 *
 * Handles are non-zero 16-bit numbers (1 to 32767) mapped to descriptors;
 * -1 (HFILE_ERROR) reports failure and the DOS extended error of the calling
 * thread (dos.h) then says why. Share modes are open-file-description locks,
 * so they hold between two opens in one process as between processes. Each
 * handle has its own position, kept by the platform: a seek makes no
 * system call, and a read or write is one positional transfer. */
#ifndef ORDX_PLATFORM_FILES_H
#define ORDX_PLATFORM_FILES_H

#include <stdint.h>

#include "include/ordxhost.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int HFILE;
#define HFILE_ERROR (-1)

/* The longest path, NUL included, that any path buffer holds. A longer name
 * is refused, never cut. */
#define ORDX_PATH_MAX 4096

/* Open modes (the mode word of _lopen and OpenFile). */
#define OF_READ 0x0000
#define OF_READWRITE 0x0002
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200

/* The OpenFile work structure: the full path name starts at byte 8. */
typedef struct OFSTRUCT {
  uint8_t cBytes;
  uint8_t fFixedDisk;
  uint16_t nErrCode;
  uint8_t reserved[4];
  char szPathName[ORDX_PATH_MAX];
} OFSTRUCT;

/* Opens an existing file. Modes: 0x12 read/write deny all, 0x40 read only
 * deny none, 2 read/write deny none (0 read only deny none). Returns the
 * handle, or -1: 2 no file, 3 no directory, 4 too many open files, 5 access
 * denied or not a regular file, 32 the share mode conflicts with another
 * open of the file, 31 a mode not offered (deny read, deny write). */
ORDXHOST_API HFILE _lopen(const char* path, int mode);

/* Creates a file, or truncates an existing one, open read/write deny none.
 * `attribute` must be 0 (a normal file). Returns the handle or -1; a file
 * that another handle holds deny-all is not truncated (32). */
ORDXHOST_API HFILE _lcreat(const char* path, int attribute);

/* _lopen that never follows a symbolic link at the name: a file reached
 * only through one is not opened. Same modes and results as _lopen, and
 * -1 with 681 (DOS_ERROR_STOPPED_ON_SYMLINK) when `path` names a symbolic
 * link, dangling or not. A fault hook counts it as an _lopen. */
ORDXHOST_API HFILE DosOpenNoFollow(const char* path, int mode);

/* Makes a new, empty file, open read/write deny none; never an existing
 * one: -1 with 80 (file exists) when `path` names anything already, a
 * symbolic link included (dangling or not; nothing is made where it
 * points). Other failures as _lopen's (2, 3, 4, 5, 32 when another open
 * took the new file deny-all before this one held it: the file then
 * stays). Returns the handle. A fault hook counts it as an _lcreat; the
 * file observer is told of the create. */
ORDXHOST_API HFILE DosCreateNew(const char* path);

/* Moves the position: origin 0 from the start, 1 from the current position,
 * 2 from the end. Returns the new position, or -1 (6 bad handle, 31 a
 * position below 0 or above 0x7FFFFFFF). */
ORDXHOST_API int32_t _llseek(HFILE file, int32_t offset, int origin);

/* Reads up to `count` bytes at the position. Returns the count read (short
 * at the end of the file), or 0xFFFF on failure (so a full read of 65,535
 * bytes looks like a failure unless the caller asked for exactly that). */
ORDXHOST_API uint16_t _lread(HFILE file, void* buffer, uint16_t count);

/* Writes `count` bytes at the position. A count of 0 sets the file's length
 * to the position (shorter or longer). Returns the count written, or 0xFFFF
 * on failure (39 when the disk is full). */
ORDXHOST_API uint16_t _lwrite(HFILE file, const void* buffer, uint16_t count);

/* _lread and _lwrite with 32-bit counts (0 to 0x7FFFFFFF; a count of 0
 * writes sets the length as _lwrite's does). Return the count moved, or -1
 * (31 for a negative count). */
ORDXHOST_API int32_t _hread(HFILE file, void* buffer, int32_t count);
ORDXHOST_API int32_t _hwrite(HFILE file, const void* buffer, int32_t count);

/* Closes a handle, dropping its share mode and byte-range locks. Returns 0,
 * or -1 (6) for a handle that is not open. */
ORDXHOST_API HFILE _lclose(HFILE file);

/* OpenFile with one of three styles:
 *  - an open mode (0x12, 0x40, 2): as _lopen; `of->szPathName` gets the full
 *    path;
 *  - OF_PARSE: only builds the full path into `of->szPathName` (a relative
 *    name is joined to the current directory; letter case kept); returns 0,
 *    or -1 when the result would not fit ORDX_PATH_MAX;
 *  - OF_DELETE: deletes the file; returns 0, or -1 with 32 when any handle
 *    holds it open (deny-all or deny-none alike), 2 or 3
 *    when it is missing.
 * `of` may not be NULL. */
ORDXHOST_API HFILE OpenFile(const char* path, OFSTRUCT* of, uint16_t style);

#ifdef __cplusplus
}
#endif

#endif /* ORDX_PLATFORM_FILES_H */
