// recmgr/engine/engine_entry.h - the key engine's functions reached by
// ordinal (20 to 27; the file length function, 37, is in file_lengths.h).
// Part of the page engine; their types are those include/ordxmgr.h gives.
//
// They take no lock and check nothing of what a caller passes:
// `control_block` must be an attached dataset control block that stays
// attached for the call; keys are NUL-terminated; a key buffer holds 256
// bytes. A record handle written is a record data block (page_format.h)
// that the caller owns and frees, 0 for a record without data.
#ifndef ORDX_RECMGR_ENGINE_ENGINE_ENTRY_H
#define ORDX_RECMGR_ENGINE_ENGINE_ENTRY_H

#include <cstdint>

namespace recmgr::engine {

// 20: finds the record under `key` and delivers it. Returns 0, 6 for a key
// of 0 or more than 255 bytes (nothing searched), 1 when it is not stored
// (the cursor at its insertion point), or a search or delivery code.
int16_t engine_find(void* control_block, const char* key,
                    int16_t* record_handle);

// 21: the next record in key order (middle fragments passed over). Returns
// 0 with its key in `key_buffer`, 1 at the end, or the code of a failed
// step or delivery.
int16_t engine_next(void* control_block, char* key_buffer,
                    int16_t* record_handle);

// 22: the previous record, gathered backwards from its last fragment; the
// cursor ends on its first. Codes as engine_next (1 at the start).
int16_t engine_previous(void* control_block, char* key_buffer,
                        int16_t* record_handle);

// 23: the record at the cursor. Codes as engine_next (1 when the cursor
// stands between records).
int16_t engine_current(void* control_block, char* key_buffer,
                       int16_t* record_handle);

// 24: stores the record data block `*record_handle` (0 or a null pointer:
// no data; the block stays the caller's) under `key` as `*mode` says (0
// add or replace, 1 add, 2 replace). Returns 6 for a key of bad length, 7
// for another mode, 555 for a block that cannot be locked or is shorter
// than its length word says, else the insert_record code.
int16_t engine_insert(void* control_block, const char* key,
                      const int16_t* record_handle, const int16_t* mode);

// 25: deletes the record under `key` and searches for the key again, so
// the cursor stands before the record that followed it. Returns 6 for a
// key of bad length, else the delete_record code.
int16_t engine_delete(void* control_block, const char* key);

// 26: places the cursor before the first record. Returns lastError.
int16_t engine_first(void* control_block);

// 27: places the cursor after the last record, so that engine_previous
// gives the last record and engine_next 1. Returns lastError.
int16_t engine_end(void* control_block);

}  // namespace recmgr::engine

#endif  // ORDX_RECMGR_ENGINE_ENGINE_ENTRY_H
