/* platform/format.h - the small printf-like formatter the libraries use for
 * their messages. Part of the platform layer. */
#ifndef ORDX_PLATFORM_FORMAT_H
#define ORDX_PLATFORM_FORMAT_H

#include <stddef.h>

#include "include/ordxhost.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Formats into `out` (room for `size` bytes, NUL included; size >= 1).
 * Conversions: %d and %i (int, signed decimal), %u (unsigned int),
 * %ld, %lu (long), %s (NUL-terminated text, "(null)" for NULL), %c, %%.
 * Output that does not fit is cut at size - 1 bytes. Returns the number of
 * bytes stored, NUL excluded. An unknown conversion is copied as it stands. */
ORDXHOST_API int wsnprintf(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif /* ORDX_PLATFORM_FORMAT_H */
