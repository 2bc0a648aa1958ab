// host/host_string.h - the host string interface: the string services both
// libraries use, with the results their callers rely on. Built into
// both libraries over the platform's string services.
#ifndef ORDX_HOST_HOST_STRING_H
#define ORDX_HOST_HOST_STRING_H

#include <cstdint>

#include "include/ordxhost.h"

namespace host {

// Length of the text in bytes; 0 when it is empty (and for handle 0). Asked
// first for every string argument.
uint16_t host_string_length(HSTR s);

// The bytes of the text, writable for its length and not NUL-terminated;
// nullptr on failure. Copy them at once: the pointer dies at the next
// service call.
char* host_string_chars(HSTR s);

// The variable in `*slot` (an argument slot or a host record field) takes
// exactly `length` bytes from `bytes`, which may lie inside that variable.
// With `bytes` null it takes `length` bytes that the caller then fills
// through host_string_chars. A slot holding 0 gets a new variable.
// Returns 0, or non-zero on failure (nothing changed). `slot` stays a
// pointer, as in the platform's service: a null one is refused (non-zero).
int host_string_assign(HSTR* slot, const void* bytes, uint16_t length);

// The variable in `*slot` takes the content of `created`, a string made by
// host_string_create (which the caller still releases). 0 or non-zero; a
// null `slot` is refused.
int host_string_assign_string(HSTR* slot, HSTR created);

// A new string with these bytes (`length` bytes to fill when `bytes` is
// null); 0 on failure. The receiver owns it.
HSTR host_string_create(const void* bytes, uint16_t length);

// Frees a string made by host_string_create or held in a host record field.
void host_string_release(HSTR s);

// A temporary string: the String result of a toolkit function, returned as
// the function's result (0 goes back unchanged); 0 on failure.
HSTR host_temp_string_create(const void* bytes, uint16_t length);

// As host_temp_string_create(nullptr, length) without the zero fill: the
// caller writes all `length` bytes through host_string_chars before the
// string goes anywhere, or releases it with host_temp_string_set. 0 on
// failure (the hooks count and fail it as host_temp_string_create).
HSTR host_temp_string_create_to_fill(uint16_t length);

// Empties a temporary string that is not going to be returned.
void host_temp_string_set(HSTR s);

// True when the variable already holds no text: handle 0 or length 0.
bool host_string_holds_no_text(HSTR s);

}  // namespace host

#endif  // ORDX_HOST_HOST_STRING_H
