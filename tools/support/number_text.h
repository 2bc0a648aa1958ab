// tools/support/number_text.h - the numbers of record fields read from and
// written as decimal text. Part of the command-line tool.
#ifndef ORDX_TOOLS_SUPPORT_NUMBER_TEXT_H
#define ORDX_TOOLS_SUPPORT_NUMBER_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// A currency value is a 64-bit integer of ten-thousandths.
inline constexpr int kCurrencyDecimals = 4;

// `text` as a whole decimal integer ("-12") within [min, max]. False for
// anything else: blanks, a sign alone, a value out of range.
bool parse_integer(std::string_view text, int64_t min, int64_t max,
                   int64_t& value);

// `text` as a whole floating-point number ("1.5", "-2e-3", "inf", "nan");
// false for anything else or a value out of the type's range.
bool parse_float(std::string_view text, float& value);
bool parse_double(std::string_view text, double& value);

// `text` as a currency amount: an optional '-', digits, and optionally a
// '.' and 1 to 4 digits ("12", "-0.5", "3.1415"); `scaled` receives it in
// ten-thousandths. False for anything else or a value out of range.
bool parse_currency(std::string_view text, int64_t& scaled);

// The shortest text that reads back as the same value.
std::string format_float(float value);
std::string format_double(double value);

// The amount `scaled` ten-thousandths with four decimals ("-0.5000").
std::string format_currency(int64_t scaled);

}  // namespace tools

#endif  // ORDX_TOOLS_SUPPORT_NUMBER_TEXT_H
