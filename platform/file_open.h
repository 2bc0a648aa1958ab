// platform/file_open.h - opening a file by its DOS open-mode word, shared by
// _lopen and OpenFile. Internal to the platform layer.
#ifndef ORDX_PLATFORM_FILE_OPEN_H
#define ORDX_PLATFORM_FILE_OPEN_H

namespace platform {

// Opens `path` with open mode `mode` (access in bits 0-1: 0 read, 1 write,
// 2 read/write; sharing in bits 4-6: 0x10 deny all, 0x40 or 0 deny none)
// and enters it in the handle table; `extra_flags` are open(2) flags
// added to those of the mode (O_NOFOLLOW, or O_CREAT | O_EXCL to make a
// new file; never O_TRUNC). Returns the handle, or -1 with the extended
// error (31 for a mode this layer does not offer: deny-read and
// deny-write cannot be built from two lock levels). Counts no hook call.
[[nodiscard]] int open_with_mode(const char* path, int mode,
                                 int extra_flags = 0);

}  // namespace platform

#endif  // ORDX_PLATFORM_FILE_OPEN_H
