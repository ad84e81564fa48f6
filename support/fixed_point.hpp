// Fixed-point text of a double, the same characters as printf's "%.*f" in
// the C locale: the exact decimal value of the double rounded to `decimals`
// places, ties to even, a minus sign on every negative value (also one that
// rounds to zero, and -0.0), "nan" or "inf" for the others. Tables and dumps
// print millions of values; this is several times faster than printf and
// than std::to_chars with a precision, whose general path it falls back on.
#pragma once
#include <cstddef>

namespace kvl {

// Writes the text into [first, last) and returns its end, or nullptr when
// it does not fit (400 characters hold every value with up to 80 decimals).
char* print_fixed(char* first, char* last, double v, int decimals);

// The decimal text of an integer (to_chars' text: digits, and a minus sign
// when negative), for fields filled from the right: its length, and the
// text written so that it ends right before `end`.
int int_text_length(long long v);
void print_int_before(char* end, long long v);

}  // namespace kvl
