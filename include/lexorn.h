/* lexorn.h - the string toolkit (liblexorn.so): packed multi-value strings
 * (SS_), delimited fields (DS_) and text utilities (US_).
 *
 * Strings are host string handles (ordxhost.h), read and never kept. String
 * results are new host strings that the caller frees with HostStrFree; a 0
 * result reads as the empty string. Numbers passed "by reference" are
 * pointers; a NULL one gives -1 (SS_) or the empty/0 answer (DS_, US_).
 * Every export works on its arguments alone and keeps nothing between
 * calls; the SS_ exports run one at a time. */
#ifndef LEXORN_H
#define LEXORN_H

#include <stdint.h>

#include "ordxhost.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(LEXORN_BUILDING)
#define LEXORN_API __attribute__((visibility("default")))
#else
#define LEXORN_API
#endif

/* SS_ status results. */
#define SS_OK 0
#define SS_BAD_LAYOUT (-1)      /* layout, record extent or record handle */
#define SS_TYPE_MISMATCH (-2)   /* type text differs; packed string short */
#define SS_MALFORMED (-3)       /* memory, host string or packed string */
#define SS_NULL_ARRAY_HANDLE (-4) /* SS_FETCHALL: $ array field holds 0 */

/* ---- Library entry ------------------------------------------------------ */

/* The unload entry; does nothing and returns 1. */
LEXORN_API int16_t WEP(int16_t exit_type);

/* The function at an ordinal of the export table, or NULL. */
LEXORN_API void* LEXORN_ORDINAL(int ordinal);

/* ---- Packed item strings ------------------------------------------------ */
/* A value or destination argument is the address of the host's number
 * variable for a numeric item, or a host string handle for a string item. */

/* Stores one item into the packed item string `packed` (assigned). */
LEXORN_API int16_t SS_STOREITEM(HSTR packed, HSTR layout,
                                const int16_t* item_number, HSTR type_text,
                                uintptr_t value);

/* Fetches one item of `packed` into the destination. */
LEXORN_API int16_t SS_FETCHITEM(HSTR packed, HSTR layout,
                                const int16_t* item_number, HSTR type_text,
                                uintptr_t destination);

/* As SS_FETCHITEM, from packed bytes at `packed_data`. The caller must pass
 * the address of a whole packed item string of that layout: the bytes are
 * trusted (bounded only by the memory block they lie in, when they lie in
 * one of the platform's blocks). */
LEXORN_API int16_t SS_FETCHELEMENT(const void* packed_data, HSTR layout,
                                   const int16_t* item_number, HSTR type_text,
                                   uintptr_t destination);

/* Packs the host record variable at `record` into `packed` (assigned). */
LEXORN_API int16_t SS_STOREALL(void* record, HSTR layout, HSTR packed);

/* Unpacks `packed` into the host record variable at `record`. */
LEXORN_API int16_t SS_FETCHALL(HSTR packed, HSTR layout, void* record);

/* Layout queries. */
LEXORN_API int16_t SS_ITEMCOUNT(HSTR layout);
LEXORN_API int16_t SS_PIECECOUNT(HSTR layout);
LEXORN_API int16_t SS_LENTYPE(HSTR layout);
LEXORN_API int16_t SS_PIECEITEMNO(HSTR layout, const int16_t* piece_number);
LEXORN_API int16_t SS_PIECESIZE(HSTR layout, const int16_t* piece_number);
LEXORN_API HSTR SS_ITEMTYPE(HSTR layout, const int16_t* item_number);

/* ---- Delimited fields --------------------------------------------------- */

/* The text of field `field_number` (from 1); empty when there is none. */
LEXORN_API HSTR DS_GETFIELD(HSTR text, HSTR delimiter,
                            const int16_t* field_number);

/* Number of fields (delimiters + 1; 0 for an empty text). */
LEXORN_API int16_t DS_COUNTFIELDS(HSTR text, HSTR delimiter);

/* Number of delimiter occurrences (non-overlapping). */
LEXORN_API int16_t DS_COUNTDLMS(HSTR text, HSTR delimiter);

/* Position (from 1) of the `occurrence`th delimiter; 0 when none. */
LEXORN_API int32_t DS_FINDDLM(HSTR text, HSTR delimiter,
                              const int16_t* occurrence);

/* The field number at byte `position` (from 1): k inside field k, -k on the
 * delimiter that ends field k, 0 beyond the text. */
LEXORN_API int16_t DS_TELLFIELD(HSTR text, HSTR delimiter,
                                const int32_t* position);

/* The number of the first field from `first_field` on that matches `value`
 * under `mode`, 0 when none. Mode bits 0-1 choose the match (1 equal,
 * 2 prefix, 3 contains; 0 the ordered search: the field the value sorts at,
 * negative when it would be inserted there); bit 2 folds A-Z. */
LEXORN_API int16_t DS_FINDFIELD(HSTR text, HSTR delimiter,
                                const int16_t* first_field, HSTR value,
                                const int16_t* mode);

/* The text with field `field_number` replaced by `value`. */
LEXORN_API HSTR DS_PUTFIELD(HSTR text, HSTR delimiter,
                            const int16_t* field_number, HSTR value);

/* The text with `value` inserted as field `field_number`; a negative number
 * asks for sorted insertion and gets the field's number written back. */
LEXORN_API HSTR DS_INSERTFIELD(HSTR text, HSTR delimiter,
                               int16_t* field_number, HSTR value);

/* The text without field `field_number`. */
LEXORN_API HSTR DS_REMOVEFIELD(HSTR text, HSTR delimiter,
                               const int16_t* field_number);

/* The text with every `old_delimiter` replaced by `new_delimiter`. */
LEXORN_API HSTR DS_REPLACEDLMS(HSTR text, HSTR old_delimiter,
                               HSTR new_delimiter);

/* ---- Text utilities ----------------------------------------------------- */

LEXORN_API HSTR US_TRIM(HSTR text);
LEXORN_API HSTR US_PROPER(HSTR text);
LEXORN_API HSTR US_REVERSE(HSTR text);
LEXORN_API HSTR US_LJUSTIFY(HSTR text, const int16_t* width, HSTR fill);
LEXORN_API HSTR US_RJUSTIFY(HSTR text, const int16_t* width, HSTR fill);
LEXORN_API HSTR US_CJUSTIFY(HSTR text, const int16_t* width, HSTR fill);
LEXORN_API HSTR US_STRIPOUT(HSTR text, HSTR character_set);
LEXORN_API HSTR US_LEAVEONLY(HSTR text, HSTR character_set);
LEXORN_API HSTR US_TRANSLATE(HSTR text, HSTR from_set, HSTR to_set);

#ifdef __cplusplus
}
#endif

#endif /* LEXORN_H */
