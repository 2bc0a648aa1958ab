// platform/eintr.h - retries a system call that a signal interrupted, so no
// caller of the platform layer ever sees EINTR. Internal to the platform.
#ifndef ORDX_PLATFORM_EINTR_H
#define ORDX_PLATFORM_EINTR_H

#include <cerrno>

namespace platform {

// Calls `call` until it returns something other than -1 with errno EINTR.
// REQUIRES: `call` reports failure as -1 with errno set (the POSIX style).
template <typename Call>
auto retry_eintr(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace platform

#endif  // ORDX_PLATFORM_EINTR_H
