// fuzz/fields_text.cc - delimited fields (DS_) and text utilities (US_)
// with fuzzed texts, delimiters, numbers and sets. Besides not crashing,
// what the families promise of each other must hold: the count of fields
// is the count of delimiters + 1, a field put is the field got back, the
// fields got back joined with the delimiter are the text again, a
// reversed text reversed is the text, a trimmed text trims to itself.
//
// Input: a flag byte, a 16-bit number, then the text (a 16-bit length and
// its bytes; with bit 0 of the flag byte its bytes map onto "ab,;" so that
// delimiters are met often), the delimiter, a value and two sets (each a
// length byte and its bytes).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "include/lexorn.h"
#include "include/ordxhost.h"

namespace {

using ordx_fuzz::HostText;
using ordx_fuzz::Input;

std::string take(HSTR s) {
  std::string t = ordx_fuzz::text_of(s);
  HostStrFree(s);
  return t;
}

std::string mapped(std::string text, bool map) {
  if (map) {
    for (char& c : text) c = "ab,; "[static_cast<uint8_t>(c) % 5];
  }
  return text;
}

// Whether the delimiter's bytes stand in `text` only inside whole
// delimiters, so that a field put next to them cannot make a new one.
bool apart(const std::string& text, const std::string& d) {
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, d.size(), d) == 0) {
      i += d.size();
    } else if (d.find(text[i]) != std::string::npos) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

void fields(const HostText& text, const HostText& delimiter,
            const HostText& value, int16_t number) {
  const std::string t = text.text();
  const std::string d = delimiter.text();
  const int16_t count = DS_COUNTFIELDS(text.get(), delimiter.get());
  const int16_t dlms = DS_COUNTDLMS(text.get(), delimiter.get());
  if (!d.empty() && !t.empty() && dlms > 0) {
    FUZZ_CHECK(count == dlms + 1, "fields " + std::to_string(count) +
                                      ", delimiters " + std::to_string(dlms));
  }
  // The fields joined with the delimiter give the text back.
  if (!d.empty() && count > 0 && count <= 200) {
    std::string joined;
    for (int16_t f = 1; f <= count; ++f) {
      if (f > 1) joined += d;
      joined += take(DS_GETFIELD(text.get(), delimiter.get(), &f));
    }
    FUZZ_CHECK(joined == t, "the fields joined are not the text");
  }
  (void)DS_FINDDLM(text.get(), delimiter.get(), &number);
  const int32_t position = number;
  (void)DS_TELLFIELD(text.get(), delimiter.get(), &position);
  for (int16_t mode = 0; mode < 8; ++mode) {
    (void)DS_FINDFIELD(text.get(), delimiter.get(), &number, value.get(),
                       &mode);
  }
  // A field put reads back as put.
  const std::string put =
      take(DS_PUTFIELD(text.get(), delimiter.get(), &number, value.get()));
  if (!d.empty() && number >= 1 && number <= 200 && apart(t, d) &&
      value.text().find_first_of(d) == std::string::npos &&
      t.size() + value.text().size() + d.size() * number < 60000) {
    const HostText p(put);
    FUZZ_CHECK(
        take(DS_GETFIELD(p.get(), delimiter.get(), &number)) == value.text(),
        "field " + std::to_string(number) + " put does not read back");
  }
  int16_t insert_at = number;
  (void)take(
      DS_INSERTFIELD(text.get(), delimiter.get(), &insert_at, value.get()));
  (void)take(DS_REMOVEFIELD(text.get(), delimiter.get(), &number));
  (void)take(DS_REPLACEDLMS(text.get(), delimiter.get(), value.get()));
}

void utilities(const HostText& text, const HostText& set_a,
               const HostText& set_b, int16_t width) {
  const std::string trimmed = take(US_TRIM(text.get()));
  {
    const HostText t(trimmed);
    FUZZ_CHECK(take(US_TRIM(t.get())) == trimmed, "trim is not idempotent");
  }
  (void)take(US_PROPER(text.get()));
  const std::string reversed = take(US_REVERSE(text.get()));
  {
    const HostText r(reversed);
    FUZZ_CHECK(take(US_REVERSE(r.get())) == text.text(),
               "a reversed text reversed differs");
  }
  const std::size_t n = static_cast<std::size_t>(width < 0 ? -width : width);
  for (auto* justify : {US_LJUSTIFY, US_RJUSTIFY, US_CJUSTIFY}) {
    const std::string j = take(justify(text.get(), &width, set_a.get()));
    FUZZ_CHECK(j.size() == n || (j.empty() && n > 65535),
               "justified to " + std::to_string(n) + " bytes gives " +
                   std::to_string(j.size()));
  }
  const std::string stripped = take(US_STRIPOUT(text.get(), set_a.get()));
  const std::string kept = take(US_LEAVEONLY(text.get(), set_a.get()));
  if (!set_a.text().empty()) {
    FUZZ_CHECK(stripped.size() + kept.size() == text.text().size(),
               "strip-out and leave-only do not add up to the text");
  }
  (void)take(US_TRANSLATE(text.get(), set_a.get(), set_b.get()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ordx_fuzz::Live live;
  {
    Input in(data, size);
    const uint8_t flags = in.u8();
    const auto number = static_cast<int16_t>(in.u16());
    const bool map = (flags & 1) != 0;
    const HostText text(mapped(in.long_text(), map));
    const HostText delimiter(mapped(in.text(), map));
    const HostText value(mapped(in.text(), map));
    const HostText set_a(in.text());
    const HostText set_b(in.text());
    fields(text, delimiter, value, number);
    utilities(text, set_a, set_b, number);
  }
  live.expect_same(__FILE__, __LINE__);
  return 0;
}
