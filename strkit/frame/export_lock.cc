// strkit/frame/export_lock.cc - the toolkit's one lock.
#include "strkit/frame/export_lock.h"

namespace strkit::frame {

std::recursive_mutex& export_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace strkit::frame
