// Option values shared by basinprep and reachmap.
#include "common/option_values.hpp"

namespace kvl {

// Each character becomes its signed value, so a byte above 127 gives a negative code: 0xE9 gives
// -23.
std::vector<std::int32_t> to_char_codes(const std::string& s) {
  std::vector<std::int32_t> codes;
  codes.reserve(s.size() + 1);
  for (char c : s) codes.push_back(static_cast<signed char>(c));
  return codes;
}

std::string from_char_codes(const std::int32_t* codes, std::int32_t count) {
  std::string s;
  // Only the low eight bits are kept, so -23 turns back into the byte 0xE9. A count of zero or
  // less gives an empty string.
  for (std::int32_t i = 0; i < count; ++i) s += static_cast<char>(codes[i] & 0xff);
  return s;
}

}  // namespace kvl
