// tools/support/number_text.cc - decimal text of record field numbers.
#include "tools/support/number_text.h"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace tools {
namespace {

constexpr uint64_t kCurrencyScale = 10000;

// Parses the whole of `text` with from_chars.
template <typename T>
bool parse_whole(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // `ptr == end` refuses trailing text such as "12x"; from_chars itself refuses a leading blank or
  // '+'.
  return ec == std::errc() && ptr == end && !text.empty();
}

template <typename T>
std::string format_shortest(T value) {
  std::array<char, 64> buffer{};
  const auto [ptr, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  // A failed conversion gives "?" in place of a number.
  if (ec != std::errc()) return "?";
  return std::string(buffer.data(), ptr);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Appends the digits of `text` from `pos` to `units` (at most `limit`
// digits; all when limit is 0). False on overflow or when none is read.
bool read_digits(std::string_view text, std::size_t& pos, uint64_t& units,
                 std::size_t limit, std::size_t& count) {
  count = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    // With a limit, one digit too many fails the parse rather than being cut off, so "1.23456" is
    // refused.
    if (limit != 0 && count == limit) return false;
    const auto d = static_cast<uint64_t>(text[pos++] - '0');
    // units * 10 + d fits exactly when units <= (max - d) / 10, tested before the multiply so it
    // cannot wrap.
    if (units > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    units = units * 10 + d;
    ++count;
  }
  return count > 0;
}

}  // namespace

bool parse_integer(std::string_view text, int64_t min, int64_t max,
                   int64_t& value) {
  int64_t read = 0;
  if (!parse_whole(text, read) || read < min || read > max) return false;
  value = read;
  return true;
}

bool parse_float(std::string_view text, float& value) {
  return parse_whole(text, value);
}

bool parse_double(std::string_view text, double& value) {
  return parse_whole(text, value);
}

bool parse_currency(std::string_view text, int64_t& scaled) {
  std::size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++pos;
  uint64_t whole = 0;
  std::size_t count = 0;
  if (!read_digits(text, pos, whole, 0, count)) return false;
  uint64_t fraction = 0;
  std::size_t decimals = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!read_digits(text, pos, fraction, kCurrencyDecimals, decimals)) {
      return false;
    }
  }
  if (pos != text.size()) return false;
  // Pads the fraction to four decimals: ".5" is read as 5 with one decimal and becomes 5000.
  for (; decimals < kCurrencyDecimals; ++decimals) fraction *= 10;
  // Ten-thousandths up to 2^63 - 1, or 2^63 for a negative amount.
  const uint64_t limit =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) +
      (negative ? 1 : 0);
  // Checks whole * 10000 + fraction <= limit without overflowing: "-0.5" gives whole 0, fraction
  // 5000, magnitude 5000.
  if (whole > (limit - fraction) / kCurrencyScale) return false;
  const uint64_t magnitude = whole * kCurrencyScale + fraction;
  // The unsigned 0 - magnitude wraps to the two's-complement value, so a negative magnitude of
  // 2^63 becomes the int64 minimum without a signed overflow.
  scaled = negative ? static_cast<int64_t>(0 - magnitude)
                    : static_cast<int64_t>(magnitude);
  return true;
}

std::string format_float(float value) { return format_shortest(value); }

std::string format_double(double value) { return format_shortest(value); }

std::string format_currency(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic keeps the int64 minimum from overflowing when it is turned
  // positive.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled)
                                      : static_cast<uint64_t>(scaled);
  std::string fraction = std::to_string(magnitude % kCurrencyScale);
  // Leading zeros make four decimals: a magnitude of 50 gives "50", padded to "0050", and the text
  // "0.0050".
  fraction.insert(0, kCurrencyDecimals - fraction.size(), '0');
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / kCurrencyScale);
  text += '.';
  text += fraction;
  return text;
}

}  // namespace tools
