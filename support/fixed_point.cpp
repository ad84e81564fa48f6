// Fixed-point text of a double, exact and fast for the values tables hold.
#include "support/fixed_point.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kvl {

namespace {

constexpr std::uint64_t kPow10[10] = {1,         10,         100,         1000,
                                      10000,     100000,     1000000,     10000000,
                                      100000000, 1000000000};

// p / 2^s (s from 1 to 62) rounded to the nearest integer, a half to the
// even one.
inline std::uint64_t shift_to_even(std::uint64_t p, int s) {
  std::uint64_t n = p >> s;
  const std::uint64_t rest = p - (n << s);
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  return n;
}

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
  // Without its trailing zero bits the significand of a 4-byte real, as
  // table values are, has at most 24 bits: then m x 10^d stays below 2^62
  // and 64 bits do.
  if (m != 0) {
    const int tz = std::countr_zero(m);
    m >>= tz;
    e2 += tz;
  }
  if (m < (std::uint64_t{1} << 32) && e2 <= 0) {
    const std::uint64_t p = m * kPow10[d];
    const int s = -e2;
    if (s == 0) {
      out = p;
    } else if (s >= 63) {
      out = 0;  // below half a unit of the last place
    } else {
      out = shift_to_even(p, s);
    }
    return true;
  }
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

std::uint64_t magnitude(long long v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

constexpr std::uint64_t kPow10All[20] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull,
                                         10000000000000000ull,
                                         100000000000000000ull,
                                         1000000000000000000ull,
                                         10000000000000000000ull};

// Decimal digits of u: from its bit length (1233 / 4096 is just above
// log10 2), less one where u is below that power of ten. u | 1 has as
// many digits as u (no power of ten is odd) and counts 0 as one digit.
int digit_count(std::uint64_t u) {
  u |= 1;
  const int t = ((64 - std::countl_zero(u)) * 1233) >> 12;
  return t + 1 - (u < kPow10All[t] ? 1 : 0);
}

// The digits of u, two at a time from the right, ending before `end`.
void digits_before(char* end, std::uint64_t u) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = end;
  while (u >= 100) {
    const auto pair = static_cast<std::size_t>(u % 100) * 2;
    u /= 100;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  }
  if (u >= 10) {
    const auto pair = static_cast<std::size_t>(u) * 2;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  } else {
    *--p = static_cast<char>('0' + u);
  }
}

// "%#G" as the C library writes it.
char* sharp_g_printf(char* first, char* last, double v) {
  char b[32];
  const int n = std::snprintf(b, sizeof b, "%#G", v);
  if (n < 0 || n > last - first) return nullptr;
  return std::copy(b, b + n, first);
}

// "%#G" through std::to_chars: the shortest text of six significant digits
// ("%G" as to_chars writes it, lower case and trailing zeros cut), then the
// zeros, point and capital E that "#" and "G" ask for.
char* sharp_g_general(char* first, char* last, double v) {
  if (!std::isfinite(v)) return sharp_g_printf(first, last, v);
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 6);
  if (r.ec != std::errc()) return nullptr;
  const char* const end = r.ptr;
  const char* e = std::find(static_cast<const char*>(b), end, 'e');
  int digits = 0;
  bool point = false, lead = true;
  for (const char* c = b; c < e; ++c) {
    if (*c == '.') point = true;
    if (*c < '0' || *c > '9') continue;
    if (*c != '0') lead = false;
    if (!lead) ++digits;
  }
  if (lead) digits = 1;  // a zero counts its one digit
  const std::size_t len = static_cast<std::size_t>(end - b) + (point ? 0 : 1) +
                          static_cast<std::size_t>(6 - digits);
  if (static_cast<std::size_t>(last - first) < len) return nullptr;
  char* p = std::copy(static_cast<const char*>(b), e, first);
  if (!point) *p++ = '.';
  for (int k = digits; k < 6; ++k) *p++ = '0';
  if (e != end) {
    *p++ = 'E';
    p = std::copy(e + 1, end, p);
  }
  return p;
}

}  // namespace

namespace {

// The decimal exponents of the fixed form, by binary exponent e of its
// value a (1e-4 <= a < 1e6: e from -14 to 19): X is `lo`, or lo + 1 where
// a >= `up` (the double nearest 10^(lo+1)). The decade of 2^e to 2^(e+1)
// spans less than one decimal exponent, and no power of ten but 1 lies
// near a power of two: the test decides as one against each power does.
struct Decade {
  int lo;
  double up;
};
constexpr std::array<Decade, 34> kDecades = [] {
  constexpr double kTen[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  std::array<Decade, 34> t{};
  for (int e = -14; e <= 19; ++e) {
    const int lo = std::clamp((e * 1233) >> 12, -4, 5);  // floor(e log10 2)
    t[static_cast<std::size_t>(e + 14)] = {lo, kTen[lo + 5]};
  }
  return t;
}();

// a x 10^d rounded to an integer, ties to even, for the a of the fixed
// form and d of 0 to 9: in 64 bits where a is a float widened, as result
// values are (24 significant bits: the product stays below 2^54), through
// `scaled` otherwise.
bool scaled_fixed(double a, int d, std::uint64_t& out) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
  if ((bits & kBelowFloat) != 0) return scaled(a, d, out);
  const std::uint64_t m = ((bits & ((std::uint64_t{1} << 52) - 1)) >> 29) | (std::uint64_t{1} << 23);
  const int s = 1023 + 23 - static_cast<int>(bits >> 52);  // a = m / 2^s, s from 4 to 37
  out = shift_to_even(m * kPow10[d], s);
  return true;
}

// The text of the C library's "%#G" (printf_form) or of sharp_g_general,
// in words.
[[gnu::noinline]] SharpG text_words(double v, bool printf_form) {
  char b[32] = {};
  const char* end = printf_form ? sharp_g_printf(b, b + sizeof b, v)
                                : sharp_g_general(b, b + sizeof b, v);
  SharpG t;
  std::memcpy(t.word, b, sizeof t.word);
  t.word[1] = (t.word[1] & ~(std::uint64_t{0xff} << 56)) | static_cast<std::uint64_t>(end - b) << 56;
  return t;
}

}  // namespace

SharpG sharp_g(double v) {
  static_assert(std::endian::native == std::endian::little);
  // The fixed form: the decimal exponent X of the rounded value lies in -4
  // to 5, and the six digits are v x 10^(5 - X) rounded, ties to even.
  const double a = std::fabs(v);
  if (!(a >= 1e-4 && a < 1e6)) return text_words(v, false);
  const Decade& dec = kDecades[((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff) - (1023 - 14)];
  int d = 5 - (a >= dec.up ? dec.lo + 1 : dec.lo);
  std::uint64_t n = 0;
  if (!scaled_fixed(a, d, n)) return text_words(v, false);
  if (n >= 1000000) {  // rounded up into the next decade
    // Where that leaves the fixed form, at 1e6, the C library writes no
    // zeros after the point ("1.E+06"): its own text is the one to keep.
    if (d == 0) return text_words(v, true);
    if (!scaled_fixed(a, --d, n)) return text_words(v, false);
  } else if (n < 100000) {  // a decade's bound that binary cannot hold
    if (++d > 9 || !scaled_fixed(a, d, n)) return text_words(v, false);
  }
  // The six digits, by pairs, in the six low bytes of a word, the first
  // digit lowest; the point, leading zeros and sign are put in by shifts.
  // The text is built in registers: stored and read again in parts, it
  // would wait for every store before it to reach the cache.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto pair = [](std::uint32_t k) {
    std::uint16_t w;
    std::memcpy(&w, kPairs + 2 * k, 2);
    return std::uint64_t{w};
  };
  const auto q = static_cast<std::uint32_t>(n);
  const std::uint32_t lo = q % 10000;
  const std::uint64_t six = pair(q / 10000) | pair(lo / 100) << 16 | pair(lo % 100) << 32;
  using u128 = unsigned __int128;
  u128 text;
  int len;
  if (d >= 6) {  // 0.000ddddd: "0." and d - 6 zeros, then the digits
    const std::uint64_t zeros = 0x3030302e30;  // "0.000"
    const int lead = d - 4;
    text = (zeros & ((std::uint64_t{1} << (8 * lead)) - 1)) | static_cast<u128>(six) << (8 * lead);
    len = lead + 6;
  } else {  // ddd.ddd: 6 - d digits, the point, d digits
    const int whole = 6 - d;
    const std::uint64_t low = (std::uint64_t{1} << (8 * whole)) - 1;
    text = (six & low) | std::uint64_t{'.'} << (8 * whole) | (six & ~low) << 8;
    len = 7;
  }
  if (std::signbit(v)) {
    text = text << 8 | '-';
    ++len;
  }
  return {static_cast<std::uint64_t>(text),
          static_cast<std::uint64_t>(text >> 64) | static_cast<std::uint64_t>(len) << 56};
}

char* print_sharp_g(char* first, char* last, double v) {
  const SharpG t = sharp_g(v);
  const auto room = static_cast<std::size_t>(last - first);
  const auto len = static_cast<std::size_t>(t.len());
  if (room < len) return nullptr;
  if (room >= 16) {
    std::memcpy(first, &t.word[0], 8);
    std::memcpy(first + 8, &t.word[1], 8);
  } else {
    char b[16];
    std::memcpy(b, t.word, 16);
    std::memcpy(first, b, len);
  }
  return first + len;
}

int int_text_length(long long v) { return digit_count(magnitude(v)) + (v < 0 ? 1 : 0); }

void print_int_before(char* end, long long v) {
  const std::uint64_t u = magnitude(v);
  digits_before(end, u);
  if (v < 0) end[-digit_count(u) - 1] = '-';
}

char* print_fixed(char* first, char* last, double v, int decimals) {
  const int d = decimals < 0 ? 0 : decimals;
  std::uint64_t n = 0;
  if (d > 9 || !scaled(v, d, n)) {
    const auto r = std::to_chars(first, last, v, std::chars_format::fixed, d);
    return r.ec == std::errc() ? r.ptr : nullptr;
  }
  // The last d digits of n are the decimals. Tables use 1 to 3; there the
  // power of ten is a constant, whose division is a multiplication.
  const bool neg = std::signbit(v);
  std::uint64_t whole = 0;
  switch (d) {
    case 0: whole = n; break;
    case 1: whole = n / 10; break;
    case 2: whole = n / 100; break;
    case 3: whole = n / 1000; break;
    default: whole = n / kPow10[d]; break;
  }
  const int w_len = digit_count(whole);
  const std::size_t len = static_cast<std::size_t>((neg ? 1 : 0) + w_len + (d > 0 ? 1 + d : 0));
  if (static_cast<std::size_t>(last - first) < len) return nullptr;
  char* p = first;
  if (neg) *p++ = '-';
  p += w_len;
  digits_before(p, whole);
  if (d > 0) {
    *p++ = '.';
    p += d;
    std::uint64_t frac = n - whole * kPow10[d];
    for (char* q = p; q > p - d; frac /= 10) *--q = static_cast<char>('0' + frac % 10);
  }
  return p;
}

}  // namespace kvl
