// Free-format number reading.
#include "support/free_format.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kvl {

std::vector<std::string_view> ff_tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0, n = line.size();
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; };
  while (i < n) {
    while (i < n && sep(line[i])) ++i;
    std::size_t b = i;
    while (i < n && !sep(line[i])) ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

bool ff_parse_int(std::string_view tok, int& v) {
  if (tok.empty()) return false;
  std::size_t start = (tok[0] == '+') ? 1 : 0;
  if (start == tok.size()) return false;
  long long x = 0;
  auto r = std::from_chars(tok.data() + start, tok.data() + tok.size(), x);
  if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return false;
  if (start == 1 && tok.size() > 1 && tok[1] == '-') return false;
  if (x < INT_MIN || x > INT_MAX) return false;
  v = static_cast<int>(x);
  return true;
}

namespace {

enum class RealParse { ok, bad, too_large, too_small };

// A whole token as a real in double precision; beyond that range the
// token's exponent tells which way it left it.
RealParse parse_real(std::string_view tok, double& v) {
  std::size_t i = 0, n = tok.size();
  if (n == 0 || n > 200) return RealParse::bad;
  std::string buf;
  buf.reserve(n);
  if (tok[i] == '+' || tok[i] == '-') buf += tok[i++];
  std::size_t digits = 0;
  while (i < n && tok[i] >= '0' && tok[i] <= '9') { buf += tok[i++]; ++digits; }
  if (i < n && tok[i] == '.') {
    buf += tok[i++];
    while (i < n && tok[i] >= '0' && tok[i] <= '9') { buf += tok[i++]; ++digits; }
  }
  if (digits == 0) return RealParse::bad;
  bool negative_exponent = false;
  if (i < n && (tok[i] == 'e' || tok[i] == 'E' || tok[i] == 'd' || tok[i] == 'D')) {
    buf += 'e';
    ++i;
    if (i < n && (tok[i] == '+' || tok[i] == '-')) {
      negative_exponent = tok[i] == '-';
      buf += tok[i++];
    }
    std::size_t ed = 0;
    while (i < n && tok[i] >= '0' && tok[i] <= '9') { buf += tok[i++]; ++ed; }
    if (ed == 0) return RealParse::bad;
  }
  if (i != n) return RealParse::bad;
  // from_chars for double is locale-free. A mantissa of at most 200 digits
  // leaves double's range only through its exponent.
  auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  if (r.ec == std::errc::result_out_of_range)
    return negative_exponent ? RealParse::too_small : RealParse::too_large;
  return r.ec == std::errc() && r.ptr == buf.data() + buf.size() ? RealParse::ok : RealParse::bad;
}

}  // namespace

bool ff_parse_real(std::string_view tok, double& v) {
  return parse_real(tok, v) == RealParse::ok;
}

bool ff_real_overflows(std::string_view tok) {
  double x = 0.0;
  const RealParse p = parse_real(tok, x);
  return p == RealParse::too_large || (p == RealParse::ok && std::isinf(static_cast<float>(x)));
}

std::string ff_overflow_note(std::string_view tok) {
  if (!ff_real_overflows(tok)) return {};
  return ": " + std::string(tok) + " beyond single precision";
}

FreeStatus ff_fill(const std::vector<std::string_view>& tokens, std::size_t* next,
                   const FreeItem* items, std::size_t nitems, std::size_t* filled) {
  while (*filled < nitems) {
    if (*next >= tokens.size()) return FreeStatus::short_line;
    const FreeItem& it = items[*filled];
    std::string_view tok = tokens[*next];
    if (it.kind == FreeItem::Int) {
      int x;
      if (!ff_parse_int(tok, x)) return FreeStatus::bad_value;
      *static_cast<int*>(it.ptr) = x;
    } else {
      double x;
      if (!ff_parse_real(tok, x)) return FreeStatus::bad_value;
      if (it.kind == FreeItem::Real) {
        // A number a 4-byte real cannot hold would become infinity.
        const float f = static_cast<float>(x);
        if (std::isinf(f)) return FreeStatus::bad_value;
        *static_cast<float*>(it.ptr) = f;
      } else {
        *static_cast<double*>(it.ptr) = x;
      }
    }
    ++*next;
    ++*filled;
  }
  return FreeStatus::ok;
}

FreeStatus ff_read_line(std::string_view line, std::initializer_list<FreeItem> items) {
  auto toks = ff_tokens(line);
  std::size_t next = 0, filled = 0;
  return ff_fill(toks, &next, items.begin(), items.size(), &filled);
}

}  // namespace kvl
