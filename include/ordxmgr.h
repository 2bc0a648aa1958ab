/* ordxmgr.h - the keyed record manager (libordxmgr.so): datasets of records
 * stored under a unique primary key, read back by key or in key order
 * through the primary key or secondary keys, with named notes.
 *
 * Arguments. Strings are host string handles (ordxhost.h). A string passed
 * in is read during the call and never kept or freed. An output string
 * argument is a live variable that the caller made (HostStrNew) and still
 * owns: the export assigns its text in place. A record variable is memory
 * from GlobalLock described by the dataset's layout (see "Record variables"
 * below); it stays the caller's. Numbers passed "by reference" are
 * pointers; a NULL one gives ORD_BAD_PARAMETER_VALUE.
 *
 * Results. Every export returns a 16-bit code (ORD_OK, 0, on success),
 * except ODXRETURNCODE, WEP, ORDXMGR_ORDINAL and ORDXMGR_VERSION. Besides
 * the codes each export lists below, any export that returns a code can
 * give ORD_OUT_OF_MEMORY (memory or another system resource ran out) and
 * ORDX_CODE_UNEXPECTED_FAILURE (a fault of the library).
 *
 * Handles. A dataset handle is honoured only for the task (GetCurrentTask)
 * that opened it; other tasks get ORD_BAD_DATASET_NUMBER. Every export that
 * takes one answers ORD_BAD_PARAMETER_VALUE for a NULL pointer and
 * ORD_BAD_DATASET_NUMBER for a handle the calling task has not open. When an
 * open dataset cannot be made ready for a call (a file cannot be reopened,
 * the page map cannot be read), the call gives that reason: ORD_DOS_ERROR,
 * ORD_DISK_ERROR, ORD_BAD_FILE, ORD_OUT_OF_MEMORY, ORDX_CODE_ATTACH_FAILED
 * or ORDX_CODE_ATTACH_STATUS_UNREADABLE ("the attach codes" below). Calls
 * that change a dataset write back at their end; a failed write gives
 * ORD_DISK_ERROR (or ORD_DOS_ERROR, ORDX_CODE_PAGE_MAP_INCONSISTENT) when
 * the call itself succeeded ("the write-back codes" below).
 *
 * A dataset whose files are damaged can give ORD_DISK_ERROR,
 * ORD_DATA_VALIDITY_CHECK, ORD_SEQUENCE_ERROR and the ORDX_CODE_ codes of
 * the page engine (101 to 333, 1014, 2000 + n) from any call that reads
 * records ("the engine codes" below).
 *
 * Threads. The library keeps its own state (handle table, datasets) under
 * one lock: its exports run one at a time, whichever thread calls them
 * (ODXBREAK and the engine entry points excepted). See ordxhost.h.
 *
 * Record variables. A dataset's layout text (ODXCREATE) lists its fields;
 * blanks and commas separate them:
 *   %  16-bit integer (2 bytes)      &  32-bit integer (4 bytes)
 *   !  32-bit real (4 bytes)         #  64-bit real (8 bytes)
 *   @  currency: signed 64-bit count of ten-thousandths (8 bytes)
 *   $  a string: a 4-byte host string handle (0 for no string)
 *   $*n  a string of at most n bytes, held inline in n bytes, blank-padded
 *   Xm before a `$` field (m from 1) or X before a `$*n` field makes that
 *      field a secondary key whose values hold at most m (or n) bytes
 *      (x as well when a dataset is created).
 * A record variable holds the fields back to back in layout order, without
 * padding, numbers little-endian, and must lie wholly inside one live
 * global memory block. A secondary key is numbered after its field: the
 * key of field n is key number n; key number 0 is the primary key.
 *
 * Both libraries export WEP: a program that loads both reaches each one's
 * WEP through dlsym on that library's handle or through its ordinal lookup. */
#ifndef ORDXMGR_H
#define ORDXMGR_H

#include <stdint.h>

#include "ordxhost.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORDXMGR_BUILDING)
#define ORDXMGR_API __attribute__((visibility("default")))
#else
#define ORDXMGR_API
#endif

/* ---- Return codes -------------------------------------------------------
 * The named codes. ODXRETURNCODE gives their names; other values are the
 * ORDX_CODE_ codes below, which it names "ORD_OTHER_ERROR (n)". */
#define ORD_OK 0
#define ORD_NOT_FOUND 1            /* no such key or note; no further key */
#define ORD_UPDATE_VIOLATION 2     /* add of a stored key, replace of none */
#define ORD_ACCESS_DENIED 3        /* open elsewhere; may not be written */
#define ORD_BAD_DATASET_NUMBER 4   /* handle not open for this task */
#define ORD_BAD_FORMAT 5           /* layout or string argument unusable */
#define ORD_INVALID_KEY 6          /* empty, too long, 00h or 01h inside */
#define ORD_BAD_PARAMETER_VALUE 7  /* number argument out of range or NULL */
#define ORD_BAD_FILE 8             /* header or page map unusable */
#define ORD_ALREADY_EXISTS 9       /* create over a dataset; layout twice */
#define ORD_NO_ROOM 10             /* notes area full */
#define ORD_DISK_FULL 11           /* no room on disk or in the page map */
#define ORD_OUT_OF_MEMORY 12       /* memory or a host string */
#define ORD_DOS_ERROR 13           /* a file cannot be made, opened, deleted */
#define ORD_DISK_ERROR 14          /* seek, read or write failed */
#define ORD_DATA_VALIDITY_CHECK 15 /* a page failed validation */
#define ORD_INVALID_SECONDARY_KEY 16 /* a secondary key value is unusable */
#define ORD_SEQUENCE_ERROR 17        /* keys out of order while stepping */
#define ORD_OUT_OF_FILE_HANDLES 18   /* too many open files */

/* ---- Other codes that reach the host -------------------------------------
 * Conditions found below the exports and passed up unchanged. Most mean a
 * damaged dataset or a record or string variable the library cannot use;
 * each export's comment names the ones it gives for a cause of the host's. */
#define ORDX_CODE_NO_CURSOR_FOR_NEXT 101     /* step forwards: no cursor */
#define ORDX_CODE_NO_CURSOR_FOR_PREVIOUS 102 /* step backwards: no cursor */
#define ORDX_CODE_NO_CURSOR_FOR_CURRENT 103  /* entry at cursor: no cursor */
#define ORDX_CODE_KEY_LEAVES_NO_ROOM 105  /* key so long no data fits a page */
#define ORDX_CODE_SPLIT_WITHOUT_CURSOR 111   /* page split found no cursor */
#define ORDX_CODE_ENTRY_DOES_NOT_FIT 222  /* page still full after a split */
#define ORDX_CODE_DELIVERY_FROM_MIDDLE 321 /* record read from a middle piece */
#define ORDX_CODE_FRAGMENT_CHAIN_BROKEN 333 /* a record's pieces are broken */
#define ORDX_CODE_SECONDARY_WITHOUT_RECORD 345 /* secondary key, no record */
#define ORDX_CODE_DELETE_SECONDARY_FAILED 346 /* delete: index keys remain */
#define ORDX_CODE_DELETE_PRIMARY_FAILED 347 /* delete: index keys gone, record
                                               kept */
#define ORDX_CODE_PUT_SECONDARY_FAILED 348 /* put: the secondary index could
                                              not be updated; the call is
                                              undone, nothing changes; see
                                              "A full dataset" below */
#define ORDX_CODE_NO_MULTI_FRAGMENT_TARGET 444 /* engine find/step: NULL
                                                  record handle pointer */
#define ORDX_CODE_RECORD_ADDRESS_UNUSABLE 456 /* record variable NULL or in
                                                 no live memory block */
#define ORDX_CODE_FIELD_PAST_RECORD_END 501 /* secondary field past the
                                               stored record's end */
#define ORDX_CODE_STORED_RECORD_TRUNCATED 502 /* stored record ends inside a
                                                 field */
#define ORDX_CODE_RECORD_BLOCK_UNUSABLE 555 /* record data block missing or
                                               not lockable */
#define ORDX_CODE_RECORD_TOO_LARGE 666 /* record data over 65,499 bytes */
#define ORDX_CODE_ATTACH_STATUS_UNREADABLE 885 /* attach failed; its reason
                                                  cannot be read */
#define ORDX_CODE_FIRST_ATTACH_BLOCK_LOCKED 886 /* open: first attach failed,
                                                   block not lockable */
#define ORDX_CODE_FIRST_ATTACH_NO_STATUS 887 /* open: first attach failed
                                                without a reason */
#define ORDX_CODE_ATTACH_FAILED 888 /* attach failed without a reason */
/* Open: physical page 1 disagrees with first-key slot 1. The code is the
 * base + 1 data seek failed, 2 short data read, 3 used length outside 10 to
 * the page size, 4 first-key seek failed, 5 short first-key read,
 * 6 fragment numbers differ. */
#define ORDX_CODE_FIRST_PAGE_CHECK_BASE 1000
#define ORDX_CODE_PAGE_MAP_INCONSISTENT 1014 /* page map entry or position
                                                unusable */
#define ORDX_CODE_NO_ONE_FRAGMENT_TARGET 1234 /* engine find/step: NULL
                                                 record handle pointer */
/* A page read from the data file failed validation twice; the code is the
 * base + the fault: 1 entry length, 2 key length, 3 entry past the page's
 * end, 5 used length, 8 a reserved word that is not 0, 9 a first key out
 * of its place among the pages. */
#define ORDX_CODE_PAGE_VALIDATION_BASE 2000
#define ORDX_CODE_STEPPING_KEY_OUTPUT_MISSING 3030 /* ODXGET next, previous,
                                                      current: key_found 0 */
#define ORDX_CODE_EXACT_KEY_OUTPUT_MISSING 3031 /* ODXGET equal: key_found
                                                   0 */
#define ORDX_CODE_PRIMARY_KEY_OUTPUT_MISSING 3032 /* ODXGET: primary_key 0 */
#define ORDX_CODE_ENCODE_OUTPUT_MISSING 3034 /* ODXENCODE: output 0 */
/* A fault of the library stopped the call (an unexpected C++ exception,
 * caught at the export's edge). The dataset stays open and its handle
 * valid, in whatever state the call reached; closing it is the safe next
 * step. */
#define ORDX_CODE_UNEXPECTED_FAILURE 9999

/* ---- A full dataset -------------------------------------------------------
 * The limits. At every page size a record holds at most 65,499 bytes
 * encoded (more gives ORDX_CODE_RECORD_TOO_LARGE) and a primary key at most
 * 252 bytes (a first-key slot keeps three of its 255 bytes). A dataset
 * holds at most 16,379 pages, the slots of its page map, so the page size
 * chosen at ODXCREATEEX sets its largest data file, 16,379 x the page size:
 *     page size   1024     2048     4096     8192      16384     32768
 *     largest     16 MiB   32 MiB   64 MiB   128 MiB   256 MiB   512 MiB
 * (each a little under: 16,379 x 1,024 is 16,772,096 bytes).
 *
 * A put that needs a page past the last slot is refused and changes
 * nothing: with ORD_DISK_FULL when its record needs the page, with
 * ORDX_CODE_PUT_SECONDARY_FAILED when the record fits but the index key of
 * a secondary key needs it. Both codes have other causes, so every ODXPUT
 * leaves in the dataset's saved error word what it ran out of, which
 * ODXEXTENDEDERROR with the dataset's handle reports (and clears): one of
 * the two values below after ORD_DISK_FULL, or after
 * ORDX_CODE_PUT_SECONDARY_FAILED when a page was wanted; 0 after any other
 * result. Read it right after the put. A dataset with every page taken
 * still takes a new record that fits beside the keys of its page, but no
 * replace: a replace makes sure of a page for every piece of the new
 * record before it deletes the old one. More room takes pages freed (a
 * delete gives back the pages it empties) or the records moved to a
 * dataset with larger pages. */
#define ORD_DETAIL_DATASET_FULL 1100 /* no page slot left for the put: the
                                        dataset is full (not a DOS error) */
#define ORD_DETAIL_DISK_FULL 39      /* the disk holding the dataset has no
                                        room (the DOS error of a full disk) */

/* ---- Open diagnostic ------------------------------------------------------
 * One word for the whole library (not per thread or task) that ODXOPEN and
 * ODXCREATE (which opens the new dataset once) set step by step, the last
 * step winning, and that ODXEXTENDEDERROR with handle 0 reports and resets
 * to 0. After a successful open it holds ORD_DIAG_LOCK_PROBE_BASE + the
 * probe, usually 101. Read it right after the failed call: another thread's
 * open replaces it. */
#define ORD_DIAG_NO_FULL_PATH 201     /* the name gives no full path */
#define ORD_DIAG_DATA_MISSING_BASE 1000 /* + the DOS error of the data file's
                                           probe: 1002 no such file */
#define ORD_DIAG_LOCK_FILE_NOT_MADE 8 /* the lock file cannot be made */
/* The files were reached; + the byte-range lock probe on the map file:
 * 0 cannot open (or remote without locking), 1 locking works, 2 byte 0
 * locked by someone else, 3 local file system without range locks. */
#define ORD_DIAG_LOCK_PROBE_BASE 100
#define ORD_DIAG_LOCK_FILE_HELD 4     /* the dataset is open elsewhere */
#define ORD_DIAG_LOCK_FILE_LINKED 209 /* the lock file's name is a symbolic
                                         link, never followed (the open or
                                         create gives ORD_DOS_ERROR) */
#define ORD_DIAG_NO_DRIVE 5           /* the lock file's drive is unknown */
#define ORD_DIAG_MAP_OPEN_BASE 9000   /* + the DOS error opening the map file */
#define ORD_DIAG_REOPEN_DATA 202      /* attach: data file cannot be reopened */
#define ORD_DIAG_REOPEN_MAP 203       /* attach: map file cannot be reopened */
#define ORD_DIAG_LOG_REPLAY 204       /* the log a crash left cannot be replayed
                                         (the open gives 14; it stays) */
/* A log NAME.OXJ that does not belong to the files beside it: each log
 * names the state of the files it starts from, and is replayed only onto
 * those files (or onto files part-way through its own checkpoint). The
 * open gives ORD_BAD_FILE and changes no file, the log included; the
 * diagnostic says what the headers tell of it. `ordx recover NAME
 * --discard-log --yes` sets the log aside so the files open as they are. */
#define ORD_DIAG_LOG_OTHER_DATASET 205 /* the log of another dataset */
#define ORD_DIAG_LOG_OLDER 206        /* a log older than the files */
#define ORD_DIAG_LOG_NEWER 207        /* a log newer than the files (the
                                         files are an older copy) */
#define ORD_DIAG_LOG_NO_ROOM 208      /* no room on the disk to replay the
                                         log (the open gives ORD_DISK_FULL;
                                         free space or move the files) */
#define ORD_DIAG_LOG_LINKED 210       /* the log's name is a symbolic link,
                                         never followed (the open gives
                                         ORD_DOS_ERROR; nothing is changed) */
/* A swap a compaction committed (see ODXCOMPACT), which the open was to
 * finish. */
#define ORD_DIAG_SWAP_LINKED 220      /* the swap record or a new file is a
                                         symbolic link, never followed (the
                                         open gives ORD_DOS_ERROR; nothing
                                         is changed) */
#define ORD_DIAG_SWAP_MISMATCH 221    /* a new file's length is not the one
                                         the swap record names (the open
                                         gives ORD_BAD_FILE; nothing is
                                         changed) */
#define ORD_DIAG_SWAP_FAILED 222      /* the swap record cannot be read, or
                                         a rename, delete or directory
                                         commit failed (ORD_DISK_ERROR or
                                         ORD_DOS_ERROR; the next open tries
                                         again) */
#define ORD_DIAG_UNDO_DATA_CLOSED 6   /* failed attach: data file not open */
#define ORD_DIAG_UNDO_MAP_CLOSED 7    /* failed attach: map file not open */

/* ---- ODXGET flags: one search mode | one condition | one result part ---- */
#define ORD_GET_EQUAL 1           /* find the key given (also mode 0) */
#define ORD_GET_NEXT 2            /* first key after the key's position */
#define ORD_GET_PREVIOUS 4        /* last key before the key's position */
#define ORD_GET_CURRENT 8         /* the key at the key's position again */
#define ORD_IF_ANY 16             /* no condition (also condition 0) */
#define ORD_IF_EQUAL 32           /* key found equals the key given */
#define ORD_IF_PREFIX 64          /* key found begins with the key given */
#define ORD_IF_NOT_EQUAL 128      /* key found differs from the key given */
#define ORD_IF_LESS 256           /* key found sorts before the key given */
#define ORD_IF_GREATER 512        /* key found sorts after the key given */
#define ORD_IF_LESS_EQUAL 1024    /* key found sorts before or equals it */
#define ORD_IF_GREATER_EQUAL 2048 /* key found sorts after or equals it */
#define ORD_WITH_RECORD 4096      /* also decode the record (also part 0) */
#define ORD_KEY_ONLY 8192         /* keys only; the record is not touched */

/* ---- ODXPUT modes -------------------------------------------------------- */
#define ORD_PUT_ANY 0     /* add, or replace the record under the key */
#define ORD_PUT_ADD 1     /* add only: the key must not exist */
#define ORD_PUT_REPLACE 2 /* replace only: the key must exist */

/* ---- ODXINFO information record (24 bytes, little-endian) --------------- */
#define ORD_INFO_RECORDS 0        /* int32: records stored */
#define ORD_INFO_PAGES_IN_USE 4   /* int16 */
#define ORD_INFO_FREE_PAGES 6     /* int16 */
#define ORD_INFO_KEY_LENGTH 8     /* int16: primary key length (at most 252) */
#define ORD_INFO_PAGE_SIZE 10     /* 16 bits: read them unsigned (32768) */
#define ORD_INFO_RESERVED 12      /* int16: always 0 */
#define ORD_INFO_INITIAL_PAGES 14 /* int16 */
#define ORD_INFO_GROWTH_PAGES 16  /* int16 */
#define ORD_INFO_FREE_NOTE_BYTES 18 /* int16 */
#define ORD_INFO_LAYOUT 20          /* HSTR: the record layout text */
#define ORD_INFO_SIZE 24

/* ---- Library ------------------------------------------------------------ */

/* The unload entry: closes the calling task's open datasets, drops every
 * other entry of the handle table (those datasets stay open until the
 * library is unloaded or the process exits), and returns 1. `exit_type`
 * is ignored. */
ORDXMGR_API int16_t WEP(int16_t exit_type);

/* The function at `ordinal` of the export table (named or ordinal-only; the
 * ORDXMGR_ORD_ constants below), or NULL when there is none. Cast it to the
 * function's type. The pointer stays valid while the library is loaded. */
ORDXMGR_API void* ORDXMGR_ORDINAL(int ordinal);

/* The version number this libordxmgr.so was built with (ORDX_VERSION_NUMBER
 * of its headers, ordxhost.h). Takes no lock; never fails. */
ORDXMGR_API int32_t ORDXMGR_VERSION(void);

/* ---- Datasets ------------------------------------------------------------ */

/* Creates the files of a new dataset at `path` with primary keys of 1 to
 * `*key_length` (1..255) bytes and the record layout text `layout` (1 to
 * 250 characters, required); the dataset is left closed. A first-key slot
 * holds at most 255 bytes, three of them its own, so the longest key the
 * dataset stores is 252 bytes: a `*key_length` of 253 to 255 is accepted
 * but gives the same dataset as 252 (ODXINFO reports 252). The files are
 * `path` with its extension replaced by .OXD, .OXF and .OXM. The create
 * opens the new dataset once, so it sets the open diagnostic.
 * Returns ORD_OK; ORD_BAD_PARAMETER_VALUE (`key_length` NULL or outside
 * 1..255); ORD_ALREADY_EXISTS (the data file exists: nothing is touched);
 * ORD_BAD_FORMAT (layout 0, empty, longer than 250 characters, unreadable,
 * or outside the layout grammar and its limits: at most 250 fields, 80
 * secondary keys, a key field no later than field 157, the longest
 * secondary value m with m + min(key length + 3, 255) <= 256, a record
 * variable of at most 16 MiB, the largest memory block: `$*4294967297` is
 * refused, never cut);
 * ORD_DOS_ERROR (`path` unreadable, 4096 bytes or longer, or giving no
 * full path; a file, the lock file included, cannot be made; the lock
 * file is a symbolic link: ORD_DIAG_LOCK_FILE_LINKED; the directory's new
 * entries cannot be committed to the disk); ORD_DISK_FULL
 * (too little free space in the directory, or a
 * write of the data or map file failed); ORD_DISK_ERROR (a first-key write
 * failed, or a file cannot be forced to the disk);
 * ORD_OUT_OF_FILE_HANDLES (the system ran out of file handles);
 * ORD_ACCESS_DENIED (someone holds the new dataset's lock file); or a code
 * of the open (see ODXOPEN). It returns ORD_OK only once the files and
 * their directory entries are forced to the disk (not with ORDX_SYNC=off),
 * and it holds the lock file while it works, so no open or kill meets the
 * dataset half made. After a failure no file of the dataset that
 * this call made is left. */
ORDXMGR_API int16_t ODXCREATE(HSTR path, const int16_t* key_length,
                              HSTR layout);

/* ODXCREATE with the size of the new dataset's pages: `*page_size` is a
 * power of two from 1024 to 32768 (ODXCREATE gives 2048, and its datasets
 * stay byte for byte as they were). Checks and codes are ODXCREATE's, and
 * ORD_BAD_PARAMETER_VALUE also for a NULL `page_size` or a size that is not
 * such a power of two (nothing is made then). Every other call works on
 * the dataset alike at any page size. The page size sets the largest the
 * dataset can grow, 16,379 pages of it; "A full dataset" above gives the
 * limits at each size. */
ORDXMGR_API int16_t ODXCREATEEX(HSTR path, const int16_t* key_length,
                                HSTR layout, const int32_t* page_size);

/* Rewrites the closed dataset at `path` with its pages filled, in key
 * order, so that it takes less room and has room again for more records:
 * every record and secondary key, the notes (the layout among them), the
 * key length and the record count stay as they were; the pages are
 * `*page_size` bytes, a power of two from 1024 to 32768, or the dataset's
 * own size for 0. The dataset is held deny-all while it is rewritten, as
 * an open holds it (a log a crash left is replayed first). The new files
 * are built beside the old as `path` with .NXD, .NXF and .NXM, forced to
 * the disk, and then replace the dataset's in one step that a crash or a
 * power loss cannot cut: a swap record NAME.OXC, forced before the files
 * are renamed, commits it, and the next ODXOPEN (or ODXCOMPACT) finishes a
 * swap a crash interrupted. Before that record is on the disk the old
 * dataset stays whole; from then on the new one is whole. Returns ORD_OK
 * once the new files have replaced the old (not forced with
 * ORDX_SYNC=off); ORD_BAD_PARAMETER_VALUE (`page_size` NULL or not such a
 * size: nothing done); ORD_ACCESS_DENIED (the dataset is open, by this or
 * any task or process: nothing done); ORD_DOS_ERROR (no dataset at `path`,
 * or a code of ODXOPEN's; a file of the dataset, or a name of the new
 * files or the swap record, is a symbolic link, never followed: nothing
 * done; a leftover new file cannot be deleted; a rename or directory
 * commit failed after the commit, which the next open finishes);
 * ORD_DISK_FULL (no room on the disk, or in the page map at the new page
 * size: nothing done); ORD_DISK_ERROR (a write or a commit to the disk
 * failed: nothing done); ORD_OUT_OF_MEMORY; ORDX_CODE_FRAGMENT_CHAIN_BROKEN
 * and the other engine codes of a damaged dataset, which is not rewritten;
 * any other code of ODXOPEN. Every failure before the commit deletes the
 * new files. */
ORDXMGR_API int16_t ODXCOMPACT(HSTR path, const int32_t* page_size);

/* Deletes the files of the dataset at `path` (refused while it is open).
 * Returns ORD_OK; ORD_ACCESS_DENIED (the dataset is open, by this or any
 * task or process: nothing is deleted); ORD_DOS_ERROR (`path` empty,
 * unreadable, too long or giving no full path; or a file cannot be
 * deleted, a missing one included: the others are still deleted; or the
 * directory's entries cannot then be committed to the disk; or the lock
 * file's name is a symbolic link, never followed: nothing is deleted);
 * ORD_OUT_OF_FILE_HANDLES. */
ORDXMGR_API int16_t ODXKILL(HSTR path);

/* Opens the dataset at `path` for the calling task and writes its handle to
 * `*dataset`; the files are held, deny all, until ODXCLOSE. An older header
 * is upgraded on disk before the call returns, and a compaction's swap or
 * a log that a crash cut short is finished first (see ODXCOMPACT and the
 * ORD_DIAG_SWAP_ and ORD_DIAG_LOG_ diagnostics). Returns ORD_OK;
 * ORD_BAD_PARAMETER_VALUE (`dataset` NULL); ORD_DOS_ERROR (`path`
 * unreadable or too long; no full path, the data file missing, the lock
 * file cannot be made or is a symbolic link, or the map file cannot be
 * opened, or a compaction's swap record or new file is a symbolic link or
 * its swap cannot be finished: the open diagnostic says which);
 * ORD_ACCESS_DENIED (the dataset
 * is open elsewhere, by this or another task or process; also a map file
 * that cannot even be opened for reading, a missing one included:
 * ORD_DIAG_LOCK_PROBE_BASE + 0, or one that went under the open, as a
 * kill's or a create's files come and go: try again);
 * ORD_OUT_OF_FILE_HANDLES
 * (the system ran out of file handles, or the handle table's 60 entries
 * are in use: close another dataset); ORD_DISK_ERROR (the header or the map
 * file's size cannot be read, or a log a crash left cannot be replayed:
 * ORD_DIAG_LOG_REPLAY); ORD_DISK_FULL (no room to replay the log:
 * ORD_DIAG_LOG_NO_ROOM); ORD_BAD_FILE (header or page map unusable, or a
 * log that does not belong to the files: ORD_DIAG_LOG_OTHER_DATASET,
 * ORD_DIAG_LOG_OLDER, ORD_DIAG_LOG_NEWER; or a compaction's new file that
 * is not the swap record's: ORD_DIAG_SWAP_MISMATCH);
 * ORD_BAD_FORMAT (the layout note is unusable);
 * ORDX_CODE_FIRST_PAGE_CHECK_BASE + 1..6; ORDX_CODE_FIRST_ATTACH_BLOCK_LOCKED,
 * ORDX_CODE_FIRST_ATTACH_NO_STATUS; the attach codes; the engine codes of
 * the first page. After a failure nothing stays open and `*dataset` is
 * unchanged. */
ORDXMGR_API int16_t ODXOPEN(HSTR path, int16_t* dataset);

/* Writes back what the dataset holds in memory (nothing when nothing
 * changed), then commits the dataset's files to the disk, so that every
 * call that returned before survives a power loss (not with ORDX_SYNC=off
 * in the environment, which skips the commits). Puts, deletes and note
 * writes commit nothing by themselves. Returns ORD_OK;
 * ORD_BAD_DATASET_NUMBER (also when the dataset cannot be made ready);
 * ORD_ACCESS_DENIED (not writable); ORD_DISK_ERROR (a commit failed); the
 * write-back codes.
 *
 * The write-back codes, of every changing call: ORD_DISK_FULL (no room on
 * the disk for the call's log record or for what the files reach with it:
 * nothing changed); ORD_DOS_ERROR (the log NAME.OXJ cannot be made because
 * its name is taken, by a symbolic link or another file: nothing changed);
 * ORD_DISK_ERROR (a write failed, or the dataset has failed). A failed
 * write or sync of a flush or of a checkpoint leaves the dataset failed:
 * what the disk holds can no longer be known, so every later changing
 * call and flush gives ORD_DISK_ERROR until the close, reads go on, and
 * the log keeps every call that returned ORD_OK for the next open. */
ORDXMGR_API int16_t ODXFLUSH(const int16_t* dataset);

/* Writes everything back, commits the files to the disk as ODXFLUSH does,
 * closes them, deletes the lock file and frees the handle. A close
 * releases: after any result but the handle checks (ORD_BAD_PARAMETER_VALUE,
 * ORD_BAD_DATASET_NUMBER for a handle not open) the handle is gone, with
 * one exception. A failed dataset (see ODXFLUSH) gives ORD_DISK_ERROR and
 * leaves on the disk a log the next open replays; when even that log
 * cannot be written and forced, the dataset holds the only copy of calls
 * that returned ORD_OK, so the close gives ORD_DISK_ERROR and keeps the
 * handle open: close it again once the disk works (the close at process
 * exit is the last try). Returns ORD_OK, or the first failure:
 * ORD_BAD_DATASET_NUMBER (the dataset could not be made ready, so nothing
 * was written); ORD_DISK_ERROR (a commit failed); the write-back codes. */
ORDXMGR_API int16_t ODXCLOSE(const int16_t* dataset);

/* Fills the information record `info` (ORD_INFO_ offsets; 24 bytes that
 * must lie inside one live memory block). The layout field receives the
 * layout text: a live string it holds is assigned in place; when it holds
 * 0 a new string is stored there, which the caller frees with HostStrFree.
 * Returns ORD_OK; ORDX_CODE_RECORD_ADDRESS_UNUSABLE (`info` NULL, in no
 * live block, or fewer than 24 bytes before its block's end: nothing
 * written); with the numbers filled: ORD_NOT_FOUND (no layout note: key
 * length and layout field left as they were), ORD_BAD_FORMAT (the note
 * holds no layout text), ORD_BAD_FILE (damaged notes area),
 * ORD_OUT_OF_MEMORY (the layout text cannot be assigned or made, also for
 * a field holding a handle that names no string); the attach codes; the
 * write-back codes. */
ORDXMGR_API int16_t ODXINFO(const int16_t* dataset, void* info);

/* ---- Records --------------------------------------------------------------
 * Keys are compared with A-Z taken as a-z; a primary key is unique in that
 * order. Keys and secondary values have their blanks normalised (leading
 * and trailing blanks dropped, inner runs made one blank) and may not hold
 * 00h or 01h. A key handle of 0 is the empty key. Each key number keeps its
 * own position, which only ODXGET, ODXBOF and ODXEOF move. */

/* Finds a key of key `*key_number` (0 primary, n the n-th layout field) as
 * `*flags` asks, assigns the key found to `key_found` and its primary key to
 * `primary_key`, and with ORD_WITH_RECORD decodes the record into `record`
 * (NULL allowed with ORD_KEY_ONLY).
 *   ORD_GET_EQUAL searches for `key` (a secondary key: the first record
 *   holding that value); `key_found` receives `key` as given, blanks
 *   normalised. The other modes step from the key's position, `key` serving
 *   only the condition; `key_found` receives the key stored (for a
 *   secondary key its value). A search that finds nothing moves the
 *   position: after the last key (next), before the first (previous), or
 *   to `key` (equal), from where a next search goes on.
 * `key_found` and `primary_key` are live variables of the caller's. Decoding
 * a record frees the string each `$` field held and stores a new one (0 for
 * an empty field), which the caller then owns; fields after the end of a
 * shorter stored record are left as they were. Nothing is written to disk.
 * Returns ORD_OK; ORD_NOT_FOUND (no such key, no further key, or the
 * condition fails on the key found: `key_found` is assigned then);
 * ORD_BAD_PARAMETER_VALUE (a NULL argument; flags with a refused part or a
 * condition with ORD_GET_EQUAL; a key number that names no key, or a
 * dataset without layout); ORD_INVALID_KEY (`key` longer than 255 bytes or
 * holding 00h or 01h; with ORD_GET_EQUAL empty or longer than the key
 * allows); ORD_BAD_FORMAT (`key` names no string; decoding: a field past
 * the record variable's block, or an emptied `$` field holding a handle
 * that names no string); ORDX_CODE_STEPPING_KEY_OUTPUT_MISSING,
 * ORDX_CODE_EXACT_KEY_OUTPUT_MISSING, ORDX_CODE_PRIMARY_KEY_OUTPUT_MISSING
 * (`key_found` or `primary_key` is 0); ORD_OUT_OF_MEMORY (an output cannot
 * be assigned; those before it keep their new text);
 * ORDX_CODE_RECORD_ADDRESS_UNUSABLE (`record` NULL or in no live block, with
 * ORD_WITH_RECORD); ORDX_CODE_STORED_RECORD_TRUNCATED;
 * ORDX_CODE_SECONDARY_WITHOUT_RECORD; the attach codes; the engine codes. */
ORDXMGR_API int16_t ODXGET(const int16_t* dataset, const int16_t* key_number,
                           const int16_t* flags, HSTR key, HSTR key_found,
                           HSTR primary_key, void* record);

/* Encodes `record` with the dataset's layout and stores it under `key` as
 * `*mode` (ORD_PUT_) says, keeping the secondary keys in step (an empty
 * secondary value has no index key). Bits 3 to 15 of the mode are ignored.
 * The record variable and its strings are read, never kept or freed.
 * Returns ORD_OK; ORD_UPDATE_VIOLATION (add of a stored key, replace of a
 * missing one); ORD_INVALID_KEY (`key` empty after blank normalisation,
 * longer than the key length, or holding 00h or 01h);
 * ORD_BAD_PARAMETER_VALUE (a NULL argument; a mode with 3, 5, 6 or 7 in its
 * low bits; a dataset without layout); ORD_BAD_FORMAT (`key` names no
 * string; a field past the record variable's block; a `$` field whose
 * handle names no string; an encoded record over 65,499 bytes);
 * ORD_INVALID_SECONDARY_KEY (a secondary value longer than its key allows,
 * measured as given, before its blanks are normalised, or holding 00h or
 * 01h); ORDX_CODE_RECORD_ADDRESS_UNUSABLE (`record` NULL
 * or in no live block); ORD_DISK_FULL (no room on the disk to grow the
 * files, or the record needs a page of a full dataset); ORD_ACCESS_DENIED
 * (the dataset is not writable); ORDX_CODE_KEY_LEAVES_NO_ROOM;
 * ORDX_CODE_PUT_SECONDARY_FAILED (the secondary index cannot be updated,
 * for one because a full dataset has no page for an index key: the record
 * is not stored either);
 * ORDX_CODE_FIELD_PAST_RECORD_END, ORDX_CODE_RECORD_BLOCK_UNUSABLE (also
 * the stored record's block, whose values must leave the index, cannot be
 * used: nothing is written, as ODXDELETE); the attach codes; the engine
 * codes; the write-back codes. A stored record that its layout cannot take
 * apart (damaged) is still replaced: the secondary keys naming it are found
 * by walking the index. A failed put changes nothing. Every put sets the
 * dataset's saved error word (ODXEXTENDEDERROR): after ORD_DISK_FULL and
 * ORDX_CODE_PUT_SECONDARY_FAILED it tells a full dataset from a full disk
 * ("A full dataset" above). */
ORDXMGR_API int16_t ODXPUT(const int16_t* dataset, HSTR key, void* record,
                           const int16_t* mode);

/* Deletes the record under the primary key `key` and its secondary keys.
 * Returns ORD_OK; ORD_NOT_FOUND (no record under the key); ORD_INVALID_KEY
 * (as ODXPUT); ORD_BAD_FORMAT (`key` names no string);
 * ORD_BAD_PARAMETER_VALUE (`dataset` NULL; a dataset without layout);
 * ORD_ACCESS_DENIED (the dataset is not writable); with nothing deleted,
 * ORD_BAD_FORMAT or ORDX_CODE_RECORD_BLOCK_UNUSABLE (the layout or the
 * stored record's block cannot be used); ORDX_CODE_DELETE_SECONDARY_FAILED,
 * ORDX_CODE_DELETE_PRIMARY_FAILED; the attach codes; the engine codes; the
 * write-back codes. A stored record that its layout cannot take apart
 * (damaged: a field past its end, a stored value too long or holding 00h
 * or 01h) is still deleted, with every secondary key that names it, found
 * by walking the index. A failed delete changes nothing. */
ORDXMGR_API int16_t ODXDELETE(const int16_t* dataset, HSTR key);

/* Puts the position of key `*key_number` before its first key. Returns
 * ORD_OK; ORD_BAD_PARAMETER_VALUE (a NULL argument; a key number that names
 * no key, or a dataset without layout: the position is unchanged); the
 * attach codes; the write-back codes. */
ORDXMGR_API int16_t ODXBOF(const int16_t* dataset, const int16_t* key_number);

/* Puts the position of key `*key_number` after its last key. Returns as
 * ODXBOF. */
ORDXMGR_API int16_t ODXEOF(const int16_t* dataset, const int16_t* key_number);

/* ---- Notes ----------------------------------------------------------------
 * Named texts of up to 255 bytes kept in the dataset's header, which holds
 * 1,012 bytes of notes in all (ORD_INFO_FREE_NOTE_BYTES tells what is
 * left). Names are compared with A-Z taken as a-z and have their blanks
 * normalised. The dataset's layout is kept as a note of its own that these
 * calls never reach. Name and value handles are read, never kept; 0 is the
 * empty text. */

/* Adds or replaces the note `name` (blanks normalised) with `value`; an
 * empty value removes it. Returns ORD_OK; ORD_NOT_FOUND (removal of a note
 * that does not exist); ORD_BAD_PARAMETER_VALUE (`dataset` NULL; a name
 * that is empty once normalised, longer than 255 bytes, holding 00h, or
 * the layout note's; a value longer than 255 bytes); ORD_BAD_FORMAT (a
 * non-zero handle that names no string); ORD_NO_ROOM (the notes area is
 * full: nothing changed); ORD_BAD_FILE (damaged notes area);
 * ORD_ACCESS_DENIED (not writable); the attach codes; the write-back
 * codes. */
ORDXMGR_API int16_t ODXWRITENOTE(const int16_t* dataset, HSTR name, HSTR value);

/* Assigns the note `name` to `value`, a live variable of the caller's; an
 * empty name lists the note names, separated by commas. Returns ORD_OK;
 * ORD_NOT_FOUND (no such note, the layout note's name, or no notes to
 * list); ORD_BAD_PARAMETER_VALUE (`dataset` NULL; `value` 0 when there is
 * a text to deliver; a name longer than 255 bytes or holding 00h);
 * ORD_BAD_FORMAT (`name` names no string); ORD_OUT_OF_MEMORY (`value`
 * cannot be assigned, also when it names no string); ORD_BAD_FILE (damaged
 * notes area); the attach codes; the write-back codes. */
ORDXMGR_API int16_t ODXREADNOTE(const int16_t* dataset, HSTR name, HSTR value);

/* ---- Encoding ------------------------------------------------------------
 * Records without a dataset: the bytes a dataset stores for a record. Each
 * field in layout order: a number's bytes as they are; a string's 16-bit
 * length, then its bytes (a `$*n` field without its trailing blanks). The
 * layout is 1 to 255 characters of the record layout grammar; the key
 * marker must be an upper-case X here. A layout whose record variable
 * would pass 16 MiB is refused before the record is looked at, as
 * ODXCREATE refuses it. */

/* Encodes the record variable `record` with `layout` into `output`, a live
 * variable of the caller's (left as it was when the layout names no field).
 * Returns ORD_OK; ORD_BAD_FORMAT (a refused layout; a field past the record
 * variable's block; a `$` field whose handle names no string; more than
 * 65,499 bytes); ORDX_CODE_RECORD_ADDRESS_UNUSABLE (`record` NULL or in no
 * live block); ORDX_CODE_ENCODE_OUTPUT_MISSING (`output` 0);
 * ORD_OUT_OF_MEMORY (`output` cannot be assigned). */
ORDXMGR_API int16_t ODXENCODE(void* record, HSTR layout, HSTR output);

/* Decodes the encoded record `encoded` with `layout` into `record`; the
 * `$` fields change hands as with ODXGET (old strings freed, new ones the
 * caller's), and fields after the end of the data are left as they were.
 * Returns ORD_OK; ORD_BAD_FORMAT (a refused layout; `encoded` unreadable; a
 * field past the record variable's block; an emptied `$` field holding a
 * handle that names no string); ORD_BAD_PARAMETER_VALUE (the data end
 * inside a field, or a fixed string is longer than its field: the fields
 * before it are filled); ORDX_CODE_RECORD_ADDRESS_UNUSABLE;
 * ORD_OUT_OF_MEMORY. */
ORDXMGR_API int16_t ODXDECODE(HSTR encoded, HSTR layout, void* record);

/* ---- Errors -------------------------------------------------------------- */

/* A new string with the name of the code `*code` ("ORD_NOT_FOUND", or
 * "ORD_OTHER_ERROR (n)"); the caller frees it with HostStrFree. 0 when
 * `code` is NULL or the string cannot be made. */
ORDXMGR_API HSTR ODXRETURNCODE(const int16_t* code);

/* With `*dataset` 0: writes the open diagnostic (ORD_DIAG_ values, e.g.
 * 1002 data file missing, 101 opened with byte-range locking) to
 * `*error_word` and resets it to 0. Otherwise writes and clears the
 * dataset's saved error word: what the last ODXPUT ran out of,
 * ORD_DETAIL_DATASET_FULL or ORD_DETAIL_DISK_FULL, or 0 ("A full dataset"
 * above). Returns ORD_OK;
 * ORD_BAD_PARAMETER_VALUE (a NULL argument); ORD_BAD_DATASET_NUMBER. */
ORDXMGR_API int16_t ODXEXTENDEDERROR(const int16_t* dataset,
                                     int16_t* error_word);

/* Does nothing and returns 0; takes no lock. */
ORDXMGR_API int16_t ODXBREAK(void);

/* ---- Ordinals ------------------------------------------------------------ */

#define ORDXMGR_ORD_WEP 1
#define ORDXMGR_ORD_ODXCREATE 2
#define ORDXMGR_ORD_ODXKILL 3
#define ORDXMGR_ORD_ODXOPEN 4
#define ORDXMGR_ORD_ODXCLOSE 5
#define ORDXMGR_ORD_ODXGET 6
#define ORDXMGR_ORD_ODXPUT 7
#define ORDXMGR_ORD_ODXDELETE 8
#define ORDXMGR_ORD_ODXBOF 9
#define ORDXMGR_ORD_ODXEOF 10
#define ORDXMGR_ORD_ODXWRITENOTE 11
#define ORDXMGR_ORD_ODXREADNOTE 12
#define ORDXMGR_ORD_ODXFLUSH 13
#define ORDXMGR_ORD_ODXINFO 14
#define ORDXMGR_ORD_ODXRETURNCODE 15
#define ORDXMGR_ORD_ODXENCODE 16
#define ORDXMGR_ORD_ODXDECODE 17
#define ORDXMGR_ORD_ODXBREAK 18
#define ORDXMGR_ORD_REGION_LOCK 19
#define ORDXMGR_ORD_ENGINE_FIND 20
#define ORDXMGR_ORD_ENGINE_NEXT 21
#define ORDXMGR_ORD_ENGINE_PREVIOUS 22
#define ORDXMGR_ORD_ENGINE_CURRENT 23
#define ORDXMGR_ORD_ENGINE_INSERT 24
#define ORDXMGR_ORD_ENGINE_DELETE 25
#define ORDXMGR_ORD_ENGINE_FIRST 26
#define ORDXMGR_ORD_ENGINE_END 27
#define ORDXMGR_ORD_HANDLE_TABLE_ADD 28
#define ORDXMGR_ORD_HANDLE_TABLE_REMOVE 29
#define ORDXMGR_ORD_HANDLE_TABLE_CONTAINS 30
#define ORDXMGR_ORD_CLOSE_TASK_DATASETS 31
#define ORDXMGR_ORD_ODXEXTENDEDERROR 34
#define ORDXMGR_ORD_OPEN_DIAGNOSTIC 35
#define ORDXMGR_ORD_SET_FILE_LENGTH 37
#define ORDXMGR_ORD_ODXCREATEEX 38
#define ORDXMGR_ORD_ODXCOMPACT 39

/* ---- Functions reached by ordinal only ------------------------------------
 * Types of what ORDXMGR_ORDINAL returns for them. A dataset handle here is
 * passed by value. */

/* 19: locks (operation 0) or unlocks (1) the byte range given as 16-bit
 * halves on the open file `file` (a write lock on a handle open for
 * writing, a read lock on a read-only one); 0 or the DOS error (33 a
 * conflicting lock, 1 no range locks on the file system, 6 bad handle). */
typedef uint16_t (*OrdxRegionLockFn)(uint16_t file, uint16_t offset_high,
                                     uint16_t offset_low, uint16_t length_high,
                                     uint16_t length_low, uint16_t operation);

/* Engine entry points (20 to 27). They take no lock and check nothing of
 * what a caller passes: `control_block` must be an attached dataset control
 * block that stays attached for the call, which only the library itself,
 * tools linked to its internals and tests can provide. Keys are
 * NUL-terminated; a key buffer holds 256 bytes. A record handle written is
 * a record data block (a global block: 16-bit length, then the data) that
 * the caller frees with GlobalFree, 0 for a record without data. Each
 * returns 0, ORD_NOT_FOUND, or a code of the page engine (the engine codes,
 * ORDX_CODE_NO_ONE_FRAGMENT_TARGET and ORDX_CODE_NO_MULTI_FRAGMENT_TARGET
 * for a NULL `record_handle`, ORD_DISK_FULL and ORD_UPDATE_VIOLATION for an
 * insert). */

/* 20: finds the record under `key` and delivers its data. */
typedef int16_t (*OrdxEngineFindFn)(void* control_block, const char* key,
                                    int16_t* record_handle);
/* 21, 22, 23: the next record, the previous record, the record at the
 * cursor; its key goes to `key_buffer`. */
typedef int16_t (*OrdxEngineStepFn)(void* control_block, char* key_buffer,
                                    int16_t* record_handle);
/* 24: stores the data block `*record_handle` (0 for none; it stays the
 * caller's) under `key` as `*mode` (0 any, 1 add, 2 replace) says. */
typedef int16_t (*OrdxEngineInsertFn)(void* control_block, const char* key,
                                      const int16_t* record_handle,
                                      const int16_t* mode);
/* 25: deletes the record under `key`. */
typedef int16_t (*OrdxEngineDeleteFn)(void* control_block, const char* key);
/* 26, 27: places the cursor before the first record / after the last. */
typedef int16_t (*OrdxEnginePlaceFn)(void* control_block);

/* 37: sets the length of the open file `file` (a valid file handle of the
 * platform); 0 or the DOS error of the failed step. */
typedef int16_t (*OrdxSetFileLengthFn)(uint16_t file, uint32_t length);

/* 28, 29, 30: handle table of the calling task. Add: 0, or 1 when the table
 * (60 entries) is full. Remove: 0, or 1 when not found. Contains: 1 when
 * present for the calling task, else 0. */
typedef int16_t (*OrdxHandleTableFn)(uint16_t dataset);

/* 31: closes the calling task's datasets and empties the handle table
 * (other tasks' entries are dropped unclosed); 0, or the code of a failed
 * close plus the number of other tasks' entries met after it. */
typedef int16_t (*OrdxCloseTaskDatasetsFn)(void);

/* 35: with `set_flag` non-zero stores `value` as the open diagnostic and
 * returns it; with 0 returns the stored value. Takes no lock. */
typedef int16_t (*OrdxOpenDiagnosticFn)(int16_t set_flag, int16_t value);

#ifdef __cplusplus
}
#endif

#endif /* ORDXMGR_H */
