// Fortran-style fixed-width output fields.
#include "support/fortran_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kvl {

namespace {
std::string fit(std::string s, int w) {
  if (w <= 0) return {};
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}
}  // namespace

std::string fmt_i(long long v, int w) { return fit(std::to_string(v), w); }

std::string fmt_f(double v, int w, int d) {
  if (std::isnan(v)) return fit("NaN", w);
  if (std::isinf(v)) return fit(v < 0 ? "-Infinity" : "Infinity", w);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d < 0 ? 0 : d, v);
  std::string s(buf);
  if (static_cast<int>(s.size()) > w) {
    // "0.5" may be written ".5" and "-0.5" as "-.5" when the width is tight.
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  }
  return fit(s, w);
}

std::string fmt_e(double v, int w, int d) {
  if (std::isnan(v)) return fit("NaN", w);
  if (std::isinf(v)) return fit(v < 0 ? "-Infinity" : "Infinity", w);
  if (d < 1) d = 1;
  std::string mant;
  int exp10 = 0;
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
  if (ae <= 99) std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp10 < 0 ? '-' : '+', ae);
  else std::snprintf(ebuf, sizeof ebuf, "%c%03d", exp10 < 0 ? '-' : '+', ae);
  s += ebuf;
  if (static_cast<int>(s.size()) > w && s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (static_cast<int>(s.size()) > w && s.rfind("-0.", 0) == 0) s.erase(1, 1);
  return fit(s, w);
}

std::string fmt_a(std::string_view s, int w) {
  if (w <= 0) return {};
  if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

}  // namespace kvl
