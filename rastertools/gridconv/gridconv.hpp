// gridconv's entry point: command line, option checks, and the choice of
// raster reader and writer by input and output type.
#pragma once
#include <string>

namespace kvl::gridconv {

// Input type codes and output type codes.
enum InType { IN_RAW = 0, IN_ARC = 1, IN_GRASS = 2, IN_TPZRST = 3 };
enum OutType { OUT_RAW = 0, OUT_ARC = 1, OUT_TIFF = 4 };

// Converts one raster; returns 0. Every failure ends the process where it
// is found.
int gridconv_main(int argc, char** argv);

// Usage text on standard error, then exit with `status`: 0 when the usage
// was asked for (-h), 1 for a command line that is no conversion.
[[noreturn]] void gridconv_usage(int status);

// The letters a to z of `text` in upper case, in place.
void str_upper(std::string& text);

}  // namespace kvl::gridconv
