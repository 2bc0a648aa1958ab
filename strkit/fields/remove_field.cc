// strkit/fields/remove_field.cc - DS_REMOVEFIELD and DS_REPLACEDLMS: a copy
// of the text without one field, or with every delimiter replaced.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/host_text.h"
#include "strkit/fields/delimiter_search.h"

namespace strkit::fields {
namespace {

using common::make_result;
using common::ResultWriter;

// DS_REMOVEFIELD's work: the text before field n and the text after the
// delimiter that ends it, joined by one delimiter only when neither is empty
// (so `,b,c` without field 2 is `c`). A field that does not exist leaves the
// text as it is. REQUIRES: n >= 1, a non-empty delimiter.
HSTR remove_field(std::string_view t, std::string_view d, long n) {
  const DelimiterFinder finder(d, /*exact=*/true);
  std::string_view prefix;
  std::size_t begin = 0;  // where field n starts
  if (n > 1) {
    const std::size_t before = nth_occurrence(t, finder, n - 1);
    if (before == kNone) return common::make_result_copy(t);
    prefix = t.substr(0, before);
    begin = before + d.size();
  }
  const std::size_t after = finder.find(t, begin);
  const std::string_view tail =
      after == kNone ? "" : t.substr(after + d.size());
  const bool join = !prefix.empty() && !tail.empty();
  const std::size_t length =
      prefix.size() + (join ? d.size() : 0) + tail.size();
  return make_result(length, [&](ResultWriter& out) {
    out.append(prefix);
    if (join) out.append(d);
    out.append(tail);
  });
}

// Writes `from` to `to` with every `old_byte` as `new_byte`, in one loop
// that the compiler turns into compares and blends of whole vectors.
// REQUIRES: `to` has room for from.size() bytes.
void replace_byte(std::string_view from, char old_byte, char new_byte,
                  char* to) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    to[i] = from[i] == old_byte ? new_byte : from[i];
  }
}

// DS_REPLACEDLMS's work for a one-byte delimiter replaced by one byte: the
// result is the text's length, each byte written once in a single pass
// instead of a copy per field.
HSTR replace_one_byte(std::string_view t, char old_byte, char new_byte) {
  return make_result(t.size(), [&](ResultWriter& out) {
    out.append_block(t.size(), [&](std::span<char> block) {
      replace_byte(t.substr(0, block.size()), old_byte, new_byte, block.data());
    });
  });
}

// DS_REPLACEDLMS's work: `count` occurrences of `old_d`, each replaced by
// `new_d`. The length is worked out wide, so a result that would pass a host
// string's limit is refused instead of cut. REQUIRES: a non-empty `old_d`.
HSTR replace_delimiters(std::string_view t, std::string_view old_d,
                        std::string_view new_d, long count) {
  const long long length = static_cast<long long>(t.size()) +
                           count * (static_cast<long long>(new_d.size()) -
                                    static_cast<long long>(old_d.size()));
  if (length <= 0) return 0;
  const DelimiterFinder finder(old_d, /*exact=*/true);
  return make_result(static_cast<std::size_t>(length), [&](ResultWriter& out) {
    std::size_t from = 0;
    for (std::size_t at = finder.find(t, 0); at != kNone;
         at = finder.find(t, from)) {
      out.append(t.substr(from, at - from));
      out.append(new_d);
      from = at + old_d.size();
    }
    out.append(t.substr(from));
  });
}

}  // namespace
}  // namespace strkit::fields

extern "C" LEXORN_API HSTR DS_REMOVEFIELD(HSTR text, HSTR delimiter,
                                          const int16_t* field_number) {
  using namespace strkit::fields;
  using strkit::common::read_argument;
  if (field_number == nullptr || *field_number < 1) return 0;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string t, d;
    if (read_argument(text, t) != 0) return 0;
    if (read_argument(delimiter, d) != 0) return 0;
    if (t.empty() || d.empty()) return 0;
    return remove_field(t, d, *field_number);
  });
}

extern "C" LEXORN_API HSTR DS_REPLACEDLMS(HSTR text, HSTR old_delimiter,
                                          HSTR new_delimiter) {
  using namespace strkit::fields;
  using strkit::common::read_argument;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    std::string t, old_d, new_d;
    if (read_argument(text, t) != 0) return 0;
    if (read_argument(old_delimiter, old_d) != 0) return 0;
    if (read_argument(new_delimiter, new_d) != 0) return 0;
    // The full count (not DS_COUNTDLMS's 16-bit answer, which is 0 beyond
    // 32,767 and would return the text unreplaced).
    const long count = t.empty() || old_d.empty()
                           ? 0
                           : count_occurrences(t, DelimiterFinder(old_d, true));
    if (count == 0) return strkit::common::make_result_copy(t);
    if (old_d.size() == 1 && new_d.size() == 1) {
      return replace_one_byte(t, old_d[0], new_d[0]);
    }
    return replace_delimiters(t, old_d, new_d, count);
  });
}
