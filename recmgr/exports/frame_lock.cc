// recmgr/exports/frame_lock.cc - the record manager's one lock.
#include "recmgr/exports/frame_lock.h"

#include <new>

namespace recmgr::exports {

std::recursive_mutex& frame_mutex() {
  // Made in static storage and never destroyed: the close at unload runs
  // after static destructors, and a library that is loaded and unloaded
  // again leaves nothing behind on the heap.
  alignas(std::recursive_mutex) static unsigned char
      storage[sizeof(std::recursive_mutex)];
  static std::recursive_mutex* const mutex = new (storage) std::recursive_mutex;
  return *mutex;
}

}  // namespace recmgr::exports
