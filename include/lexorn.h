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

/* The version number this liblexorn.so was built with (ORDX_VERSION_NUMBER
 * of its headers, ordxhost.h). Never fails. */
LEXORN_API int32_t LEXORN_VERSION(void);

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
/* A text is a list of fields separated by a delimiter of one or more bytes,
 * matched exactly, left to right, never overlapping. A text with d
 * delimiters has d + 1 fields, numbered from 1 (the empty text has one empty
 * field); positions count from 1. A NULL number, an unreadable argument or a
 * string that cannot be made gives the empty string (handle 0) or 0. 16-bit
 * answers (counts, field numbers, +-k) that would pass 32,767 give 0. String
 * results longer than 65,535 bytes give the empty string. No lock is taken.
 * See docs/delimited_fields.md. */

/* The text of field `*field_number`; empty when the text or the delimiter is
 * empty, the number is below 1 or there is no such field. */
LEXORN_API HSTR DS_GETFIELD(HSTR text, HSTR delimiter,
                            const int16_t* field_number);

/* Number of fields: delimiters + 1; 1 for an empty text or delimiter. */
LEXORN_API int16_t DS_COUNTFIELDS(HSTR text, HSTR delimiter);

/* Number of delimiter occurrences; 0 for an empty text or delimiter. */
LEXORN_API int16_t DS_COUNTDLMS(HSTR text, HSTR delimiter);

/* Position of the `*occurrence`th delimiter; 0 when there is none. */
LEXORN_API int32_t DS_FINDDLM(HSTR text, HSTR delimiter,
                              const int16_t* occurrence);

/* The field at byte `*position`: k inside field k, -k on the delimiter that
 * ends field k, 0 outside the text or for an empty delimiter. */
LEXORN_API int16_t DS_TELLFIELD(HSTR text, HSTR delimiter,
                                const int32_t* position);

/* Walks the fields from field `*first_field` on (earlier ones are skipped)
 * and compares each with `value`; bits 0-1 of `*mode` give the match kind,
 * bit 2 folds A-Z to a-z on both sides, higher bits are ignored. 0 for an
 * empty delimiter.
 *   1 whole:    the first field equal to the value;
 *   2 prefix:   the first field where the text from the field's start on
 *               begins with the value (it may run past the field's end);
 *   3 contains: the first field holding the value (an empty value is in
 *               every non-empty field);
 *   these give 0 when no field matches; an empty text has one empty field.
 *   0 ordered:  the place of the value in a sorted list. Order: bytes as
 *               unsigned values (A-Z folded with bit 2); when one text
 *               begins the other, the shorter first. Gives +k when field k
 *               equals the value, -k when field k is the first to sort
 *               after it, -(last + 1) when none does (the value goes after
 *               the last field), and -1 for an empty text (no field). */
LEXORN_API int16_t DS_FINDFIELD(HSTR text, HSTR delimiter,
                                const int16_t* first_field, HSTR value,
                                const int16_t* mode);

/* The text with field `*field_number` replaced by `value`; delimiters are
 * added to reach a field beyond the last. Empty for an empty delimiter or a
 * number below 1. */
LEXORN_API HSTR DS_PUTFIELD(HSTR text, HSTR delimiter,
                            const int16_t* field_number, HSTR value);

/* The text with `value` inserted as field `*field_number` (delimiters added
 * to reach a field beyond the last). A negative number asks for sorted
 * insertion (DS_FINDFIELD mode 0 from field 1; -1 exact, any other negative
 * ignoring case): `*field_number` receives the new field's number, or, when
 * a field equal to the value exists, minus that field's number and the
 * result is empty. Empty for an empty delimiter or a number of 0. */
LEXORN_API HSTR DS_INSERTFIELD(HSTR text, HSTR delimiter,
                               int16_t* field_number, HSTR value);

/* The text without field `*field_number`: the parts before and after it are
 * joined by one delimiter only when both are non-empty (`,b,c` without field
 * 2 is `c`). A field that does not exist leaves the text as it is. Empty for
 * an empty text or delimiter or a number below 1. */
LEXORN_API HSTR DS_REMOVEFIELD(HSTR text, HSTR delimiter,
                               const int16_t* field_number);

/* The text with every `old_delimiter` replaced by `new_delimiter` (which may
 * be empty); a copy when there is none. */
LEXORN_API HSTR DS_REPLACEDLMS(HSTR text, HSTR old_delimiter,
                               HSTR new_delimiter);

/* ---- Text utilities ----------------------------------------------------- */
/* Byte-wise: only A-Z and a-z have a case, only the space (0x20) is a blank.
 * Each returns a new string; an empty result, a NULL width, an unreadable
 * argument or a string that cannot be made gives the empty string (handle
 * 0). No lock is taken. */

/* Without leading and trailing spaces; inner runs of spaces become one. */
LEXORN_API HSTR US_TRIM(HSTR text);

/* Each word capitalised: a letter starting a word in upper case, the others
 * in lower case. Words start at the beginning and after a space, `.`, `,`,
 * `;`, `/`, tab, LF or CR; any other byte ends a word start. */
LEXORN_API HSTR US_PROPER(HSTR text);

/* The bytes from last to first. */
LEXORN_API HSTR US_REVERSE(HSTR text);

/* The text in a field of |*width| bytes, padded with the first byte of
 * `fill` (a space when it is empty): after the text (L), before it (R), or
 * half before and the rest, one more, after (C). A longer text keeps its
 * first |*width| bytes (L, C) or its last (R). */
LEXORN_API HSTR US_LJUSTIFY(HSTR text, const int16_t* width, HSTR fill);
LEXORN_API HSTR US_RJUSTIFY(HSTR text, const int16_t* width, HSTR fill);
LEXORN_API HSTR US_CJUSTIFY(HSTR text, const int16_t* width, HSTR fill);

/* The text without the bytes listed in `character_set` (a plain list of
 * bytes, case matters); a copy for an empty set. */
LEXORN_API HSTR US_STRIPOUT(HSTR text, HSTR character_set);

/* Only the bytes listed in `character_set`, in text order; empty for an
 * empty set. */
LEXORN_API HSTR US_LEAVEONLY(HSTR text, HSTR character_set);

/* Each byte found in `from_set` replaced by the `to_set` byte at the place
 * of its first occurrence; others unchanged. Empty when the sets differ in
 * length. */
LEXORN_API HSTR US_TRANSLATE(HSTR text, HSTR from_set, HSTR to_set);

#ifdef __cplusplus
}
#endif

#endif /* LEXORN_H */
