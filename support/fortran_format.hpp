// Fixed-width fields written the way Fortran edit descriptors write them:
// right-aligned in their width, and a field of asterisks when the value does
// not fit. Used wherever a file or message layout is column-exact.
#pragma once
#include <string>
#include <string_view>

namespace kvl {

// Iw: an integer right-aligned in w columns.
std::string fmt_i(long long v, int w);

// Fw.d: fixed point with d decimals in w columns. A leading zero before the
// decimal point is dropped when only that makes the value fit.
std::string fmt_f(double v, int w, int d);

// Ew.d: 0.ddddE+ee with d significant digits in w columns.
std::string fmt_e(double v, int w, int d);

// Aw: text in w columns; shorter text is right-aligned, longer text is cut
// to its first w characters.
std::string fmt_a(std::string_view s, int w);

}  // namespace kvl
