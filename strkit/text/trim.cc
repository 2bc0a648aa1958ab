// strkit/text/trim.cc - US_TRIM: leading and trailing spaces dropped, inner
// runs of spaces reduced to one. Only the space (0x20) is a blank.
#include <string>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/byte_rules.h"
#include "strkit/common/host_text.h"

namespace strkit::text {

using common::is_blank;
using common::make_result_copy;
using common::read_argument;
namespace {

// Trims `text` in place in one pass and returns the length kept: a space is
// written only when a non-space follows it, so leading, trailing and all but
// one space of every run fall away.
size_t trim_spaces(std::string& text) {
  size_t kept = 0;
  bool space_pending = false;
  for (const char c : text) {
    if (is_blank(static_cast<unsigned char>(c))) {
      space_pending = kept > 0;
      continue;
    }
    if (space_pending) text[kept++] = ' ';
    space_pending = false;
    text[kept++] = c;
  }
  return kept;
}

}  // namespace
}  // namespace strkit::text

extern "C" LEXORN_API HSTR US_TRIM(HSTR text) {
  using namespace strkit::text;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string bytes;
    if (read_argument(text, &bytes) != 0) return 0;
    const size_t kept = trim_spaces(bytes);
    return make_result_copy(std::string_view(bytes).substr(0, kept));
  });
}
