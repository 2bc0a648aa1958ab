// strkit/common/export_lock.cc - the toolkit's one lock.
#include "strkit/common/export_lock.h"

namespace strkit::common {

std::recursive_mutex& export_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace strkit::common
