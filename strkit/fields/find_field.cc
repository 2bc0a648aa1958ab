// strkit/fields/find_field.cc - DS_FINDFIELD: the first field from a given
// number on that matches a value, whole, as a prefix, as a part, or in
// sorted order.
#include "strkit/fields/find_field.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/byte_rules.h"
#include "strkit/common/host_text.h"
#include "strkit/fields/delimiter_search.h"
#include "strkit/fields/field_walk.h"

namespace strkit::fields {
namespace {

// True when `a` and `b` hold the same bytes (A-Z folded when `fold`).
bool same_bytes(std::string_view a, std::string_view b, bool fold) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [fold](char x, char y) {
           return common::same_byte(static_cast<unsigned char>(x),
                                    static_cast<unsigned char>(y), fold);
         });
}

// Whether the field under `walk` matches `value` under kinds 1 to 3.
// `rest` is the text from the field's start on; `finder` searches `value`.
bool matches(const FieldWalk& walk, std::string_view rest,
             std::string_view value, int kind, bool fold,
             const DelimiterFinder& finder) {
  switch (kind) {
    case kMatchWhole:
      return same_bytes(walk.field(), value, fold);
    case kMatchPrefix:
      return value.size() <= rest.size() &&
             same_bytes(rest.substr(0, value.size()), value, fold);
    default:
      return finder.find(walk.field(), 0) != kNone;
  }
}

// Kind 0: see find_field.
long find_ordered(std::string_view text, const DelimiterFinder& delimiter,
                  long first, std::string_view value, bool fold) {
  if (text.empty()) return -1;  // no field: the value becomes field 1
  FieldWalk walk(text, delimiter);
  do {
    if (walk.number() < first) continue;
    const int order = compare_ordered(walk.field(), value, fold);
    if (order == 0) return walk.number();
    if (order > 0) return -walk.number();
  } while (walk.next());
  return -(walk.number() + 1);
}

}  // namespace

int compare_ordered(std::string_view a, std::string_view b, bool fold) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (fold) {
      x = common::fold_ascii(x);
      y = common::fold_ascii(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

long find_field(std::string_view text, std::string_view delimiter, long first,
                std::string_view value, int mode) {
  const int kind = mode & kMatchKindMask;
  const bool fold = (mode & kMatchFoldCase) != 0;
  const DelimiterFinder fields(delimiter, /*exact=*/true);
  if (kind == kMatchOrdered) {
    return find_ordered(text, fields, first, value, fold);
  }
  const DelimiterFinder value_finder(value, /*exact=*/!fold);
  FieldWalk walk(text, fields);
  do {
    if (walk.number() < first) continue;
    if (matches(walk, text.substr(walk.begin()), value, kind, fold,
                value_finder)) {
      return walk.number();
    }
  } while (walk.next());
  return 0;
}

}  // namespace strkit::fields

extern "C" LEXORN_API int16_t DS_FINDFIELD(HSTR text, HSTR delimiter,
                                           const int16_t* first_field,
                                           HSTR value, const int16_t* mode) {
  using namespace strkit::fields;
  using strkit::common::read_argument;
  if (first_field == nullptr || mode == nullptr) return 0;
  return host::run_guarded<int16_t>(0, [&]() -> int16_t {
    std::string t, d, v;
    if (read_argument(text, t) != 0) return 0;
    if (read_argument(delimiter, d) != 0) return 0;
    if (read_argument(value, v) != 0) return 0;
    if (d.empty()) return 0;
    return field_result(find_field(t, d, *first_field, v, *mode));
  });
}
