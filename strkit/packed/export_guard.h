// strkit/packed/export_guard.h - the edge of every SS_ export: the only
// place where running out of C++ heap (std::bad_alloc from a private copy)
// is caught and turned into the export's memory-failure answer.
#ifndef ORDX_STRKIT_PACKED_EXPORT_GUARD_H
#define ORDX_STRKIT_PACKED_EXPORT_GUARD_H

#include <new>

namespace strkit::packed {

// Runs `body` and returns its result, or `on_no_memory` when it runs out of
// memory.
template <typename Result, typename Body>
Result run_guarded(Result on_no_memory, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return on_no_memory;
  }
}

}  // namespace strkit::packed

#endif  // ORDX_STRKIT_PACKED_EXPORT_GUARD_H
