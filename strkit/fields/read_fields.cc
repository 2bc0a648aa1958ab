// strkit/fields/read_fields.cc - the DS_ exports that read a delimited text
// without changing it: DS_GETFIELD, DS_COUNTDLMS, DS_COUNTFIELDS,
// DS_FINDDLM and DS_TELLFIELD. Field splitting always matches exactly. The
// text is scanned where the host keeps it; only the delimiter, and the field
// that DS_GETFIELD returns, are copied.
#include <cstddef>
#include <string>
#include <string_view>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/host_text.h"
#include "strkit/fields/delimiter_search.h"
#include "strkit/fields/field_walk.h"

namespace strkit::fields {
namespace {

// Copies the delimiter argument, then views the text argument in place (the
// view lasts until the next host string call); 0 or kArgumentUnreadable.
[[nodiscard]] int read_text_and_delimiter(HSTR text, HSTR delimiter,
                                          std::string_view& text_bytes,
                                          std::string& delimiter_bytes) {
  if (int rc = common::read_argument(delimiter, delimiter_bytes); rc != 0) {
    return rc;
  }
  return common::view_argument(text, text_bytes);
}

// Field n's bytes, or an empty view when it does not exist (n < 1 or fewer
// than n - 1 occurrences). REQUIRES: a non-empty delimiter.
std::string_view field_text(std::string_view text,
                            const DelimiterFinder& finder, long n) {
  if (n < 1) return {};
  std::size_t begin = 0;
  if (n > 1) {
    const std::size_t before = nth_occurrence(text, finder, n - 1);
    if (before == kNone) return {};
    begin = before + finder.length();
  }
  const std::size_t after = finder.find(text, begin);
  return text.substr(begin, (after == kNone ? text.size() : after) - begin);
}

// Field number at 0-based byte `at`: k inside field k, -k on the delimiter
// that ends it. REQUIRES: at < text.size(), a non-empty delimiter.
long field_at(std::string_view text, const DelimiterFinder& finder,
              std::size_t at) {
  FieldWalk walk(text, finder);
  while (at >= walk.end()) {
    if (at < walk.end() + finder.length()) return -walk.number();
    walk.next();
  }
  return walk.number();
}

}  // namespace
}  // namespace strkit::fields

using strkit::fields::DelimiterFinder;

extern "C" LEXORN_API HSTR DS_GETFIELD(HSTR text, HSTR delimiter,
                                       const int16_t* field_number) {
  using namespace strkit::fields;
  if (field_number == nullptr || *field_number < 1) return 0;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string_view t;
    std::string d;
    if (read_text_and_delimiter(text, delimiter, t, d) != 0) return 0;
    if (t.empty() || d.empty()) return 0;
    const DelimiterFinder finder(d, /*exact=*/true);
    // Out of the host's string before the result is made.
    const std::string field(field_text(t, finder, *field_number));
    return strkit::common::make_result_copy(field);
  });
}

extern "C" LEXORN_API int16_t DS_COUNTDLMS(HSTR text, HSTR delimiter) {
  using namespace strkit::fields;
  return host::run_guarded<int16_t>(0, [&]() -> int16_t {
    std::string_view t;
    std::string d;
    if (read_text_and_delimiter(text, delimiter, t, d) != 0) return 0;
    if (t.empty() || d.empty()) return 0;
    return field_result(count_occurrences(t, DelimiterFinder(d, true)));
  });
}

extern "C" LEXORN_API int16_t DS_COUNTFIELDS(HSTR text, HSTR delimiter) {
  using namespace strkit::fields;
  return host::run_guarded<int16_t>(0, [&]() -> int16_t {
    std::string_view t;
    std::string d;
    if (read_text_and_delimiter(text, delimiter, t, d) != 0) return 0;
    if (t.empty() || d.empty()) return 1;
    return field_result(count_occurrences(t, DelimiterFinder(d, true)) + 1);
  });
}

extern "C" LEXORN_API int32_t DS_FINDDLM(HSTR text, HSTR delimiter,
                                         const int16_t* occurrence) {
  using namespace strkit::fields;
  if (occurrence == nullptr || *occurrence < 1) return 0;
  return host::run_guarded<int32_t>(0, [&]() -> int32_t {
    std::string_view t;
    std::string d;
    if (read_text_and_delimiter(text, delimiter, t, d) != 0) return 0;
    if (t.empty() || d.empty()) return 0;
    const std::size_t at = find_delimiter(t, d, *occurrence, /*exact=*/true);
    return at == kNone ? 0 : static_cast<int32_t>(at + 1);
  });
}

extern "C" LEXORN_API int16_t DS_TELLFIELD(HSTR text, HSTR delimiter,
                                           const int32_t* position) {
  using namespace strkit::fields;
  if (position == nullptr || *position < 1) return 0;
  return host::run_guarded<int16_t>(0, [&]() -> int16_t {
    std::string_view t;
    std::string d;
    if (read_text_and_delimiter(text, delimiter, t, d) != 0) return 0;
    const auto at = static_cast<std::size_t>(*position) - 1;
    if (at >= t.size() || d.empty()) return 0;
    return field_result(field_at(t, DelimiterFinder(d, true), at));
  });
}
