// Option values of basinprep and reachmap: the leading number of an option,
// and file names passed between the command line and the conversion
// routines as lists of character codes with their length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

// The leading decimal number of `s`: leading white space and one sign
// allowed, digits up to the first other character, 0 without digits. Values
// beyond the 4-byte range are held at its ends.
std::int32_t option_leading_int(const char* s);

// One code per byte of `s` (no terminator).
std::vector<std::int32_t> to_char_codes(const std::string& s);

// The text of the first `count` codes.
std::string from_char_codes(const std::int32_t* codes, std::int32_t count);

}  // namespace kvl
