// Fixed-width fields in the Fortran manner. Written: right-aligned in their
// width, and a field of asterisks when the value does not fit. Read: the
// field is a column range of a line, as a formatted READ takes it. Used
// wherever a file or message layout is column-exact.
#pragma once
#include <string>
#include <string_view>

namespace kvl {

// Iw: an integer right-aligned in w columns.
std::string fmt_i(long long v, int w);

// Fw.d: fixed point with d decimals in w columns. A leading zero before the
// decimal point is dropped when only that makes the value fit.
std::string fmt_f(double v, int w, int d);

// The same two fields appended to `out`, for long runs of lines.
void put_i(std::string& out, long long v, int w);
void put_f(std::string& out, double v, int w, int d);
// And written at `out`, which has room for w characters; they return the
// end of the field (`out` itself when w <= 0).
char* put_i(char* out, long long v, int w);
char* put_f(char* out, double v, int w, int d);

// Ew.d: 0.ddddE+ee with d significant digits in w columns.
std::string fmt_e(double v, int w, int d);

// A value inside a message, where no column is fixed: up to d significant
// digits with no padding ("0.5", "1e+39", "-2.75"); nan and inf as such.
std::string fmt_g(double v, int d = 7);

// Reading. The field is columns col .. col + w - 1 (1-based) of `line`;
// columns beyond the line's end are blank. Blanks anywhere in a numeric
// field are ignored (an OPEN's default BLANK='NULL': " 1 2" reads as 12),
// and an all-blank field reads as 0. False when the field is not a number
// of the kind asked for (the value is then left alone).

// Aw: the field's text, blank-filled to w characters.
std::string fread_a(std::string_view line, int col, int w);

// Iw: [+-]digits, within 32 bits.
bool fread_i(std::string_view line, int col, int w, int& v);

// Fw.d: [+-]digits[.digits] with an optional exponent, written as E, D or
// Q with an optional sign, or as a bare sign ("1.5+3" is 1.5e3). Without a
// decimal point the last d digits of the significand are decimals: with
// F10.3, "1234" reads as 1.234 and "15E1" as 0.15.
bool fread_f(std::string_view line, int col, int w, int d, float& v);

}  // namespace kvl
