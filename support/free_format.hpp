// Free-format (list-directed) reading of numbers from a text line: values
// are separated by blanks, tabs or commas; values beyond those asked for are
// ignored. Parsing never uses the locale.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvl {

// One destination of a free-format read.
struct FreeItem {
  enum Kind { Int, Real, Double } kind;
  void* ptr;
};
inline FreeItem item(int& v) { return {FreeItem::Int, &v}; }
inline FreeItem item(float& v) { return {FreeItem::Real, &v}; }
inline FreeItem item(double& v) { return {FreeItem::Double, &v}; }

// Splits a line into its value tokens; the second form fills `out`, whose
// memory a reader of many lines keeps from one line to the next.
std::vector<std::string_view> ff_tokens(std::string_view line);
void ff_tokens(std::string_view line, std::vector<std::string_view>& out);

// A whole token as an integer ([+-]digits, within 32 bits).
bool ff_parse_int(std::string_view tok, int& v);
// A whole token as a real: [+-]digits[.digits][(e|E|d|D)[+-]digits]; a
// leading or trailing point is allowed ("5.", ".5").
bool ff_parse_real(std::string_view tok, double& v);

// True when `tok` is a number too large for a 4-byte real (1e39, 1e400):
// ff_fill refuses it for a Real item as it refuses text that is no number.
bool ff_real_overflows(std::string_view tok);

// The end of a message that refuses `tok`: ": 1e39 beyond single
// precision" when the token overflows a 4-byte real, else nothing.
std::string ff_overflow_note(std::string_view tok);

// Result of filling items from tokens.
enum class FreeStatus { ok, short_line, bad_value };

// Fills `items` in order from `tokens`, starting at token `*next` and
// advancing it. Stops at the first bad token (bad_value, with `*next` on
// it: text that is no number of the item's kind, or a number a Real item
// cannot hold) or when tokens run out (short_line, with `*filled` items
// done).
FreeStatus ff_fill(const std::vector<std::string_view>& tokens, std::size_t* next,
                   const FreeItem* items, std::size_t nitems, std::size_t* filled);

}  // namespace kvl
