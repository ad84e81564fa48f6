// Fixed-length, blank-filled text.
#include "support/fixed_text.hpp"

namespace kvl {

// Cuts at the first NUL before truncating, then pads: "AB\0CD" with len 4 gives "AB  ".
std::string fixed_text(std::string_view s, std::size_t len) {
  std::size_t nul = s.find('\0');
  if (nul != std::string_view::npos) s = s.substr(0, nul);
  if (s.size() > len) s = s.substr(0, len);
  std::string out(s);
  out.resize(len, ' ');
  return out;
}

std::string_view trim_trailing(std::string_view s) {
  // Only spaces are trimmed, not tabs; an empty or all-blank `s` gives an empty view.
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string_view trim_blanks(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  // `e` is sought only after a non-blank was found, so `e >= b` and the length is at least one.
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string_view without_byte_order_mark(std::string_view s) {
  // Only one mark is removed.
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  return s;
}

void ascii_upper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void ascii_lower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace kvl
