// Option values shared by basinprep and reachmap.
#include "common/option_values.hpp"

#include <cctype>
#include <climits>

namespace kvl {

std::int32_t option_leading_int(const char* s) {
  while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = (*s++ == '-');
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    if (v > 1LL + INT_MAX) v = 1LL + INT_MAX;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<std::int32_t>(v);
}

std::vector<std::int32_t> to_char_codes(const std::string& s) {
  std::vector<std::int32_t> codes;
  codes.reserve(s.size() + 1);
  for (char c : s) codes.push_back(static_cast<signed char>(c));
  return codes;
}

std::string from_char_codes(const std::int32_t* codes, std::int32_t count) {
  std::string s;
  for (std::int32_t i = 0; i < count; ++i) s += static_cast<char>(codes[i] & 0xff);
  return s;
}

}  // namespace kvl
