// Leading numbers of a text.
#include "support/lead_number.hpp"

#include <charconv>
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

bool lead_real(std::string_view s, float& v, LeadExponent exponent) {
  std::size_t i = skip_space(s);
  std::string num;  // the number as from_chars takes it: no plus sign, exponent 'e'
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
    }
  }
  float f = 0.0f;
  auto r = std::from_chars(num.data(), num.data() + num.size(), f, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return false;
  v = f;
  return true;
}

}  // namespace kvl
