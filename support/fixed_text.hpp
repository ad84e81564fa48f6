// Fixed-length text as the model's numerical routines hold it: a name or a
// message of a set length, cut at its first NUL and filled out with blanks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kvl {

// `s` cut at its first NUL, truncated to `len` and padded with blanks to `len`.
std::string fixed_text(std::string_view s, std::size_t len);

// `s` without its trailing blanks (fixed-length names inside messages).
std::string_view trim_trailing(std::string_view s);

// `s` without leading and trailing blanks and tabs.
std::string_view trim_blanks(std::string_view s);

// `s` without the UTF-8 byte-order mark (EF BB BF) that some editors put
// at the start of a text file: the first line of a settings file is read
// through it, so that its first tag is not taken for an unknown one.
std::string_view without_byte_order_mark(std::string_view s);

// ASCII-only upper and lower case, in place.
void ascii_upper(std::string& s);
void ascii_lower(std::string& s);

}  // namespace kvl
