// recmgr/codes/corruption.h - the one helper every corruption or validation
// failure goes through: it returns the code and, in debug builds, records
// where the damage was found.
#ifndef ORDX_RECMGR_CODES_CORRUPTION_H
#define ORDX_RECMGR_CODES_CORRUPTION_H

namespace recmgr::codes {

// Where the last corruption was reported (debug builds; empty otherwise).
struct CorruptionSite {
  const char* file = "";
  unsigned line = 0;
  int code = 0;
};

// Returns `code` unchanged; in debug builds remembers the caller's place.
// The place comes from the default arguments, filled in at the call (the
// compilers' builtins: clang 14's library has no std::source_location).
[[nodiscard]] int corruption(int code, const char* file = __builtin_FILE(),
                             unsigned line = __builtin_LINE());

// The place of the last corruption reported on this thread.
CorruptionSite last_corruption_site();

}  // namespace recmgr::codes

// Every layer of the record manager speaks in these codes: they are seen
// from the whole recmgr namespace.
namespace recmgr {
using namespace codes;  // NOLINT(google-build-using-namespace)
}  // namespace recmgr

#endif  // ORDX_RECMGR_CODES_CORRUPTION_H
