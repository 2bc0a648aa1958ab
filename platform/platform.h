/* platform/platform.h - everything the platform library offers the two
 * libraries: global memory and tasks (ordxhost.h), host string services,
 * the Windows file functions, the DOS services and the formatter. */
#ifndef ORDX_PLATFORM_PLATFORM_H
#define ORDX_PLATFORM_PLATFORM_H

#include "include/ordxhost.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/host_strings.h"

#endif /* ORDX_PLATFORM_PLATFORM_H */
