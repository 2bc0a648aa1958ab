/* platform/host_strings.h - the host's string services, over the platform's
 * table of string variables. Part of the platform layer; the libraries reach
 * them only through host/host_string.h.
 *
 * A variable holds 0 to 65,535 arbitrary bytes. Handles are even, have a
 * non-zero high 16 bits, and name a live variable until it is released. */
#ifndef ORDX_PLATFORM_HOST_STRINGS_H
#define ORDX_PLATFORM_HOST_STRINGS_H

#include <stdint.h>

#include "include/ordxhost.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Length of the text; 0 for 0 or an unknown handle. */
ORDXHOST_API uint16_t HostSvcLength(HSTR s);

/* The variable's bytes, writable for its length; NULL for 0, an unknown
 * handle or an injected failure. Valid until the variable next changes. */
ORDXHOST_API char* HostSvcChars(HSTR s);

/* The variable in `*slot` takes `length` bytes from `bytes` (copied first,
 * so they may lie inside the variable itself); with `bytes` NULL it takes
 * `length` zero bytes for the caller to fill through HostSvcChars. When
 * `*slot` is 0 a new variable is made and its handle stored in `*slot`.
 * Returns 0, or -1 (unknown handle in the slot, no memory; nothing changed). */
ORDXHOST_API int HostSvcAssign(HSTR* slot, const void* bytes, uint16_t length);

/* As HostSvcAssign with the whole text of the live variable `source` (a
 * string made by HostSvcCreate). `source` is left as it was. */
ORDXHOST_API int HostSvcAssignString(HSTR* slot, HSTR source);

/* A new variable with these bytes (or `length` zero bytes when `bytes` is
 * NULL); 0 on failure. Owned by whoever receives it. */
ORDXHOST_API HSTR HostSvcCreate(const void* bytes, uint16_t length);

/* Frees a variable; 0 and unknown handles are ignored. */
ORDXHOST_API void HostSvcRelease(HSTR s);

/* A temporary variable: the String result of a toolkit function, which the
 * host frees with HostStrFree; 0 on failure. */
ORDXHOST_API HSTR HostSvcTempCreate(const void* bytes, uint16_t length);

/* As HostSvcTempCreate(NULL, length) without writing the bytes first: a
 * temporary of `length` bytes that hold no defined value yet, for a caller
 * that writes every one of them through HostSvcChars before the handle goes
 * anywhere, or else releases the temporary with HostSvcTempSet(s, NULL, 0).
 * It saves the zero fill of a result about to be overwritten. Counted and
 * failed by the hooks as HostSvcTempCreate; 0 on failure. */
ORDXHOST_API HSTR HostSvcTempCreateToFill(uint16_t length);

/* Sets a temporary variable's text; with NULL and 0 the temporary is not
 * going to be returned and is released. A handle that HostSvcTempCreate did
 * not make is left alone (error 6). */
ORDXHOST_API void HostSvcTempSet(HSTR s, const void* bytes, uint16_t length);

#ifdef __cplusplus
}
#endif

#endif /* ORDX_PLATFORM_HOST_STRINGS_H */
