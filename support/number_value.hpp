// A setting's value read as one number: the number and nothing more,
// blanks and tabs around it aside. "1O", "10.0abc", "0,4" and "30 m" are no
// numbers, and an integer setting takes no fraction ("3.7", "24.5"), so
// that a slip of the keyboard stops the run at its line instead of running
// it with the digits before the slip. Settings lines, header values and
// option values are read this way. The locale is never consulted.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kvl {

enum class NumberValue {
  ok,
  empty,         // nothing but blanks
  not_number,    // anything but [+-]digits[.digits][exponent]
  not_whole,     // a fraction where a whole number is asked for
  out_of_range,  // beyond 32 bits for a whole number, beyond single precision for a real
};

// Exponent letters of a real: C's e and E, or, for Fortran free-format
// input (the project file), also d and D.
enum class Exponent { e, e_or_d };

// A whole number within 32 bits. Written as digits, or as a real whose
// value is whole ("3.0", "1e3"). `v` is set only when ok.
NumberValue value_int(std::string_view s, std::int32_t& v, Exponent exponent = Exponent::e);

// A real in single precision: [+-]digits[.digits], a point alone allowed on
// either side of digits, then an optional exponent (letter, [+-], digits).
// No hex, inf or nan. `v` is set only when ok.
NumberValue value_real(std::string_view s, float& v, Exponent exponent = Exponent::e);

// What a message says of a value that was refused, the value first:
// "30,5 is not a number", "(empty) is not a number", "3.7 is not a whole
// number", "1e39 is beyond single precision". `whole` tells which range an
// out-of-range value left.
std::string number_fault(std::string_view value, NumberValue st, bool whole);

}  // namespace kvl
