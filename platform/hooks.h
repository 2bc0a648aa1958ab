// platform/hooks.h - the single checkpoint that every hookable platform call
// passes first. Internal to the platform layer.
#ifndef ORDX_PLATFORM_HOOKS_H
#define ORDX_PLATFORM_HOOKS_H

#include <cstdint>
#include <optional>

#include "platform/test_hooks.h"

namespace platform {

// Counts one call of `op`. Returns 0 to let the call go ahead, or the DOS
// error to fail it with (already stored as the thread's extended error).
[[nodiscard]] uint16_t hook_check(OrdxHookOp op);

// Tells the file observer, when a test has set one, of a change made through
// descriptor `fd` (its path is looked up) or, with fd -1, to `path`.
void notify_file_event(OrdxFileEventKind kind, int fd, const char* path,
                       int64_t offset, const void* data, uint32_t count);

// The free space a test has set, if any.
std::optional<uint32_t> hook_free_space();

}  // namespace platform

#endif  // ORDX_PLATFORM_HOOKS_H
