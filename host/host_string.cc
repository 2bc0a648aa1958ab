// host/host_string.cc - the host string interface over the platform's
// string services.
#include "host/host_string.h"

#include "platform/host_strings.h"

namespace host {

uint16_t host_string_length(HSTR s) { return HostSvcLength(s); }

char* host_string_chars(HSTR s) { return HostSvcChars(s); }

int host_string_assign(HSTR* slot, const void* bytes, uint16_t length) {
  // A null slot is answered here with -1, before the platform service is reached, which gives the
  // non-zero refusal the header promises.
  if (slot == nullptr) return -1;
  return HostSvcAssign(slot, bytes, length);
}

int host_string_assign_string(HSTR* slot, HSTR created) {
  if (slot == nullptr) return -1;
  return HostSvcAssignString(slot, created);
}

HSTR host_string_create(const void* bytes, uint16_t length) {
  return HostSvcCreate(bytes, length);
}

void host_string_release(HSTR s) { HostSvcRelease(s); }

HSTR host_temp_string_create(const void* bytes, uint16_t length) {
  return HostSvcTempCreate(bytes, length);
}

HSTR host_temp_string_create_to_fill(uint16_t length) {
  return HostSvcTempCreateToFill(length);
}

// Zero bytes and no source leave the temporary string with no text, for one that is not going to
// be returned.
void host_temp_string_set(HSTR s) { HostSvcTempSet(s, nullptr, 0); }

// Handle 0 is answered without a service call; any other handle holds no text when its length is
// 0.
bool host_string_holds_no_text(HSTR s) {
  return s == 0 || host_string_length(s) == 0;
}

}  // namespace host
