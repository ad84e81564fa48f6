// Leading numbers of a text.
#include "support/lead_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kvl {

namespace {

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

}  // namespace

bool lead_int(std::string_view s, std::int32_t& v) {
  std::size_t i = skip_space(s);
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = (s[i++] == '-');
  if (i >= s.size() || !is_digit(s[i])) return false;
  // Held just past the 32-bit range, so that the sign can pick its limit.
  const std::int64_t cap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t acc = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    acc = acc * 10 + (s[i] - '0');
    if (acc > cap) acc = cap;
  }
  if (neg) acc = -acc;
  if (acc > std::numeric_limits<std::int32_t>::max()) acc = std::numeric_limits<std::int32_t>::max();
  v = static_cast<std::int32_t>(acc);
  return true;
}

namespace {

// The leading real of `s` as from_chars takes it (no plus sign, exponent
// 'e') in `num`, and where its text lies in `s`; false when no number
// starts the text.
bool lead_real_text(std::string_view s, LeadExponent exponent, std::string& num,
                    std::size_t& first, std::size_t& last) {
  std::size_t i = skip_space(s);
  first = i;
  num.clear();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') num += '-';
    ++i;
  }
  std::size_t digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i, ++digits) num += s[i];
  if (i < s.size() && s[i] == '.') {
    num += s[i++];
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) num += s[i];
  }
  if (digits == 0) return false;
  if (i < s.size()) {
    const char c = s[i];
    const bool letter = c == 'e' || c == 'E' ||
                        (exponent == LeadExponent::e_or_d && (c == 'd' || c == 'D'));
    std::size_t j = i + 1;
    std::string tail = "e";
    if (letter && j < s.size() && (s[j] == '+' || s[j] == '-')) tail += s[j++];
    if (letter && j < s.size() && is_digit(s[j])) {
      for (; j < s.size() && is_digit(s[j]); ++j) tail += s[j];
      num += tail;
      i = j;
    }
  }
  last = i;
  return true;
}

}  // namespace

bool lead_real(std::string_view s, float& v, LeadExponent exponent) {
  std::string num;
  std::size_t first = 0, last = 0;
  if (!lead_real_text(s, exponent, num, first, last)) return false;
  float f = 0.0f;
  auto r = std::from_chars(num.data(), num.data() + num.size(), f, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return false;
  v = f;
  return true;
}

std::string_view lead_real_overflow(std::string_view s, LeadExponent exponent) {
  std::string num;
  std::size_t first = 0, last = 0;
  if (!lead_real_text(s, exponent, num, first, last)) return {};
  float f = 0.0f;
  auto r = std::from_chars(num.data(), num.data() + num.size(), f, std::chars_format::general);
  if (r.ec != std::errc::result_out_of_range) return {};
  // Out of range one way or the other: a magnitude of 1 or more left it
  // at the top. Beyond double's range too, the decimal order of the first
  // nonzero digit tells (the mantissa has one: 0 fits).
  double d = 0.0;
  auto rd = std::from_chars(num.data(), num.data() + num.size(), d, std::chars_format::general);
  bool large = false;
  if (rd.ec == std::errc()) {
    large = std::fabs(d) >= 1.0;
  } else {
    const std::size_t e = num.find('e');
    const std::string_view mant = std::string_view(num).substr(0, e);
    const std::size_t point = std::min(mant.find('.'), mant.size());
    const std::size_t lead = mant.find_first_of("123456789");
    long long order = lead < point ? static_cast<long long>(point - lead) - 1
                                   : -static_cast<long long>(lead - point);
    if (e != std::string::npos) {
      const bool minus = num[e + 1] == '-';
      long long x = 0;
      const auto rx = std::from_chars(num.data() + e + 1 + (minus || num[e + 1] == '+'),
                                      num.data() + num.size(), x);
      if (rx.ec != std::errc()) x = 1LL << 40;  // more digits than any order needs
      order += minus ? -x : x;
    }
    large = order >= 0;
  }
  return large ? s.substr(first, last - first) : std::string_view();
}

}  // namespace kvl
