// Option values of basinprep and reachmap: file names passed between the
// command line and the conversion routines as lists of character codes with
// their length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

// One code per byte of `s` (no terminator).
std::vector<std::int32_t> to_char_codes(const std::string& s);

// The text of the first `count` codes.
std::string from_char_codes(const std::int32_t* codes, std::int32_t count);

}  // namespace kvl
