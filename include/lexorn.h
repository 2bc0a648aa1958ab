/* lexorn.h - the string toolkit (liblexorn.so): packed multi-value strings
 * (SS_), delimited fields (DS_) and text utilities (US_).
 *
 * Strings are host string handles (ordxhost.h). String arguments are read
 * during the call and never kept or freed; a packed string or destination
 * argument is a live variable of the caller's that the export assigns in
 * place. String results are new host strings that the caller frees with
 * HostStrFree; a 0 result reads as the empty string. Numbers passed "by
 * reference" are pointers; a NULL one gives -1 (SS_) or the empty/0 answer
 * (DS_, US_). Every export works on its arguments alone and keeps nothing
 * between calls. Threads: the SS_ exports run one at a time (they share one
 * lock); the DS_ and US_ exports take no lock and may run on any number of
 * threads at once. */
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

/* The function at an ordinal of the export table, or NULL (0, 2 to 4 and
 * numbers outside 1 to 34 name nothing). Ordinals: 1 WEP, 5 SS_STOREALL,
 * 6 SS_FETCHALL, 7 SS_STOREITEM, 8 SS_FETCHITEM, 9 SS_PIECECOUNT,
 * 10 SS_PIECEITEMNO, 11 SS_PIECESIZE, 12 SS_ITEMCOUNT, 13 SS_ITEMTYPE,
 * 14 DS_GETFIELD, 15 DS_PUTFIELD, 16 DS_INSERTFIELD, 17 DS_REMOVEFIELD,
 * 18 DS_COUNTFIELDS, 19 DS_COUNTDLMS, 20 DS_REPLACEDLMS, 21 DS_FINDDLM,
 * 22 DS_FINDFIELD, 23 DS_TELLFIELD, 24 US_TRIM, 25 US_PROPER, 26 US_REVERSE,
 * 27 US_LJUSTIFY, 28 US_RJUSTIFY, 29 US_CJUSTIFY, 30 US_STRIPOUT,
 * 31 US_LEAVEONLY, 32 US_TRANSLATE, 33 SS_FETCHELEMENT, 34 SS_LENTYPE. */
LEXORN_API void* LEXORN_ORDINAL(int ordinal);

/* The version number this liblexorn.so was built with (ORDX_VERSION_NUMBER
 * of its headers, ordxhost.h). Never fails. */
LEXORN_API int32_t LEXORN_VERSION(void);

/* ---- Packed item strings ---------------------------------------------------
 * A packed item string keeps several typed items in one host string, as a
 * layout string describes them.
 *
 * Layout strings. Elements follow one another, each one type character
 * with optional counts before it:
 *   %  16-bit integer (2 bytes)      &  32-bit integer (4 bytes)
 *   !  32-bit real (4 bytes)         #  64-bit real (8 bytes)
 *   @  currency (8 bytes)            $  a string
 *   $*n  a string held in an n-byte record field (n read like a count)
 *   Rn  repeat count: the element has n pieces
 *   An  array count: each piece has n items
 *   Xn  skipped, digits and all (so a record manager layout reads here)
 * R, A and X may be lower case. R and A stand before the type character,
 * in either order; a missing count and a count of 0 are 1; counts are
 * read into 16 bits unsigned (65536 wraps to 0). A space or a comma
 * separates elements; one that follows a count still waiting for its type
 * character, or any character outside the language, stops the scan: the
 * layout is then the elements before it. An element of R pieces of A items
 * holds R x A items; items and pieces are numbered from 1 across the whole
 * layout. Example: "%R2A3!$*10" is item 1 (%), pieces 2 and 3 of three !
 * items each (items 2 to 7), and item 8 ($*10): 8 items, 4 pieces.
 *
 * The packed string holds the items back to back in item order, with no
 * header, separator or terminator: a number's 2, 4 or 8 bytes unchanged
 * (little-endian); a string's 16-bit length, then its bytes (a $*n item is
 * stored like a $ item). A packed string is at most 65,535 bytes.
 *
 * Record variables (SS_STOREALL, SS_FETCHALL): memory from GlobalLock with
 * the elements' fields back to back, no padding. A numeric element takes
 * R x A numbers; a $*n element R x A fields of n bytes, the text padded
 * with spaces (trailing spaces are not part of the text); a $ element one
 * 4-byte host string handle per piece, its A items being the strings H,
 * H+2, H+4, ... (HostStrNewArray); a handle of 0 in a one-item piece is
 * the empty string. Every field must lie inside the block the record
 * starts in.
 *
 * Item arguments. `type_text` is a type character as SS_ITEMTYPE gives it;
 * only its first byte counts, and only for a numeric item, which it must
 * match (else SS_TYPE_MISMATCH). A `value` or `destination` argument is the
 * address of the host's number variable (2, 4 or 8 bytes) for a numeric
 * item, or a host string handle for a string item. */

/* Stores one item into the packed item string `packed`, a live variable
 * assigned in place. An empty `packed` first becomes the layout's empty
 * form (every number 0, every text empty). A string item takes the text of
 * the handle `value`. Returns SS_OK (also when the item is not in the
 * layout: nothing changes); SS_TYPE_MISMATCH (the type text does not match
 * a numeric item); SS_BAD_LAYOUT (`item_number` NULL; `value` 0 for a
 * numeric item; an empty `packed` with a layout that stops or has no
 * items); SS_MALFORMED (`packed` 0, or not a packed string of the layout;
 * the string would pass 65,535 bytes; a number's address in a memory block
 * too short for it; memory or a host string failed). The packed string is
 * unchanged after a failure. */
LEXORN_API int16_t SS_STOREITEM(HSTR packed, HSTR layout,
                                const int16_t* item_number, HSTR type_text,
                                uintptr_t value);

/* Fetches one item of `packed` into the destination: a number is copied to
 * its address; a text is assigned to the live variable `destination` (an
 * empty text leaves a variable holding no text, or handle 0, alone).
 * Returns SS_OK (also when the item is not in the layout or the packed
 * bytes end before its element: nothing is delivered); SS_TYPE_MISMATCH;
 * SS_BAD_LAYOUT (`item_number` NULL, a NULL number address);
 * SS_MALFORMED (`packed` 0 or naming no string; the bytes end inside the
 * item or a length passes their end; a text for destination 0; the
 * assignment failed). */
LEXORN_API int16_t SS_FETCHITEM(HSTR packed, HSTR layout,
                                const int16_t* item_number, HSTR type_text,
                                uintptr_t destination);

/* As SS_FETCHITEM, from packed bytes at `packed_data`. The caller must pass
 * the address of a whole packed item string of that layout: the bytes are
 * trusted (bounded only by the memory block they lie in, when they lie in
 * one of the platform's blocks). SS_MALFORMED also for a NULL
 * `packed_data` when the item is in the layout. */
LEXORN_API int16_t SS_FETCHELEMENT(const void* packed_data, HSTR layout,
                                   const int16_t* item_number, HSTR type_text,
                                   uintptr_t destination);

/* Packs the host record variable at `record` into `packed`, a live variable
 * assigned in place. The layout is 1 to 255 characters (cut at a NUL) and
 * may not stop early. The record and its strings are read only. Returns
 * SS_OK (also for a layout of no items: `packed` unchanged); SS_BAD_LAYOUT
 * (layout empty, longer or unreadable, or stopping at a character outside
 * the language; a field past the record's block; a $ handle that names no
 * string); SS_MALFORMED (`record` NULL or in no live block; `packed` 0;
 * more than 65,533 bytes; memory or a host string failed). */
LEXORN_API int16_t SS_STOREALL(void* record, HSTR layout, HSTR packed);

/* Unpacks `packed` into the host record variable at `record`, element by
 * element until the packed bytes end (later fields keep their values). A $
 * field of a one-item piece holding 0 gets a new string, which the caller
 * then owns and frees; one holding a string is assigned in place, or, for
 * an empty item, freed by this call and set to 0. The strings of an array
 * piece are assigned in place. Returns SS_OK; SS_BAD_LAYOUT (layout empty,
 * longer than 255 characters or unreadable; a stop reached while bytes are
 * left; a field past the record's block; a $ handle that names no
 * string); SS_TYPE_MISMATCH (the bytes end inside a number, or a text is
 * longer than its $*n field); SS_NULL_ARRAY_HANDLE (an array piece's field
 * holds 0); SS_MALFORMED (`record` NULL or in no live block; bytes left
 * after the layout's last item; a length passes the end; memory or a host
 * string failed). Fields filled before a failure stay filled. */
LEXORN_API int16_t SS_FETCHALL(HSTR packed, HSTR layout, void* record);

/* Layout queries. Each reads the layout up to its end or its first stop;
 * an unreadable layout gives SS_MALFORMED, an answer above 32,767 gives 0,
 * and a NULL number gives SS_BAD_LAYOUT. */

/* The number of items. */
LEXORN_API int16_t SS_ITEMCOUNT(HSTR layout);
/* The number of pieces. */
LEXORN_API int16_t SS_PIECECOUNT(HSTR layout);
/* The bytes of the record variable, counting 4 bytes for every $ item (the
 * items of a $ array piece too, though SS_STOREALL reads one handle per
 * piece). */
LEXORN_API int16_t SS_LENTYPE(HSTR layout);
/* The number of the first item of piece `*piece_number`; 0 when the layout
 * has no such piece. */
LEXORN_API int16_t SS_PIECEITEMNO(HSTR layout, const int16_t* piece_number);
/* The number of items of piece `*piece_number` (its array count); 0 when
 * the layout has no such piece. */
LEXORN_API int16_t SS_PIECESIZE(HSTR layout, const int16_t* piece_number);
/* A new string with the type text of item `*item_number`: "%", "!", "&",
 * "#", "@", "$" or "$*n"; the empty text when the layout has no such item;
 * "-1" for a NULL number; "-3" when the layout cannot be read or memory
 * fails. The caller frees it with HostStrFree; 0 when it cannot be made. */
LEXORN_API HSTR SS_ITEMTYPE(HSTR layout, const int16_t* item_number);

/* ---- Delimited fields --------------------------------------------------- */
/* Every DS_ export that returns HSTR returns a new string that the caller
 * frees with HostStrFree, or 0 for the empty string (nothing to free).
 * A text is a list of fields separated by a delimiter of one or more bytes,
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
 * Each returns a new string that the caller frees with HostStrFree; an
 * empty result, a NULL width, an unreadable argument or a string that
 * cannot be made gives the empty string (handle 0, nothing to free). No
 * lock is taken. */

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
