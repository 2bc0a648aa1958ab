// strkit/fields/put_insert_field.cc - DS_PUTFIELD and DS_INSERTFIELD: a copy
// of the text with a field replaced, or with a new field inserted (at a
// number, or where it keeps a sorted list sorted). Delimiters are added to
// reach a field number beyond the last field.
#include <cstddef>
#include <string>

#include "host/export_guard.h"
#include "include/lexorn.h"
#include "strkit/common/host_text.h"
#include "strkit/fields/delimiter_search.h"
#include "strkit/fields/field_walk.h"
#include "strkit/fields/find_field.h"

namespace strkit::fields {
namespace {

using common::make_result;
using common::ResultWriter;

// The arguments of a put or an insert, copied out of their host strings.
struct Edit {
  std::string text;
  std::string delimiter;
  std::string value;
};

// Copies the three string arguments; 0 or kArgumentUnreadable.
[[nodiscard]] int read_edit(HSTR text, HSTR delimiter, HSTR value, Edit& e) {
  if (int rc = common::read_argument(text, e.text); rc != 0) return rc;
  if (int rc = common::read_argument(delimiter, e.delimiter); rc != 0) {
    return rc;
  }
  return common::read_argument(value, e.value);
}

// The text, `copies` delimiters and the value: field n of a text that has
// fewer than n - 1 delimiters.
HSTR append_as_field(const Edit& e, std::size_t copies) {
  const std::size_t length =
      e.text.size() + copies * e.delimiter.size() + e.value.size();
  return make_result(length, [&](ResultWriter& out) {
    out.append(e.text);
    out.append_repeated(e.delimiter, copies);
    out.append(e.value);
  });
}

// DS_PUTFIELD's work. REQUIRES: n >= 1, a non-empty delimiter.
HSTR put_field(const Edit& e, long n) {
  const std::string_view t = e.text;
  const DelimiterFinder finder(e.delimiter, /*exact=*/true);
  std::size_t begin = 0;  // where field n starts
  if (n > 1) {
    long found = 0;
    const std::size_t before = nth_occurrence(t, finder, n - 1, &found);
    if (before == kNone) {
      return append_as_field(e, static_cast<std::size_t>(n - 1 - found));
    }
    begin = before + finder.length();
  }
  const std::size_t after = finder.find(t, begin);
  const std::string_view tail = after == kNone ? "" : t.substr(after);
  const std::size_t length = begin + e.value.size() + tail.size();
  return make_result(length, [&](ResultWriter& out) {
    out.append(t.substr(0, begin));
    out.append(e.value);
    out.append(tail);
  });
}

// DS_INSERTFIELD's work. REQUIRES: n >= 1, a non-empty delimiter.
HSTR insert_field(const Edit& e, long n) {
  const std::string_view t = e.text;
  const std::string_view d = e.delimiter;
  if (n == 1) {
    const std::size_t rest = t.empty() ? 0 : d.size() + t.size();
    return make_result(e.value.size() + rest, [&](ResultWriter& out) {
      out.append(e.value);
      if (!t.empty()) {
        out.append(d);
        out.append(t);
      }
    });
  }
  long found = 0;
  const std::size_t at =
      nth_occurrence(t, DelimiterFinder(d, true), n - 1, &found);
  if (at == kNone) {
    return append_as_field(e, static_cast<std::size_t>(n - 1 - found));
  }
  const std::size_t length = t.size() + d.size() + e.value.size();
  return make_result(length, [&](ResultWriter& out) {
    out.append(t.substr(0, at));
    out.append(d);
    out.append(e.value);
    out.append(t.substr(at));
  });
}

}  // namespace
}  // namespace strkit::fields

extern "C" LEXORN_API HSTR DS_PUTFIELD(HSTR text, HSTR delimiter,
                                       const int16_t* field_number,
                                       HSTR value) {
  using namespace strkit::fields;
  if (field_number == nullptr || *field_number < 1) return 0;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    Edit e;
    if (read_edit(text, delimiter, value, e) != 0) return 0;
    if (e.delimiter.empty()) return 0;
    return put_field(e, *field_number);
  });
}

extern "C" LEXORN_API HSTR DS_INSERTFIELD(HSTR text, HSTR delimiter,
                                          int16_t* field_number, HSTR value) {
  using namespace strkit::fields;
  if (field_number == nullptr) return 0;
  return host::run_guarded<HSTR>(0, [&]() -> HSTR {
    Edit e;
    if (read_edit(text, delimiter, value, e) != 0) return 0;
    if (e.delimiter.empty()) return 0;
    long n = *field_number;
    if (n < 0) {  // sorted insertion: -1 compares exactly, below -1 folds
      const int mode = n == -1 ? kMatchOrdered : kMatchOrdered | kMatchFoldCase;
      n = -field_result(find_field(e.text, e.delimiter, 1, e.value, mode));
      *field_number = static_cast<int16_t>(n);
    }
    if (n < 1) return 0;  // an equal field exists (or a number too large)
    return insert_field(e, n);
  });
}
