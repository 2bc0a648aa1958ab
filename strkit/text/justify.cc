// strkit/text/justify.cc - US_LJUSTIFY, US_RJUSTIFY, US_CJUSTIFY: the text
// placed in a field of a given width, padded with a fill byte or cut.
#include <cstddef>
#include <cstdlib>
#include <string>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/host_text.h"

namespace strkit::text {

using common::make_result;
using common::read_argument;
using common::ResultWriter;
namespace {

enum class Placement { kLeft, kRight, kCentre };

// Places `text` in a field of `width` bytes. A shorter text is padded with
// `fill` after it (left), before it (right) or on both sides with the odd
// byte on the right (centre); a longer one keeps its first `width` bytes
// (left, centre) or its last (right).
void place(std::string_view text, std::size_t width, char fill, Placement how,
           ResultWriter& out) {
  if (text.size() >= width) {
    const std::size_t skip = how == Placement::kRight ? text.size() - width : 0;
    out.append(text.substr(skip, width));
    return;
  }
  const std::size_t surplus = width - text.size();
  std::size_t before = 0;
  if (how == Placement::kRight) before = surplus;
  if (how == Placement::kCentre) before = surplus / 2;
  out.append_fill(fill, before);
  out.append(text);
  out.append_fill(fill, surplus - before);
}

// The export's work: the width is the absolute value of `*width`, the fill
// byte the first of `fill_text` or a space. A null width gives nothing.
HSTR justify(HSTR text, const int16_t* width, HSTR fill_text, Placement how) {
  if (width == nullptr) return 0;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string bytes;
    std::string fill;
    if (read_argument(text, bytes) != 0) return 0;
    if (read_argument(fill_text, fill) != 0) return 0;
    const auto w = static_cast<std::size_t>(std::abs(static_cast<int>(*width)));
    const char fill_byte = fill.empty() ? ' ' : fill[0];
    return make_result(
        w, [&](ResultWriter& out) { place(bytes, w, fill_byte, how, out); });
  });
}

}  // namespace
}  // namespace strkit::text

extern "C" LEXORN_API HSTR US_LJUSTIFY(HSTR text, const int16_t* width,
                                       HSTR fill) {
  using strkit::text::Placement;
  return strkit::text::justify(text, width, fill, Placement::kLeft);
}

extern "C" LEXORN_API HSTR US_RJUSTIFY(HSTR text, const int16_t* width,
                                       HSTR fill) {
  using strkit::text::Placement;
  return strkit::text::justify(text, width, fill, Placement::kRight);
}

extern "C" LEXORN_API HSTR US_CJUSTIFY(HSTR text, const int16_t* width,
                                       HSTR fill) {
  using strkit::text::Placement;
  return strkit::text::justify(text, width, fill, Placement::kCentre);
}
