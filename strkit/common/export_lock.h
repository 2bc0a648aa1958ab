// strkit/common/export_lock.h - the toolkit's one lock: every SS_ export
// holds it for the length of its call, so those calls run one at a time.
#ifndef ORDX_STRKIT_COMMON_EXPORT_LOCK_H
#define ORDX_STRKIT_COMMON_EXPORT_LOCK_H

#include <mutex>

namespace strkit::common {

// The toolkit's recursive mutex.
std::recursive_mutex& export_mutex();

// Holds the toolkit's lock for one SS_ export's call.
class ExportLock {
 public:
  ExportLock() : guard_(export_mutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

}  // namespace strkit::common

#endif  // ORDX_STRKIT_COMMON_EXPORT_LOCK_H
