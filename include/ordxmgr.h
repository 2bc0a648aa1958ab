/* ordxmgr.h - the keyed record manager (libordxmgr.so): datasets of records
 * stored under a unique primary key, read back by key or in key order
 * through the primary key or secondary keys, with named notes.
 *
 * Strings are host string handles (ordxhost.h), read and never kept; an
 * output string argument is a live variable that the export assigns. A
 * record variable is memory from GlobalLock described by the dataset's
 * layout. Numbers passed "by reference" are pointers; a NULL one gives
 * ORD_BAD_PARAMETER_VALUE. Every export returns a 16-bit code (0 success),
 * except ODXRETURNCODE. A dataset handle is honoured only for the task
 * (GetCurrentTask) that opened it; others get ORD_BAD_DATASET_NUMBER.
 * Exports run one at a time (ODXBREAK and the engine entry points excepted).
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
 * Other values are internal conditions passed up unchanged; ODXRETURNCODE
 * names them "ORD_OTHER_ERROR (n)". */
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
#define ORD_INFO_PAGE_SIZE 10     /* int16 */
#define ORD_INFO_RESERVED 12      /* int16: always 0 */
#define ORD_INFO_INITIAL_PAGES 14 /* int16 */
#define ORD_INFO_GROWTH_PAGES 16  /* int16 */
#define ORD_INFO_FREE_NOTE_BYTES 18 /* int16 */
#define ORD_INFO_LAYOUT 20          /* HSTR: the record layout text */
#define ORD_INFO_SIZE 24

/* ---- Library ------------------------------------------------------------ */

/* The unload entry: closes the calling task's open datasets, drops every
 * other entry of the handle table, and returns 1. `exit_type` is ignored. */
ORDXMGR_API int16_t WEP(int16_t exit_type);

/* The function at `ordinal` of the export table (named or ordinal-only; the
 * ORDXMGR_ORD_ constants below), or NULL when there is none. Cast it to the
 * function's type. */
ORDXMGR_API void* ORDXMGR_ORDINAL(int ordinal);

/* The version number this libordxmgr.so was built with (ORDX_VERSION_NUMBER
 * of its headers, ordxhost.h). Takes no lock; never fails. */
ORDXMGR_API int32_t ORDXMGR_VERSION(void);

/* ---- Datasets ------------------------------------------------------------ */

/* Creates the files of a new dataset at `path` with primary keys of 1 to
 * `*key_length` (1..255) bytes and the record layout text `layout` (at most
 * 250 characters); the dataset is left closed. */
ORDXMGR_API int16_t ODXCREATE(HSTR path, const int16_t* key_length,
                              HSTR layout);

/* Deletes the files of the dataset at `path` (refused while it is open). */
ORDXMGR_API int16_t ODXKILL(HSTR path);

/* Opens the dataset at `path` for the calling task and writes its handle to
 * `*dataset`. */
ORDXMGR_API int16_t ODXOPEN(HSTR path, int16_t* dataset);

/* Writes back what the dataset holds in memory (no fsync). */
ORDXMGR_API int16_t ODXFLUSH(const int16_t* dataset);

/* Writes everything back, closes the files and frees the handle. */
ORDXMGR_API int16_t ODXCLOSE(const int16_t* dataset);

/* Fills the information record `info` (ORD_INFO_ offsets; the layout field
 * receives the layout text: assigned when it holds a string, else a new
 * string the caller frees). */
ORDXMGR_API int16_t ODXINFO(const int16_t* dataset, void* info);

/* ---- Records ------------------------------------------------------------- */

/* Finds a key of key `*key_number` (0 primary, n the n-th layout field) as
 * `*flags` asks, assigns the key found to `key_found` and its primary key to
 * `primary_key`, and with ORD_WITH_RECORD decodes the record into `record`
 * (NULL allowed with ORD_KEY_ONLY). */
ORDXMGR_API int16_t ODXGET(const int16_t* dataset, const int16_t* key_number,
                           const int16_t* flags, HSTR key, HSTR key_found,
                           HSTR primary_key, void* record);

/* Encodes `record` with the dataset's layout and stores it under `key` as
 * `*mode` (ORD_PUT_) says, keeping the secondary keys in step. */
ORDXMGR_API int16_t ODXPUT(const int16_t* dataset, HSTR key, void* record,
                           const int16_t* mode);

/* Deletes the record under the primary key `key` and its secondary keys. */
ORDXMGR_API int16_t ODXDELETE(const int16_t* dataset, HSTR key);

/* Puts the position of key `*key_number` before its first key. */
ORDXMGR_API int16_t ODXBOF(const int16_t* dataset, const int16_t* key_number);

/* Puts the position of key `*key_number` after its last key. */
ORDXMGR_API int16_t ODXEOF(const int16_t* dataset, const int16_t* key_number);

/* ---- Notes --------------------------------------------------------------- */

/* Adds or replaces the note `name` (blanks normalised) with `value`; an
 * empty value removes it. */
ORDXMGR_API int16_t ODXWRITENOTE(const int16_t* dataset, HSTR name, HSTR value);

/* Assigns the note `name` to `value`; an empty name lists the note names,
 * separated by commas. */
ORDXMGR_API int16_t ODXREADNOTE(const int16_t* dataset, HSTR name, HSTR value);

/* ---- Encoding ------------------------------------------------------------ */

/* Encodes the record variable `record` with `layout` into `output`. */
ORDXMGR_API int16_t ODXENCODE(void* record, HSTR layout, HSTR output);

/* Decodes the encoded record `encoded` with `layout` into `record`. */
ORDXMGR_API int16_t ODXDECODE(HSTR encoded, HSTR layout, void* record);

/* ---- Errors -------------------------------------------------------------- */

/* A new string with the name of the code `*code` ("ORD_NOT_FOUND", or
 * "ORD_OTHER_ERROR (n)"); the caller frees it with HostStrFree. 0 when
 * `code` is NULL or the string cannot be made. */
ORDXMGR_API HSTR ODXRETURNCODE(const int16_t* code);

/* With `*dataset` 0: writes the open diagnostic (what the last open found,
 * e.g. 1002 data file missing, 101 opened with byte-range locking) to
 * `*error_word` and resets it to 0. Otherwise writes and clears the
 * dataset's saved DOS error word (always 0 in this system). */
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
 * the caller frees with GlobalFree, 0 for a record without data. */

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
 * returns it; with 0 returns the stored value. */
typedef int16_t (*OrdxOpenDiagnosticFn)(int16_t set_flag, int16_t value);

#ifdef __cplusplus
}
#endif

#endif /* ORDXMGR_H */
