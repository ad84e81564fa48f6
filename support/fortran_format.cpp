// Fortran-style fixed-width fields: output, and input by column range.
#include "support/fortran_format.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/fixed_point.hpp"

namespace kvl {

namespace {
// Writes `s` (n characters) right-aligned in w columns at `out`, or w
// asterisks; returns the end of the field.
char* fit_at(char* out, const char* s, std::size_t n, int w) {
  // A width of zero or less writes nothing and leaves `out` where it was.
  if (w <= 0) return out;
  const auto width = static_cast<std::size_t>(w);
  // Text wider than the field is never cut: the whole field becomes asterisks.
  if (n > width) {
    std::memset(out, '*', width);
    return out + width;
  }
  std::memset(out, ' ', width - n);
  std::memcpy(out + (width - n), s, n);
  return out + width;
}

std::string fit(const std::string& s, int w) {
  // The string is sized and blank-filled first, so `fit_at` writes into storage that already holds
  // w characters.
  std::string out(static_cast<std::size_t>(w > 0 ? w : 0), ' ');
  fit_at(out.data(), s.data(), s.size(), w);
  return out;
}

// Grows `out` by the w characters of a field and returns where they go.
char* grow(std::string& out, int w) {
  const std::size_t at = out.size();
  // The pointer is taken after the resize, which may move the buffer; a later resize of `out`
  // makes it stale.
  out.resize(at + static_cast<std::size_t>(w > 0 ? w : 0));
  return out.data() + at;
}
}  // namespace

char* put_i(char* out, long long v, int w) {
  if (w <= 0) return out;
  // The length counts the minus sign. For -42 in 5 columns, n is 3, so two blanks come first and
  // the digits end at out + 5: "  -42".
  const int n = int_text_length(v);
  if (n > w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return out + w;
  }
  std::memset(out, ' ', static_cast<std::size_t>(w - n));
  print_int_before(out + w, v);
  return out + w;
}

char* put_f(char* out, double v, int w, int d) {
  // NaN and infinities are handled before `print_fixed`, so they read "NaN" and "Infinity" rather
  // than its "nan" and "inf".
  if (std::isnan(v)) return fit_at(out, "NaN", 3, w);
  if (std::isinf(v)) return v < 0 ? fit_at(out, "-Infinity", 9, w) : fit_at(out, "Infinity", 8, w);
  char buf[400];
  const char* end = print_fixed(buf, buf + sizeof buf, v, d);
  // 400 characters hold every value with up to 80 decimals, so only a longer text lands here.
  if (!end) {  // longer than any field
    if (w <= 0) return out;
    std::memset(out, '*', static_cast<std::size_t>(w));
    return out + w;
  }
  const char* s = buf;
  auto n = static_cast<std::size_t>(end - buf);
  // The leading zero is dropped only when the text is too wide for the field. If it is still too
  // wide, `fit_at` writes asterisks.
  if (w > 0 && n > static_cast<std::size_t>(w)) {
    // "0.5" may be written ".5" and "-0.5" as "-.5" when the width is tight.
    if (n >= 2 && s[0] == '0' && s[1] == '.') {
      ++s;
      --n;
    } else if (n >= 3 && s[0] == '-' && s[1] == '0' && s[2] == '.') {
      // For "-0.5" in 3 columns, the '-' overwrites the '0' and the text starts one later: "-.5".
      buf[1] = '-';
      ++s;
      --n;
    }
  }
  return fit_at(out, s, n, w);
}

// Both appending forms grow `out` by w, then format in place at its old end.
void put_i(std::string& out, long long v, int w) { put_i(grow(out, w), v, w); }

void put_f(std::string& out, double v, int w, int d) { put_f(grow(out, w), v, w, d); }

std::string fmt_i(long long v, int w) {
  std::string s;
  put_i(s, v, w);
  return s;
}

std::string fmt_f(double v, int w, int d) {
  std::string s;
  put_f(s, v, w, d);
  return s;
}

std::string fmt_g(double v, int d) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  // A precision below 1 becomes 1. NaN and infinities come out in lower case here, unlike in the
  // field formats.
  std::snprintf(buf, sizeof buf, "%.*g", d < 1 ? 1 : d, v);
  return buf;
}

// Writes the 0.DDD form: d significant digits from "%.*e", with the exponent raised by one because
// the point moves before the first digit. For 123.0 with d 3, "1.23e+02" gives mantissa "123" and
// exponent 3, so the text is "0.123E+03".
std::string fmt_e(double v, int w, int d) {
  if (std::isnan(v)) return fit("NaN", w);
  if (std::isinf(v)) return fit(v < 0 ? "-Infinity" : "Infinity", w);
  if (d < 1) d = 1;
  std::string mant;
  int exp10 = 0;
  // -0.0 gets no sign, since `neg` also requires a nonzero value.
  bool neg = std::signbit(v) && v != 0.0;
  if (v == 0.0) {
    mant = std::string(static_cast<std::size_t>(d), '0');
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));
    // buf: D.DDDDe+XX
    std::string b(buf);
    std::size_t epos = b.find('e');
    for (std::size_t i = 0; i < epos; ++i)
      if (b[i] != '.') mant += b[i];
    exp10 = std::atoi(b.c_str() + epos + 1) + 1;
  }
  std::string s = neg ? "-0." : "0.";
  s += mant;
  char ebuf[16];
  int ae = std::abs(exp10);
  // Exponents past 99 lose the 'E' and take three digits, as in "0.1+100".
  if (ae <= 99) std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp10 < 0 ? '-' : '+', ae);
  else std::snprintf(ebuf, sizeof ebuf, "%c%03d", exp10 < 0 ? '-' : '+', ae);
  s += ebuf;
  // The leading zero goes only when the text is wider than w. `fit` may still fill the field with
  // asterisks.
  if (static_cast<int>(s.size()) > w && s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (static_cast<int>(s.size()) > w && s.rfind("-0.", 0) == 0) s.erase(1, 1);
  return fit(s, w);
}

std::string fread_a(std::string_view line, int col, int w) {
  if (w <= 0) return {};
  // `col` counts from 1. A `col` below 1, and columns past the end of the line, stay blank.
  std::string out(static_cast<std::size_t>(w), ' ');
  if (col < 1) return out;
  const std::size_t b = static_cast<std::size_t>(col - 1);
  for (std::size_t i = 0; i < out.size() && b + i < line.size(); ++i) out[i] = line[b + i];
  return out;
}

namespace {
// The field with its blanks dropped.
std::string field_packed(std::string_view line, int col, int w) {
  std::string f = fread_a(line, col, w);
  std::string out;
  // Blanks inside the field are dropped too, so "1 2" reads as 12.
  for (char c : f)
    if (c != ' ') out += c;
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool fread_i(std::string_view line, int col, int w, int& v) {
  const std::string f = field_packed(line, col, w);
  if (f.empty()) {
    v = 0;
    return true;
  }
  std::size_t i = (f[0] == '+' || f[0] == '-') ? 1 : 0;
  // A field holding only a sign is rejected.
  if (i == f.size()) return false;
  for (std::size_t k = i; k < f.size(); ++k)
    if (!is_digit(f[k])) return false;
  long long x = 0;
  auto r = std::from_chars(f.data() + i, f.data() + f.size(), x);
  if (r.ec != std::errc() || r.ptr != f.data() + f.size()) return false;
  if (f[0] == '-') x = -x;
  // The range is checked after negation, so INT_MIN itself is accepted.
  if (x < INT_MIN || x > INT_MAX) return false;
  v = static_cast<int>(x);
  return true;
}

// An empty or blank field reads as 0. When the significand has no point, `d` decimals are implied:
// "12345" with d 2 becomes "12345e-2", that is 123.45; a written point overrides d.
bool fread_f(std::string_view line, int col, int w, int d, float& v) {
  const std::string f = field_packed(line, col, w);
  if (f.empty()) {
    v = 0.0f;
    return true;
  }
  const std::size_t n = f.size();
  std::size_t i = 0;
  std::string num;  // significand as written, with its point when it has one
  if (f[i] == '-') num += '-';
  if (f[i] == '+' || f[i] == '-') ++i;
  std::size_t digits = 0;
  bool point = false;
  while (i < n && (is_digit(f[i]) || (f[i] == '.' && !point))) {
    if (f[i] == '.') point = true;
    else ++digits;
    num += f[i++];
  }
  // A field with no digits in its significand, such as "." or "E5", is rejected.
  if (digits == 0) return false;
  long long exp10 = 0;
  if (i < n) {
    const char c = f[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') ++i;
    else if (c != '+' && c != '-') return false;
    bool neg = false;
    if (i < n && (f[i] == '+' || f[i] == '-')) neg = f[i++] == '-';
    std::size_t ed = 0;
    while (i < n && is_digit(f[i])) {
      // Past 9 digits the value is out of any float's range anyway.
      if (ed < 9) exp10 = exp10 * 10 + (f[i] - '0');
      ++i;
      ++ed;
    }
    // An exponent needs at least one digit, and nothing may follow it.
    if (ed == 0 || i != n) return false;
    if (neg) exp10 = -exp10;
  }
  if (!point) exp10 -= d;
  num += 'e';
  num += std::to_string(exp10);
  double x = 0.0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), x);
  if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return false;
  // Values beyond the largest float are rejected, not turned into infinity.
  if (std::fabs(x) > 3.4028234663852886e38) return false;
  v = static_cast<float>(x);
  return true;
}

}  // namespace kvl
