// Free-format number reading.
#include "support/free_format.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kvl {

namespace {

// Blanks, tabs, commas and line ends separate values.
constexpr auto kSeparators = [] {
  // A 256-entry table built at compile time, so that each byte costs one lookup; every byte not
  // marked here, including bytes above 127, belongs to a token.
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', ',', '\r', '\n'}) t[c] = true;
  return t;
}();

// The cast to unsigned char sends bytes above 127 to entries 128..255; a plain char can be
// negative and would index before the table.
bool separator(char c) { return kSeparators[static_cast<unsigned char>(c)]; }

}  // namespace

void ff_tokens(std::string_view line, std::vector<std::string_view>& out) {
  // The views point into `line`, so they stay usable only while the caller keeps that text alive.
  out.clear();
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p < end) {
    while (p < end && separator(*p)) ++p;
    const char* b = p;
    while (p < end && !separator(*p)) ++p;
    // Runs of separators give no empty token: "1,,2" yields two tokens, so an empty field between
    // commas is skipped rather than read as zero.
    if (p > b) out.emplace_back(b, static_cast<std::size_t>(p - b));
  }
}

std::vector<std::string_view> ff_tokens(std::string_view line) {
  std::vector<std::string_view> out;
  ff_tokens(line, out);
  return out;
}

bool ff_parse_int(std::string_view tok, int& v) {
  // [+-]digits: a digit loop, with the magnitude checked as it grows.
  const char* p = tok.data();
  const char* const end = p + tok.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Only a sign, or nothing at all, is refused here; the digit loop would otherwise accept it as
  // 0.
  if (p == end) return false;
  // Negative numbers may reach INT_MAX + 1, so "-2147483648" is accepted. Checking after each
  // digit is enough, because x never goes past limit * 10 + 9, which is far inside 64 bits.
  const std::uint64_t limit = negative ? std::uint64_t{INT_MAX} + 1 : std::uint64_t{INT_MAX};
  std::uint64_t x = 0;
  for (; p < end; ++p) {
    // Characters below '0' wrap around to large unsigned values, so the single test digit > 9
    // refuses every non-digit.
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) return false;
    x = x * 10 + digit;
    if (x > limit) return false;
  }
  // Negating in unsigned arithmetic avoids signed overflow. For x = 2147483648, the conversion
  // takes 2^64 - 2^31 modulo 2^32 and gives INT_MIN.
  v = negative ? static_cast<int>(0 - x) : static_cast<int>(x);
  return true;
}

namespace {

enum class RealParse { ok, bad, too_large, too_small };

// A whole token as a real in double precision; beyond that range the
// token's exponent tells which way it left it.
RealParse parse_real(std::string_view tok, double& v) {
  std::size_t i = 0, n = tok.size();
  // Every token character adds at most one character to buf, so a 200-character cap keeps the copy
  // inside its 208 bytes.
  if (n == 0 || n > 200) return RealParse::bad;
  // The token as from_chars reads it: a D exponent written as E.
  struct Text {
    char c[208];
    std::size_t n = 0;
    void operator+=(char ch) { c[n++] = ch; }
    const char* data() const { return c; }
    std::size_t size() const { return n; }
  } buf;
  if (tok[i] == '+' || tok[i] == '-') buf += tok[i++];
  std::size_t digits = 0;
  while (i < n && tok[i] >= '0' && tok[i] <= '9') { buf += tok[i++]; ++digits; }
  if (i < n && tok[i] == '.') {
    buf += tok[i++];
    while (i < n && tok[i] >= '0' && tok[i] <= '9') { buf += tok[i++]; ++digits; }
  }
  // The count covers digits on both sides of the point, so "." and "-" are refused while "5." and
  // ".5" pass.
  if (digits == 0) return RealParse::bad;
  bool negative_exponent = false;
  if (i < n && (tok[i] == 'e' || tok[i] == 'E' || tok[i] == 'd' || tok[i] == 'D')) {
    // from_chars knows only e, so a Fortran D exponent is rewritten here; "1.5D3" becomes "1.5e3".
    buf += 'e';
    ++i;
    if (i < n && (tok[i] == '+' || tok[i] == '-')) {
      negative_exponent = tok[i] == '-';
      buf += tok[i++];
    }
    std::size_t ed = 0;
    while (i < n && tok[i] >= '0' && tok[i] <= '9') { buf += tok[i++]; ++ed; }
    // An exponent letter with no digits after it, as in "1e" or "2d+", makes the whole token bad.
    if (ed == 0) return RealParse::bad;
  }
  // Any text after the number refuses the token, for example "1.5x" or "1e3.0".
  if (i != n) return RealParse::bad;
  // from_chars for double is locale-free. A mantissa of at most 200 digits
  // leaves double's range only through its exponent.
  auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  // For example, "1e-400" is too_small and "1e400" is too_large.
  if (r.ec == std::errc::result_out_of_range)
    return negative_exponent ? RealParse::too_small : RealParse::too_large;
  return r.ec == std::errc() && r.ptr == buf.data() + buf.size() ? RealParse::ok : RealParse::bad;
}

}  // namespace

bool ff_parse_real(std::string_view tok, double& v) {
  // A token beyond double's range in either direction is refused, the same as text that is not a
  // number.
  return parse_real(tok, v) == RealParse::ok;
}

bool ff_real_overflows(std::string_view tok) {
  double x = 0.0;
  const RealParse p = parse_real(tok, x);
  // 1e39 reads as a finite double, but converted to float it becomes infinity. 1e400 is already
  // beyond double's range.
  return p == RealParse::too_large || (p == RealParse::ok && std::isinf(static_cast<float>(x)));
}

std::string ff_overflow_note(std::string_view tok) {
  if (!ff_real_overflows(tok)) return {};
  return ": " + std::string(tok) + " beyond single precision";
}

FreeStatus ff_fill(const std::vector<std::string_view>& tokens, std::size_t* next,
                   const FreeItem* items, std::size_t nitems, std::size_t* filled) {
  // The loop resumes from the current *filled and *next and leaves both where it stops. After
  // short_line, a later call with another line's tokens can therefore finish the same items.
  while (*filled < nitems) {
    if (*next >= tokens.size()) return FreeStatus::short_line;
    const FreeItem& it = items[*filled];
    std::string_view tok = tokens[*next];
    if (it.kind == FreeItem::Int) {
      int x;
      // On failure nothing is stored and *next is not advanced, so it still indexes the refused
      // token.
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
    // Both counters advance only after a value has been stored.
    ++*next;
    ++*filled;
  }
  return FreeStatus::ok;
}

}  // namespace kvl
