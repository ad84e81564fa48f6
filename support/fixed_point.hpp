// Fixed-point text of a double, the same characters as printf's "%.*f" in
// the C locale: the exact decimal value of the double rounded to `decimals`
// places, ties to even, a minus sign on every negative value (also one that
// rounds to zero, and -0.0), "nan" or "inf" for the others. Tables and dumps
// print millions of values; this is several times faster than printf and
// than std::to_chars with a precision, whose general path it falls back on.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvl {

// Writes the text into [first, last) and returns its end, or nullptr when
// it does not fit (400 characters hold every value with up to 80 decimals).
char* print_fixed(char* first, char* last, double v, int decimals);

// The characters of printf's "%#G" in the C locale: six significant digits,
// trailing zeros and the decimal point kept, the exponent form ("1.23457E+06",
// "2.00000E-05") where the decimal exponent of the rounded value is below -4
// or at least 6, "INF" and "NAN" for the others. Result files print millions
// of such values; the fixed form, from 1e-4 to below 1e6, is built from the
// exact scaled value, the rest by std::to_chars. nullptr when the text does
// not fit (16 characters hold every value). Where [first, last) holds 16
// characters or more, the characters after the text up to the 16th may be
// written too.
char* print_sharp_g(char* first, char* last, double v);

// The same text as 16 characters in two 8-byte words, in the order they
// stand in memory: the text (at most 13 characters), unspecified
// characters after it, and its length in the last. Built and returned in
// registers, it can be stored where it is wanted without being read back
// from memory.
struct SharpG {
  std::uint64_t word[2];
  int len() const { return static_cast<int>(word[1] >> 56); }
};
SharpG sharp_g(double v);

// The decimal text of an integer (to_chars' text: digits, and a minus sign
// when negative), for fields filled from the right: its length, and the
// text written so that it ends right before `end`.
int int_text_length(long long v);
void print_int_before(char* end, long long v);

}  // namespace kvl
