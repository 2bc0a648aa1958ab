// platform/format.cc - wsnprintf, the small bounded formatter behind the
// libraries' messages and type texts. Platform layer.
#include "platform/format.h"

#include <cstdarg>
#include <cstddef>

namespace platform {
namespace {

// Output that stops at `size - 1` bytes and always leaves room for the NUL.
class BoundedOut {
 public:
  BoundedOut(char* out, std::size_t size) : out_(out), limit_(size - 1) {}

  void put(char c) {
    if (used_ < limit_) out_[used_++] = c;
  }

  void put_text(const char* text) {
    while (*text != '\0') put(*text++);
  }

  // Decimal digits of `value`, with a minus sign when `negative`.
  void put_number(unsigned long value, bool negative) {
    char digits[3 * sizeof value];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (negative) put('-');
    while (n > 0) put(digits[--n]);
  }

  std::size_t finish() {
    out_[used_] = '\0';
    return used_;
  }

 private:
  char* out_;
  std::size_t limit_;
  std::size_t used_ = 0;
};

void put_signed(BoundedOut& out, long value) {
  // Negated in unsigned arithmetic, so LONG_MIN needs no special case.
  const auto magnitude = static_cast<unsigned long>(value);
  out.put_number(value < 0 ? 0UL - magnitude : magnitude, value < 0);
}

// Formats one conversion whose letters start at `letters` (just after the %).
// Returns how many format characters it used.
std::size_t convert(BoundedOut& out, const char* letters, va_list& args) {
  const bool is_long = letters[0] == 'l';
  const char kind = is_long ? letters[1] : letters[0];
  const std::size_t used = is_long ? 2 : 1;
  switch (kind) {
    case 'd':
    case 'i':
      put_signed(out, is_long ? va_arg(args, long) : va_arg(args, int));
      return used;
    case 'u':
      out.put_number(
          is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned int),
          false);
      return used;
    default:
      break;
  }
  if (!is_long && kind == 's') {
    const char* text = va_arg(args, const char*);
    out.put_text(text == nullptr ? "(null)" : text);
    return 1;
  }
  if (!is_long && kind == 'c') {
    out.put(static_cast<char>(va_arg(args, int)));
    return 1;
  }
  if (!is_long && kind == '%') {
    out.put('%');
    return 1;
  }
  out.put('%');  // unknown: the % is copied, the rest follows as plain text
  return 0;
}

}  // namespace
}  // namespace platform

extern "C" {

int wsnprintf(char* out, std::size_t size, const char* format, ...) {
  if (out == nullptr || size == 0) return 0;
  platform::BoundedOut sink(out, size);
  va_list args;
  va_start(args, format);
  for (const char* p = format; p != nullptr && *p != '\0';) {
    if (*p != '%') {
      sink.put(*p++);
      continue;
    }
    ++p;
    p += platform::convert(sink, p, args);
  }
  va_end(args);
  return static_cast<int>(sink.finish());
}

}  // extern "C"
