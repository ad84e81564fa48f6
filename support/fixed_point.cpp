// Fixed-point text of a double, exact and fast for the values tables hold.
#include "support/fixed_point.hpp"

#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace kvl {

namespace {

constexpr std::uint64_t kPow10[10] = {1,         10,         100,         1000,
                                      10000,     100000,     1000000,     10000000,
                                      100000000, 1000000000};

// The double as m x 2^e2, m an integer below 2^53; false for nan and inf.
bool split(double v, std::uint64_t& m, int& e2) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const auto exp = static_cast<int>((bits >> 52) & 0x7ff);
  m = bits & ((std::uint64_t{1} << 52) - 1);
  if (exp == 0x7ff) return false;
  if (exp == 0) {
    e2 = -1074;
  } else {
    m |= std::uint64_t{1} << 52;
    e2 = exp - 1075;
  }
  return true;
}

// v x 10^d rounded to an integer, ties to even, when it is below 2^64.
bool scaled(double v, int d, std::uint64_t& out) {
  std::uint64_t m = 0;
  int e2 = 0;
  if (!split(v, m, e2)) return false;
  using u128 = unsigned __int128;
  const u128 p = static_cast<u128>(m) * kPow10[d];  // below 2^83
  u128 n = 0;
  if (e2 >= 0) {
    if (e2 > 10) return false;
    n = p << e2;
  } else if (-e2 >= 100) {
    n = 0;  // below half a unit of the last place
  } else {
    const int s = -e2;
    n = p >> s;
    const u128 rest = p - (n << s);
    const u128 half = static_cast<u128>(1) << (s - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  }
  if (n > UINT64_MAX) return false;
  out = static_cast<std::uint64_t>(n);
  return true;
}

}  // namespace

char* print_fixed(char* first, char* last, double v, int decimals) {
  const int d = decimals < 0 ? 0 : decimals;
  std::uint64_t n = 0;
  if (d > 9 || !scaled(v, d, n)) {
    const auto r = std::to_chars(first, last, v, std::chars_format::fixed, d);
    return r.ec == std::errc() ? r.ptr : nullptr;
  }
  char digits[24];
  const bool neg = std::signbit(v);
  const std::uint64_t whole = n / kPow10[d];
  const std::uint64_t frac = n % kPow10[d];
  char* w_end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
  const auto w_len = static_cast<std::size_t>(w_end - digits);
  const std::size_t len = (neg ? 1 : 0) + w_len + (d > 0 ? 1 + static_cast<std::size_t>(d) : 0);
  if (static_cast<std::size_t>(last - first) < len) return nullptr;
  char* p = first;
  if (neg) *p++ = '-';
  std::memcpy(p, digits, w_len);
  p += w_len;
  if (d > 0) {
    *p++ = '.';
    std::uint64_t f = frac;
    for (int i = d - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + f % 10);
      f /= 10;
    }
    p += d;
  }
  return p;
}

}  // namespace kvl
