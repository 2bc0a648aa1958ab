// platform/version.cc - the version query of the platform library.
// Platform layer.
#include "include/ordxhost.h"

extern "C" int32_t OrdxHostVersion(void) { return ORDX_VERSION_NUMBER; }
