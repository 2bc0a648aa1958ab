/* platform/remote_handle.h - whether an open file lies on a network file
 * system. Part of the platform layer; platform/dos.h includes it with the
 * other DOS services, so their callers see it as before. */
#ifndef ORDX_PLATFORM_REMOTE_HANDLE_H
#define ORDX_PLATFORM_REMOTE_HANDLE_H

#include "include/ordxhost.h"
#include "platform/files.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the open file lies on a network file system (NFS, SMB/CIFS), 0 when
 * it is local, -1 when it cannot be told (6 bad handle). */
ORDXHOST_API int DosIsHandleRemote(HFILE file);

#ifdef __cplusplus
}
#endif

#endif /* ORDX_PLATFORM_REMOTE_HANDLE_H */
