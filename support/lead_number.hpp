// The leading number of a text, read the way C's strtol and strtod read
// one: white space, an optional sign, the digits (for a real a decimal
// point and an exponent as well); whatever follows is ignored. Settings
// lines, header values and option values are read this way. The locale is
// never consulted.
#pragma once
#include <cstdint>
#include <string_view>

namespace kvl {

// The leading whole number. False, with `v` untouched, when no digit
// follows the white space and the sign. A value beyond 32 bits is held at
// the nearer limit.
bool lead_int(std::string_view s, std::int32_t& v);

// Exponent letters of a real: C's e and E, or, for Fortran free-format
// input (the project file), also d and D.
enum class LeadExponent { e, e_or_d };

// The leading decimal real in single precision: [+-]digits[.digits], a
// point alone allowed on either side of digits, then an optional exponent
// (letter, [+-], digits; a letter without digits ends the number before
// it). No hex, inf or nan. False, with `v` untouched, when no number starts
// the text or the number lies beyond single precision.
bool lead_real(std::string_view s, float& v, LeadExponent exponent = LeadExponent::e);

// The text of the leading real of `s` when lead_real refuses it for being
// too large for single precision ("1e39" of "1e39 m", "-4e38"), for the
// message that names it; empty otherwise (no number, a number that fits,
// or one that is only too small, such as 1e-50).
std::string_view lead_real_overflow(std::string_view s,
                                    LeadExponent exponent = LeadExponent::e);

}  // namespace kvl
