// recmgr/codes/corruption.cc - remembers where corruption was last found.
#include "recmgr/codes/corruption.h"

namespace recmgr::codes {
namespace {
thread_local CorruptionSite g_last_site;
}  // namespace

int corruption(int code, [[maybe_unused]] const char* file,
               [[maybe_unused]] unsigned line) {
#ifndef NDEBUG
  g_last_site = {file, line, code};
#else
  g_last_site.code = code;
#endif
  return code;
}

CorruptionSite last_corruption_site() { return g_last_site; }

}  // namespace recmgr::codes
