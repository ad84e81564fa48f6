// Numbers written as a setting's whole value.
#include "support/number_value.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace kvl {

namespace {

inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole of `s` (already trimmed) as a decimal number in double
// precision: ok, not_number, or out_of_range beyond double's range.
NumberValue parse(std::string_view s, Exponent exponent, double& v) {
  if (s.empty()) return NumberValue::empty;
  // The text as from_chars reads it: no plus sign, the exponent as 'e'.
  std::string num;
  std::size_t i = 0, digits = 0;
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') num += '-';
    ++i;
  }
  for (; i < s.size() && is_digit(s[i]); ++i, ++digits) num += s[i];
  if (i < s.size() && s[i] == '.') {
    num += s[i++];
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) num += s[i];
  }
  if (digits == 0) return NumberValue::not_number;
  if (i < s.size()) {
    const char c = s[i];
    const bool letter =
        c == 'e' || c == 'E' || (exponent == Exponent::e_or_d && (c == 'd' || c == 'D'));
    if (!letter) return NumberValue::not_number;
    num += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
    std::size_t exp_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++exp_digits) num += s[i];
    if (exp_digits == 0 || i != s.size()) return NumberValue::not_number;
  }
  const auto r = std::from_chars(num.data(), num.data() + num.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double is 0; too large is out of range. The sign of
    // the exponent tells which (a mantissa that alone leaves double's
    // range would need more than 300 digits: taken as too large).
    const std::size_t e = num.find('e');
    if (e != std::string::npos && num[e + 1] == '-') {
      v = 0.0;
      return NumberValue::ok;
    }
    return NumberValue::out_of_range;
  }
  if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return NumberValue::not_number;
  return NumberValue::ok;
}

}  // namespace

NumberValue value_int(std::string_view s, std::int32_t& v, Exponent exponent) {
  double x = 0.0;
  const NumberValue st = parse(trimmed(s), exponent, x);
  if (st != NumberValue::ok) return st;
  if (x != std::trunc(x)) return NumberValue::not_whole;
  if (x < -2147483648.0 || x > 2147483647.0) return NumberValue::out_of_range;
  v = static_cast<std::int32_t>(x);
  return NumberValue::ok;
}

NumberValue value_real(std::string_view s, float& v, Exponent exponent) {
  double x = 0.0;
  const NumberValue st = parse(trimmed(s), exponent, x);
  if (st != NumberValue::ok) return st;
  if (std::fabs(x) > static_cast<double>(FLT_MAX)) return NumberValue::out_of_range;
  v = static_cast<float>(x);
  return NumberValue::ok;
}

std::string number_fault(std::string_view value, NumberValue st, bool whole) {
  const std::string_view shown = trimmed(value);
  std::string text = shown.empty() ? std::string("(empty)") : std::string(shown);
  switch (st) {
    case NumberValue::ok: return text;
    case NumberValue::not_whole: return text + " is not a whole number";
    case NumberValue::out_of_range:
      return text + (whole ? " is beyond the 32-bit integers" : " is beyond single precision");
    case NumberValue::empty:
    case NumberValue::not_number: break;
  }
  return text + " is not a number";
}

}  // namespace kvl
